// kestrow-cli: the conversion for scripts, on Linux, Windows and node.
//
//   kestrow-cli [-s MM] [--rules auto|line|general] [--check [--json] [--rapid-rate MM_PER_MIN]]
//               [-o PATH] [--filter] FILE...
//
// Converts each FILE beside itself as <base>_KW.ngc (or to PATH) and
// prints the path it wrote; FILE "-" converts standard input to standard
// output.  --check writes nothing and prints what a conversion would do
// (--json: as a line of JSON a file); --filter is a LinuxCNC filter
// program.  Exit status 0 when every file was converted (or checked), 1
// when any was not, 2 for a usage error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/CheckJson.h"
#include "cli/CliMain.h"
#include "convert/ConvertFile.h"
#include "files/FileIO.h"
#include "convert/Messages.h"
#include "files/OutputPath.h"
#include "files/Progress.h"
#include "files/RunErrors.h"
#include "number/NumberSyntax.h"
#include "toolpath/Toolpath.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeNotConverted = 1;
constexpr int kUsageError = 2;

// The outcome of one run, or "" on success: the error that stopped it, as
// it is (the window's "Incorrect file format." box, and the full stop its
// error display adds, are the window's: after a refused line's text a
// full stop would read as part of the line).
std::string Complaint(const kw::ConversionResult& r) {
  if (r.EmptyFile) return kw::kFileIsEmpty;
  if (r.Error) return kw::ErrorText(r.Error);
  return "";
}

bool IsTerminal(int fd) {
#ifdef _WIN32
  return _isatty(fd) != 0;
#elif defined(__EMSCRIPTEN__)
  (void)fd;
  return false;  // its streams are terminals to it even when node's are piped
#else
  return ::isatty(fd) != 0;
#endif
}

// How far a run has come: a line on a terminal once it has taken a second,
// or FILTER_PROGRESS=N lines for LinuxCNC every five per cent.
class ProgressLine : public kw::Progress {
 public:
  enum class Kind { None, Terminal, Filter };
  ProgressLine(Kind kind, std::string name, std::size_t total)
      : kind_(kind), name_(std::move(name)), total_(total),
        start_(std::chrono::steady_clock::now()) {}
  ~ProgressLine() override {
    if (shown_ && kind_ == Kind::Terminal)
      std::cerr << '\r' << std::string(name_.size() + 8, ' ') << '\r' << std::flush;
  }

  void Show(std::size_t read) override {
    if (kind_ == Kind::None || total_ < (std::size_t{1} << 20)) return;  // over at once
    const int percent = static_cast<int>(std::min<std::size_t>(read, total_) * 100 / total_);
    if (kind_ == Kind::Filter) {
      if (percent < last_ + 5) return;
      last_ = percent;
      std::cerr << "FILTER_PROGRESS=" << percent << std::endl;
      return;
    }
    if (percent == last_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1))
      return;
    last_ = percent;
    shown_ = true;
    std::cerr << '\r' << name_ << ": " << percent << '%' << std::flush;
  }

 private:
  Kind kind_;
  std::string name_;
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
  int last_ = -1;
  bool shown_ = false;
};

std::size_t SizeOf(const std::string& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// A source converted in memory: to standard output (nothing is written
// unless the whole program converted), to a file given with -o when the
// source is standard input, or, for --check, to nowhere, with the times
// of source and output, or why it was not converted.
enum class Sink { Nowhere, StandardOutput, File };
kw::ConversionResult ConvertInMemory(const std::string& file, const std::string& output,
                                     double maxStep, kw::Rules rules,
                                     const kw::CutterOption& cutter, Sink sink,
                                     std::string& complaint, kw::CheckTimes* times = nullptr,
                                     kw::CheckRefusal* refusal = nullptr) {
  kw::ConversionResult r;
  try {
    std::string piped;
    std::unique_ptr<kw::SourceFile> source;
    if (file == "-")
      piped = kw::ReadAll(kw::StandardInput());
    else
      source = std::make_unique<kw::SourceFile>(file);
    kw::OutputBuffer out;
    const std::string_view bytes = source ? source->Bytes() : std::string_view(piped);
    r = kw::ConvertText(bytes, maxStep, out, rules, cutter);
    complaint = Complaint(r);
    if (refusal && !complaint.empty()) *refusal = kw::RefusalOf(r.Error, complaint, bytes);
    if (complaint.empty() && source) source->CheckUnchanged();
    if (times && complaint.empty()) {
      times->Source = kw::MachiningTimeOf(kw::ToolpathOf(bytes), times->RapidRate);
      times->Output = kw::MachiningTimeOf(kw::ToolpathOf(out.ToString()), times->RapidRate);
    }
    if (complaint.empty() && sink == Sink::StandardOutput) {
      std::cout.flush();
      kw::WriteAll(kw::StandardOutput(), out);
    } else if (complaint.empty() && sink == Sink::File) {
      kw::SaveFile(output, out);
    }
  } catch (const std::bad_alloc&) {
    complaint = kw::EOutOfMemory().what();
  } catch (const std::exception& e) {
    complaint = e.what();  // the source could not be read, or saved
  }
  if (refusal && refusal->Reason.empty()) *refusal = {0, complaint, ""};
  return r;
}

// One line on what a run did, or would do: the rules, the units the
// program names, the cuts, the passes, the deepest point.
std::string Summary(const kw::ConversionResult& r) {
  const kw::RunReport& report = r.Report;
  std::string s = report.Used == kw::Rules::Line ? "line rules" : "general rules";
  s += ", " + report.Units.Text();
  if (report.Cuts == 0) return s + ", no cut below Z 0: copied unchanged";
  s += ", " + std::to_string(report.Cuts) + (report.Cuts == 1 ? " cut" : " cuts");
  s += ", " + std::to_string(report.Passes) + (report.Passes == 1 ? " pass" : " passes");
  s += ", deepest Z-" + report.Deepest.Text() + (report.Inch ? " in" : " mm");
  if (!report.Rewritten) s += ", every cut already within Max step: copied unchanged";
  return s;
}

// The warning for an inch program that cuts deeper than 3 in, with the
// time the output takes (the check's times), or else the source.
std::string InchWarning(const std::string& file, const kw::RunReport& report, double rapidRate,
                        const kw::CheckTimes* times) {
  std::string w = "warning: an inch program (G20) that cuts " + report.Deepest.Text() +
                  " in deep: if its numbers are millimetres it is 25.4 times too large";
  if (times) {
    w += " (the output takes " + kw::DurationText(times->Output) + " at its feeds)";
  } else if (file != "-") {
    try {
      const kw::SourceFile source(file);
      w += " (the source takes " +
           kw::DurationText(kw::MachiningTimeOf(kw::ToolpathOf(source.Bytes()), rapidRate)) +
           " at its feeds)";
    } catch (...) {
    }
  }
  return w;
}

// A path as a key: two spellings of one file give one key.
std::string PathKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path given(std::u8string(path.begin(), path.end()));
  std::filesystem::path p = std::filesystem::absolute(given, error);
  if (error) p = given;
  const std::u8string normal = p.lexically_normal().u8string();
  std::string key(normal.begin(), normal.end());
#ifdef _WIN32
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
#endif
  return key;
}

}  // namespace

int CliMain(int argc, char** argv) {
  // Usage first, one line an option; what the rules do is in the footer,
  // the man page (docs/kestrow-cli.h2m) and docs/rules.md.
  CLI::App app{"", "kestrow-cli"};
  app.footer(
      "Writes <base>_KW.ngc beside each FILE and prints its path. Every cut below Z 0 is made in\n"
      "passes, each at most Max step deeper than the one before (the line rules' first at Z 0),\n"
      "the last at the source's depth. auto takes the line rules for a program written plainly\n"
      "(every move a line starting with G00..G03 and a space, in mm), the general rules\n"
      "otherwise; line refuses a program the line rules do not fit; general takes the general\n"
      "rules for every program. A program they cannot follow exactly is refused, naming the\n"
      "line, and nothing is written.\n"
      "Exit status: 0 all converted, 1 any not converted, 2 usage error or Max step out of range.\n"
      "The rules and what they refuse: see `man kestrow-cli` or docs/rules.md.");
  // A path that starts with a slash is a path, also on Windows.
  app.allow_windows_style_options(false);
  std::string stepText = "0.1", rateText = kw::RateText(kw::kDefaultRapidRate);
  std::vector<std::string> files;
  std::string output;
  kw::Rules rules = kw::Rules::Auto;
  bool check = false, json = false, filter = false;
  app.add_option("-s,--max-step", stepText, "Max step: deepest step of a pass in mm, 0 < MM < 10 (default 0.1)")
      ->option_text("MM")
      ->capture_default_str();
  const std::map<std::string, kw::Rules> ruleNames{
      {"auto", kw::Rules::Auto},
      {"line", kw::Rules::Line},
      {"strict", kw::Rules::Line},  // the line rules' earlier name
      {"general", kw::Rules::General}};
  app.add_option("--rules", rules,
                 "Rule set: auto (default), line (also: strict) or general; see below")
      ->option_text("auto|line|general")
      ->transform(CLI::CheckedTransformer(ruleNames, CLI::ignore_case));
  app.add_flag("--check", check,
               "Write nothing; print rules, units, cuts, passes, deepest cut, times");
  app.add_flag("--json", json, "With --check: a line of JSON a file, on standard output");
  app.add_option("--rapid-rate", rateText,
                 "With --check: count rapids at MM_PER_MIN (default " + rateText +
                     ", an assumption)")
      ->option_text("MM_PER_MIN");
  std::string cutterText;
  app.add_option("--cutter", cutterText,
                 "Cutter, to know what it cleared: flat:D, ball:D, v:D:ANGLE (mm) or program")
      ->option_text("CUTTER");
  app.add_option("-o,--output", output,
                 "Write to PATH instead of beside FILE (- for standard output); one FILE")
      ->option_text("PATH");
  app.add_flag("--filter", filter,
               "Run as a LinuxCNC filter: one FILE, the program to standard output");
  app.add_option("FILE", files, "G-code program to convert; - for standard input and output")
      ->required();
  app.set_version_flag("--version", "kestrow-cli " KESTROW_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kUsageError;
  }
  if ((!output.empty() || filter) && files.size() != 1) {
    std::cerr << (filter ? "--filter" : "-o") << " takes one FILE\n";
    return kUsageError;
  }
  if ((!output.empty() && (check || filter)) || (check && filter)) {
    std::cerr << "--check, --filter and -o go one at a time\n";
    return kUsageError;
  }

  if ((json || app.count("--rapid-rate")) && !check) {
    std::cerr << "--json and --rapid-rate go with --check\n";
    return kUsageError;
  }
  const double rapidRate = kw::ReadNumberOr0(rateText);
  if (!(rapidRate > 0 && std::isfinite(rapidRate))) {
    std::cerr << "--rapid-rate takes mm per minute, a number above 0\n";
    return kUsageError;
  }

  kw::CutterOption cutter;
  if (app.count("--cutter")) {
    std::string why;
    const std::optional<kw::CutterOption> read = kw::ReadCutterOption(cutterText, why);
    if (!read) {
      std::cerr << "--cutter " << cutterText << ": " << why << '\n';
      return kUsageError;
    }
    cutter = *read;
  }
  const double maxStep = kw::ReadNumberOr0(stepText);
  if (!(maxStep > 0 && maxStep < 10)) {
    std::cerr << kw::kIncorrectMaxStep << '\n';
    return kUsageError;
  }

  // Where each run writes: "-" for standard output, "" for nowhere.
  std::vector<std::string> targets;
  for (const std::string& file : files) {
    if (check)
      targets.push_back("");
    else if (filter)
      targets.push_back("-");
    else if (!output.empty())
      targets.push_back(output);
    else
      targets.push_back(file == "-" ? "-" : kw::OutputPathFor(file));
  }
  // Nothing is written over a source, under any of its names, and no source
  // is converted twice (its second output would be the first's, or a copy).
  if (!check) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i] == "-") continue;
      for (std::size_t j = 0; j < i; ++j) {
        if (files[j] != "-" && kw::IsSameFile(files[j], files[i])) {
          std::cerr << files[i] << ": the same file as " << files[j]
                    << ", given twice: nothing converted\n";
          return kSomeNotConverted;
        }
      }
      if (!targets[i].empty() && targets[i] != "-" && kw::IsSameFile(files[i], targets[i])) {
        std::cerr << files[i] << ": the output " << targets[i] << " is " << files[i]
                  << " itself: nothing converted\n";
        return kSomeNotConverted;
      }
    }
  }
  // Two runs into one file: the first conversion would be lost.
  std::map<std::string, std::string> written;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (targets[i].empty() || targets[i] == "-") continue;
    const auto [at, fresh] = written.emplace(PathKey(targets[i]), files[i]);
    if (!fresh) {
      std::cerr << files[i] << ": " << at->second << " is written to " << targets[i]
                << " too: nothing converted\n";
      return kSomeNotConverted;
    }
  }

  const bool terminal = IsTerminal(1) && IsTerminal(2);
  int status = kAllConverted;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    const std::string& target = targets[i];
    ProgressLine progress(filter     ? ProgressLine::Kind::Filter
                          : terminal ? ProgressLine::Kind::Terminal
                                     : ProgressLine::Kind::None,
                          file, file == "-" ? 0 : SizeOf(file));
    std::string complaint;
    kw::CheckTimes times;
    times.RapidRate = rapidRate;
    kw::CheckRefusal refusal;
    kw::ConversionResult r;
    {
      const kw::ShowProgress shown(&progress);
      if (check || target == "-" || file == "-") {
        const Sink sink = check ? Sink::Nowhere : target == "-" ? Sink::StandardOutput : Sink::File;
        r = ConvertInMemory(file, target, maxStep, rules, cutter, sink, complaint,
                            check ? &times : nullptr, check ? &refusal : nullptr);
      } else {
        r = kw::ConvertFile(file, target, maxStep, rules, cutter);
        complaint = Complaint(r);
      }
    }
    // Millimetres under G20 are 25.4 times too large: say so where the
    // depth says it (few mills cut 3 in deep).
    if (complaint.empty() && !json && r.Report.Inch && r.Report.Deepest > kw::Decimal::Whole(3))
      std::cerr << file << ": " << InchWarning(file, r.Report, rapidRate, check ? &times : nullptr)
                << std::endl;
    if (check && json) {
      // Every file, converted or not, on standard output: nothing on error.
      std::cout << kw::CheckJson(file, r.Report, times, complaint.empty() ? nullptr : &refusal)
                << std::endl;
      if (!complaint.empty()) status = kSomeNotConverted;
      continue;
    }
    if (check && complaint.empty()) {
      std::cout << file << ": " << Summary(r) << '\n';
      if (r.Report.Cutters.empty()) std::cout << file << ": " << kw::CutterNote(r.Report) << '\n';
      for (const auto& c : r.Report.Cutters)
        std::cout << file << ": cutter " << kw::CutterLine(c) << '\n';
      if (r.Report.LinesLeftOut || r.Report.RapidsIntoCleared)
        std::cout << file << ": " << r.Report.LinesLeftOut
                  << (r.Report.LinesLeftOut == 1 ? " line" : " lines")
                  << " left out where the pass before ran them, " << r.Report.RapidsIntoCleared
                  << (r.Report.RapidsIntoCleared == 1 ? " rapid" : " rapids")
                  << " below Z 0 into cleared space\n";
      std::cout << file << ": " << kw::MachiningTimes(times.Source, times.Output, rapidRate)
                << std::endl;
    }
    if (!check && complaint.empty() && target != "-") std::cout << target << std::endl;
    if (!complaint.empty()) {
      std::cerr << file << ": " << complaint << std::endl;
      status = kSomeNotConverted;
    } else if (!check && !filter && r.Report.Cuts == 0) {
      // Converted, but nothing in it needed passes: say so, lest a copy
      // pass for a conversion.
      std::cerr << file << ": no cut below Z 0: copied unchanged" << std::endl;
    } else if (!check && !filter && !r.Report.Rewritten) {
      std::cerr << file << ": every cut already within Max step: copied unchanged" << std::endl;
    }
  }
  return status;
}
