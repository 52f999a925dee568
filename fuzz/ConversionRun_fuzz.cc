// The conversion run on an in-memory source with a fuzzed Max step, held
// to the plain model of RunModel.h byte for byte, and its output lines to
// the file rules.
//
// Input: the Max step as text up to the first LF (read as the window reads
// its box; inputs outside 0 < step < 10 are skipped), then the source bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/ConvertFile.h"
#include "convert/OutputBuffer.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/RunModel.h"
#include "gcode/NumberSyntax.h"

namespace {

// Larger outputs (a deep plunge at a tiny step) are skipped: they take long
// and test nothing the small ones do not.
constexpr std::size_t kOutputCap = std::size_t{1} << 20;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  if (lf == std::string_view::npos) return 0;
  const double step = kw::ReadNumberOr0(input.substr(0, lf));
  if (!(step > 0 && step < 10)) return 0;
  const std::string_view source = input.substr(lf + 1);

  const kw::fuzz::ModelResult model = kw::fuzz::ModelRun(source, step, kOutputCap);
  if (model.TooLarge) return 0;

  kw::OutputBuffer out;
  const kw::ConversionResult r = kw::ConvertText(source, step, out);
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
  return 0;
}
