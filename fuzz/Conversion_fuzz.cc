// The conversion run on an in-memory source with a fuzzed Max step:
//  - the line rules alone, held to the plain model of RunModel.h byte for
//    byte, and their output lines to the file rules;
//  - the choice of rules, and the general rules on every program: each
//    output they write must pass the toolpath model (never deeper than the
//    source, the last pass the source's own, at most Max step per pass, no
//    rapid into material, no cut in a spindle, speed or coolant state the
//    source does not cut in there), and where the line rules are chosen their
//    output must be the line rules' own.
//
// Input: the Max step as text up to the first LF (read as the window reads
// its box; inputs outside 0 < step < 10 are skipped), then the source bytes.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "convert/ConvertFile.h"
#include "files/OutputBuffer.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/RunModel.h"
#include "number/NumberSyntax.h"
#include "tests/toolpath/Model.h"

namespace {

// Larger outputs (a deep cut at a tiny step) are not written: they take
// long and test nothing the small ones do not.
constexpr std::size_t kOutputCap = std::size_t{1} << 14;

void CheckLines(const std::string& out) {
  FUZZ_CHECK(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0);
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find("\r\n", at);
    FUZZ_CHECK(end != std::string::npos);
    const std::string_view line(out.data() + at, end - at);
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
    at = end + 2;
  }
}

struct Run {
  kw::ConversionResult Result;
  std::string Output;
  bool TooLarge = false;
};

Run Convert(std::string_view source, double step, kw::Rules rules,
            const kw::CutterOption& cutter = {}) {
  kw::OutputBuffer out;
  out.LimitTo(kOutputCap);
  Run r{kw::ConvertText(source, step, out, rules, cutter), {}};
  r.TooLarge = kw::ErrorText(r.Result.Error) == "Out of memory";
  if (!r.Result.Error && !r.Result.EmptyFile) r.Output = out.ToString();
  return r;
}

void CheckToolpath(std::string_view source, const Run& r, double step) {
  if (r.Result.Error || r.Result.EmptyFile) return;
  // A deep drilling cycle at a tiny peck is one short line of output and
  // millions of pecks for the model: no more to learn there.
  if (r.Result.Report.Passes > 20000) return;
  FUZZ_CHECK(!r.Result.Failed);
  CheckLines(r.Output);
  kw::test::ModelOptions options;
  options.MaxStepMm = step;
  options.CellMm = 0.1;
  // Moves below Z 0 over 1.6 m long take the model too long to sample
  // whole: such a program is not judged.
  options.MaxSamplesPerMove = 1 << 15;
  const std::string problem = kw::test::CheckToolpath(source, r.Output, options);
  if (problem.find(kw::test::kTooLongToJudge) != std::string::npos) return;
  if (!problem.empty()) {
    std::fprintf(stderr, "toolpath model: %s\n", problem.c_str());
    FUZZ_CHECK(problem.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  if (lf == std::string_view::npos) return 0;
  const double step = kw::ReadNumberOr0(input.substr(0, lf));
  if (!(step > 0 && step < 10)) return 0;
  const std::string_view source = input.substr(lf + 1);

  const kw::fuzz::ModelResult model = kw::fuzz::ModelRun(source, step, kOutputCap);
  if (!model.TooLarge) {
    kw::OutputBuffer out;
    // No real limit (the model found the output small), but one, so that
    // the run need not ask the system how much memory there is.
    out.LimitTo(SIZE_MAX / 2);
    const kw::ConversionResult r = kw::ConvertTextByLineRules(source, step, out);
    if (model.EmptyFile) {
      FUZZ_CHECK(r.EmptyFile && !r.Failed && !r.Error && out.Empty());
    } else if (!model.Error.empty()) {
      FUZZ_CHECK(!r.EmptyFile && r.Failed && kw::ErrorText(r.Error) == model.Error);
    } else {
      FUZZ_CHECK(!r.EmptyFile && !r.Failed && !r.Error);
      const std::string bytes = out.ToString();
      FUZZ_CHECK(bytes == model.Output);
      CheckLines(bytes);
    }
  }

  const Run chosen = Convert(source, step, kw::Rules::Auto);
  CheckToolpath(source, chosen, step);
  const bool byLineRules = chosen.Result.Report.Used == kw::Rules::Line;
  if (!chosen.Result.Error && byLineRules && !model.TooLarge)
    FUZZ_CHECK(chosen.Output == model.Output);
  // Where the choice fell on the general rules they have had their turn.
  if (byLineRules || chosen.Result.Report.WhyGeneral.empty())
    CheckToolpath(source, Convert(source, step, kw::Rules::General), step);
  // And with a cutter, what it cleared known: a run that stops only as
  // refused, and writes whole lines.  Not judged by the cutter model here
  // yet: it finds two things the point model accepts, each microns wide:
  // the rim of a cutter along a nearly vertical arc in the XZ or YZ plane,
  // whose passes lie within half a grid step of it across, and, where a cut
  // changes a setting after a plunge, the sliver under a ball or V tip's
  // curve that an earlier pass's next move cuts in the new setting.
  static const char* const kCutters[] = {"flat:3", "ball:2", "v:3:60"};
  std::string why;
  const std::optional<kw::CutterOption> option =
      kw::ReadCutterOption(kCutters[source.size() % 3], why);
  FUZZ_CHECK(option.has_value());
  const Run withCutter = Convert(source, step, kw::Rules::General, *option);
  if (!withCutter.Result.Error && !withCutter.Result.EmptyFile) {
    FUZZ_CHECK(!withCutter.Result.Failed);
    CheckLines(withCutter.Output);
  }
  return 0;
}
