// kestrow_linuxcnc_check: LinuxCNC's own interpreter as a reader of every
// conversion.  Each program is converted at its steps, by the rules the
// choice takes and by the general rules; LinuxCNC's rs274 reads the source
// and each output (eased alike, see Easing.h), and the moves it makes of
// both, as plain moves (Canon.h), go through the material model of
// tests/toolpath/.  It fails where LinuxCNC reads the source but not the
// output, where the output loses the source's program end, where the two
// as LinuxCNC reads them cut differently by the model's rules, and where
// LinuxCNC cuts the source differently from the project's own reader.  A
// source that never converts, or that LinuxCNC does not read, is not
// judged (the second kind is listed with LinuxCNC's reason).
//
//   kestrow_linuxcnc_check [--rs274 CMD] [--work DIR] [--digits MODULE]
//       [--fixtures DIR]... [--seeds DIR]... [--programs DIR]...
//   kestrow_linuxcnc_check [...] --pair SOURCE OUTPUT MAXSTEP [--line-rules]
//   kestrow_linuxcnc_check [...] --plain PROGRAM
//
// --fixtures and --programs: every file in DIR, at the steps the fixtures'
// tests use (DIR's *.nc for --fixtures, every file for --programs);
// --seeds: the conversion fuzzer's seeds, each its step on the first line
// and the program after it, judged as the fuzzer judges.  --pair reads and
// judges one source and an output of it, converted elsewhere; --plain
// prints the plain moves LinuxCNC makes of a program.  --work is rs274's
// own folder (made if missing), --digits the FullDigits module (by default
// the one beside this program).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/ConvertFile.h"
#include "files/OutputBuffer.h"
#include "number/NumberSyntax.h"
#include "tests/linuxcnc/Canon.h"
#include "tests/linuxcnc/Easing.h"
#include "tests/linuxcnc/Rs274.h"
#include "tests/toolpath/Model.h"

namespace {

using kw::linuxcnc::PlainProgram;
using kw::linuxcnc::Reading;
using kw::linuxcnc::Rs274;

// The steps the fixtures' tests convert at.
constexpr double kFixtureSteps[] = {0.5, 0.1, 0.37, 0.2};

// Programs that LinuxCNC and the project's reader read differently, each
// a fault of the converter waiting for its mend: the program's name and
// what LinuxCNC does that the reader does not follow.  Each is expected to
// fail; one that passes fails the run too, so that the list stays what is
// still open.  The fixtures in tests/linuxcnc/fixtures show each in a few
// lines.
struct Known {
  const char* program;
  const char* fault;
};
const std::vector<Known> kKnown = {
};

// Programs in which LinuxCNC knows where the tool is and the project's
// reader rightly does not (a return home, G28, before any position): the
// reader's model cuts nothing there and LinuxCNC's a hole at home, so the
// two readings of the source are not compared.  The conversion is still
// judged as LinuxCNC reads it.
const std::vector<std::string> kTheyKnowWhere = {
    "toolpath/fixtures/dip-at-unknown-point.nc",
    "corpus/conversion/dip-at-unknown-point",
};

struct Program {
  std::string Name;  // as NameOf gives it
  std::string Text;
  std::vector<double> Steps;
  bool Seed = false;  // judged with the fuzzer's options
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::filesystem::path> Files(const std::string& dir, const char* ext) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && (!ext || e.path().extension() == ext)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The file's name with its folder and the folder above: "toolpath/fixtures/x.nc".
std::string NameOf(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path();
  return (dir.parent_path().filename() / dir.filename() / file.filename()).generic_string();
}

std::string StepText(double step) {
  char b[40];
  std::snprintf(b, sizeof b, "%.12g", step);
  return b;
}

// The model's options for one conversion, as the tests of the project
// judge it: the fixtures' tests, or the conversion fuzzer for a seed.
// Both rule sets keep Max step as written, to the last digit.
kw::test::ModelOptions OptionsFor(double step, bool /*lineRules*/, bool seed) {
  kw::test::ModelOptions o;
  o.MaxStepMm = step;
  if (seed) {
    o.CellMm = 0.1;
    o.MaxSamplesPerMove = 1 << 15;
  }
  return o;
}

// The model names a line of the plain moves it read ("output line 13:
// ..."): the move itself, as LinuxCNC made it, tells a person where.  Null
// for a program the model read as it is, whose line numbers are its own.
std::string Located(const std::string& problem, const std::string* sourcePlain,
                    const std::string* outputPlain) {
  using Named = std::pair<std::string, const std::string*>;
  for (const auto& [who, plain] : {Named{"source", sourcePlain}, Named{"output", outputPlain}}) {
    const std::string prefix = who + " line ";
    const std::size_t colon = problem.find(": ");
    if (!plain || !problem.starts_with(prefix) || colon == std::string::npos) continue;
    const std::size_t n = std::strtoul(problem.c_str() + prefix.size(), nullptr, 10);
    std::size_t at = 0;
    for (std::size_t k = 1; k < n; ++k) {
      const std::size_t lf = plain->find('\n', at);
      if (lf == std::string::npos) return problem;
      at = lf + 1;
    }
    return who + ": " + problem.substr(colon + 2) + ", at LinuxCNC's move " +
           plain->substr(at, plain->find('\n', at) - at);
  }
  return problem;
}

struct Tally {
  std::size_t Sources = 0, Outputs = 0, NotConverted = 0, TooLong = 0, Failures = 0;
  std::vector<std::string> NotRead;  // sources LinuxCNC does not read, with why
  std::set<std::string> KnownSeen;
};

class Check {
 public:
  explicit Check(Rs274& rs274) : rs274_(rs274) {}

  // Reads a program eased for LinuxCNC, and its plain moves.
  std::pair<Reading, PlainProgram> ReadEased(std::string_view program) {
    Reading r = rs274_.Read(kw::linuxcnc::EaseForLinuxCnc(program));
    PlainProgram p;
    if (r.Read) p = kw::linuxcnc::PlainMoves(r.Canon);
    return {std::move(r), std::move(p)};
  }

  // The verdict on an output of a source LinuxCNC has read: empty when it
  // holds.
  std::string Judge(const Reading& source, const PlainProgram& plainSource,
                    std::string_view output, double step, bool lineRules, bool seed,
                    bool& tooLong) {
    const auto [out, plain] = ReadEased(output);
    if (!out.Read) return "LinuxCNC reads the source but not the output: " + out.Error;
    if (!source.NoEnd && out.NoEnd) return "the output has lost the source's end: " + out.Error;
    if (!plain.Problem.empty()) return "the output's moves: " + plain.Problem;
    const std::string problem =
        kw::test::CheckToolpath(plainSource.GCode, plain.GCode, OptionsFor(step, lineRules, seed));
    if (problem.find(kw::test::kTooLongToJudge) != std::string::npos) {
      tooLong = true;
      return {};
    }
    return Located(problem, &plainSource.GCode, &plain.GCode);
  }

  void Run(const Program& p, Tally& tally) {
    // The conversions first: a source that never converts is not read.
    struct Output {
      double Step;
      bool LineRules;
      std::string Rules, Text;
    };
    std::vector<Output> outputs;
    for (const double step : p.Steps) {
      for (const kw::Rules rules : {kw::Rules::Auto, kw::Rules::General}) {
        kw::OutputBuffer buffer;
        const kw::ConversionResult r = kw::ConvertText(p.Text, step, buffer, rules);
        if (r.Error || r.Failed || r.EmptyFile) continue;
        // A deep drilling cycle at a tiny peck: as the fuzzer, not judged.
        if (p.Seed && r.Report.Passes > 20000) continue;
        const bool lineRules = r.Report.Used != kw::Rules::General;
        std::string text = buffer.ToString();
        const bool same = std::any_of(outputs.begin(), outputs.end(), [&](const Output& o) {
          return o.Step == step && o.Text == text;
        });
        if (!same)
          outputs.push_back({step, lineRules, lineRules ? "line rules" : "general rules",
                             std::move(text)});
      }
    }
    if (outputs.empty()) {
      ++tally.NotConverted;
      return;
    }
    const auto [source, plainSource] = ReadEased(p.Text);
    if (!source.Read) {
      tally.NotRead.push_back(p.Name + ": " + source.Error);
      return;
    }
    ++tally.Sources;
    const Known* known = nullptr;
    for (const Known& k : kKnown)
      if (p.Name == k.program) known = &k;
    bool failed = false;
    const auto fail = [&](const std::string& where, const std::string& problem) {
      failed = true;
      if (!known) ++tally.Failures;
      std::printf("%s %s%s: %s\n", known ? "known" : "FAIL", p.Name.c_str(), where.c_str(),
                  problem.c_str());
    };
    if (!plainSource.Problem.empty()) {
      fail("", "the source's moves: " + plainSource.Problem);
    } else {
      // The source as LinuxCNC reads it against the source as the
      // project's reader does, by the model's rules with Max step set
      // aside: the same material, no rapid into it that the reader does not
      // see, the same machine states where it is cut.
      const bool compare = std::find(kTheyKnowWhere.begin(), kTheyKnowWhere.end(), p.Name) ==
                           kTheyKnowWhere.end();
      const std::string differ =
          compare ? kw::test::CheckToolpath(p.Text, plainSource.GCode,
                                            OptionsFor(1e9, false, p.Seed))
                  : std::string();
      if (!differ.empty() && differ.find(kw::test::kTooLongToJudge) == std::string::npos)
        fail(" (as LinuxCNC reads it, against the project's reader)",
             Located(differ, nullptr, &plainSource.GCode));
      for (const Output& o : outputs) {
        ++tally.Outputs;
        bool tooLong = false;
        const std::string problem =
            Judge(source, plainSource, o.Text, o.Step, o.LineRules, p.Seed, tooLong);
        if (tooLong) ++tally.TooLong;
        if (!problem.empty()) fail(" at " + StepText(o.Step) + " (" + o.Rules + ")", problem);
      }
    }
    if (known) {
      tally.KnownSeen.insert(known->program);
      if (failed) {
        std::printf("known %s: as listed, %s\n", p.Name.c_str(), known->fault);
      } else {
        ++tally.Failures;
        std::printf("FAIL %s: passes, though listed as known to fail (%s): take it off the list\n",
                    p.Name.c_str(), known->fault);
      }
    }
  }

 private:
  Rs274& rs274_;
};

// The FullDigits module: as given, else beside this program.
std::filesystem::path DigitsModule(const std::string& given, const char* self) {
  if (!given.empty()) return std::filesystem::absolute(given);
  return std::filesystem::absolute(self).parent_path() / "libkestrow_rs274_digits.so";
}

int Usage() {
  std::fprintf(stderr,
               "usage: kestrow_linuxcnc_check [--rs274 CMD] [--work DIR] [--digits MODULE]\n"
               "           [--fixtures DIR]... [--seeds DIR]... [--programs DIR]...\n"
               "       kestrow_linuxcnc_check [...] --pair SOURCE OUTPUT MAXSTEP [--line-rules]\n"
               "       kestrow_linuxcnc_check [...] --plain PROGRAM\n");
  return 2;
}

int Pair(Rs274& rs274, const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage();
  const double step = std::strtod(args[2].c_str(), nullptr);
  const bool lineRules = args.size() > 3 && args[3] == "--line-rules";
  Check check(rs274);
  const auto [source, plain] = check.ReadEased(Slurp(args[0]));
  if (!source.Read) {
    std::printf("LinuxCNC does not read the source: %s\n", source.Error.c_str());
    return 2;
  }
  if (!plain.Problem.empty()) {
    std::printf("the source's moves: %s\n", plain.Problem.c_str());
    return 1;
  }
  bool tooLong = false;
  const std::string problem =
      check.Judge(source, plain, Slurp(args[1]), step, lineRules, false, tooLong);
  if (tooLong) std::printf("%s: not judged\n", kw::test::kTooLongToJudge.data());
  std::printf("%s\n", problem.empty() ? "LinuxCNC reads both, and the toolpath model holds"
                                      : problem.c_str());
  return problem.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string command = "rs274", work = "linuxcnc-work", digits, plainOf;
    std::vector<Program> programs;
    std::vector<std::string> pair;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      const bool value = i + 1 < argc;
      if (a == "--rs274" && value) {
        command = argv[++i];
      } else if (a == "--work" && value) {
        work = argv[++i];
      } else if (a == "--digits" && value) {
        digits = argv[++i];
      } else if ((a == "--fixtures" || a == "--programs") && value) {
        for (const auto& f : Files(argv[++i], a == "--fixtures" ? ".nc" : nullptr))
          programs.push_back(
              {NameOf(f), Slurp(f), {std::begin(kFixtureSteps), std::end(kFixtureSteps)}});
      } else if (a == "--seeds" && value) {
        for (const auto& f : Files(argv[++i], nullptr)) {
          const std::string text = Slurp(f);
          const std::size_t lf = text.find('\n');
          if (lf == std::string::npos) continue;
          const double step = kw::ReadNumberOr0(std::string_view(text).substr(0, lf));
          if (!(step > 0 && step < 10)) continue;
          programs.push_back({NameOf(f), text.substr(lf + 1), {step}, true});
        }
      } else if (a == "--plain" && value) {
        plainOf = argv[++i];
      } else if (a == "--pair") {
        pair.assign(argv + i + 1, argv + argc);
        break;
      } else {
        return Usage();
      }
    }
    Rs274 rs274(command, std::filesystem::absolute(work), DigitsModule(digits, argv[0]));
    if (!pair.empty()) return Pair(rs274, pair);
    if (!plainOf.empty()) {
      // The plain moves of a program as LinuxCNC reads it, for a person.
      const auto [r, plain] = Check(rs274).ReadEased(Slurp(plainOf));
      std::fputs(plain.GCode.c_str(), stdout);
      if (!r.Error.empty()) std::fprintf(stderr, "LinuxCNC: %s\n", r.Error.c_str());
      if (!plain.Problem.empty()) std::fprintf(stderr, "%s\n", plain.Problem.c_str());
      return r.Read && plain.Problem.empty() ? 0 : 1;
    }
    if (programs.empty()) return Usage();

    const auto start = std::chrono::steady_clock::now();
    Tally tally;
    Check check(rs274);
    for (const Program& p : programs) check.Run(p, tally);
    // A listed program that no longer converts, or that LinuxCNC no longer
    // reads, is off the list's ground too.
    for (const Known& k : kKnown) {
      const bool listed = std::any_of(programs.begin(), programs.end(),
                                      [&](const Program& p) { return p.Name == k.program; });
      if (listed && !tally.KnownSeen.count(k.program)) {
        ++tally.Failures;
        std::printf("FAIL %s: listed as known to fail, but not judged (%s)\n", k.program,
                    k.fault);
      }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("\nSources LinuxCNC does not read, not judged:\n");
    for (const std::string& n : tally.NotRead) std::printf("  %s\n", n.c_str());
    std::printf(
        "\n%zu programs: %zu not converted at any step; LinuxCNC read %zu sources and %zu outputs "
        "of them (%zu runs of rs274, %.0f s); %zu sources it does not read; %zu outputs with a "
        "move too long to judge; %zu failures\n",
        programs.size(), tally.NotConverted, tally.Sources, tally.Outputs, rs274.Runs(), seconds,
        tally.NotRead.size(), tally.TooLong, tally.Failures);
    return tally.Failures ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrow_linuxcnc_check: %s\n", e.what());
    return 2;
  }
}
