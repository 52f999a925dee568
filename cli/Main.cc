// kestrow-cli: the conversion for scripts, on Linux, Windows and node.
//
//   kestrow-cli [-s MM] [--rules auto|strict|general] [--check] FILE...
//
// Converts each FILE beside itself as <base>_KW.ngc and prints the path it
// wrote; FILE "-" converts standard input to standard output.  --check
// writes nothing and prints what a conversion would do.  Exit status 0
// when every file was converted (or checked), 1 when any was not, 2 for a
// usage error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "convert/ConvertFile.h"
#include "convert/FileIO.h"
#include "convert/Messages.h"
#include "convert/OutputPath.h"
#include "convert/RunErrors.h"
#include "gcode/NumberSyntax.h"
#include "toolpath/Toolpath.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeNotConverted = 1;
constexpr int kUsageError = 2;

// The outcome of one run as the window would tell it, or "" on success.
std::string Complaint(const kw::ConversionResult& r) {
  if (r.EmptyFile) return kw::kFileIsEmpty;
  std::string text;
  if (r.Failed) text = kw::kIncorrectFormat;
  if (r.Error) {
    if (!text.empty()) text += ' ';
    text += kw::ErrorDisplayText(kw::ErrorText(r.Error));
  }
  return text;
}

// A source converted in memory: from standard input to standard output
// (nothing is written unless the whole program converted), or, for
// --check, from a file to nowhere.
kw::ConversionResult ConvertInMemory(const std::string& file, double maxStep, kw::Rules rules,
                                     bool write, std::string& complaint,
                                     std::string* times = nullptr) {
  kw::ConversionResult r;
  try {
    const std::string source =
        file == "-" ? kw::ReadAll(kw::StandardInput()) : kw::LoadFile(file);
    kw::OutputBuffer out;
    r = kw::ConvertText(source, maxStep, out, rules);
    complaint = Complaint(r);
    if (times && complaint.empty()) *times = kw::MachiningTimes(source, out.ToString());
    if (write && complaint.empty()) {
      std::cout.flush();
      kw::WriteAll(kw::StandardOutput(), out);
    }
  } catch (const std::bad_alloc&) {
    complaint = kw::ErrorDisplayText(kw::EOutOfMemory().what());
  } catch (const std::exception& e) {
    complaint = kw::ErrorDisplayText(e.what());  // the source could not be read
  }
  return r;
}

// One line on what a run did, or would do: the rules, the cuts, the passes,
// the deepest point.
std::string Summary(const kw::ConversionResult& r) {
  const kw::RunReport& report = r.Report;
  std::string s = report.Used == kw::Rules::Strict ? "line rules" : "general rules";
  if (report.Cuts == 0) return s + ", no cut below Z 0: copied unchanged";
  s += ", " + std::to_string(report.Cuts) + (report.Cuts == 1 ? " cut" : " cuts");
  s += ", " + std::to_string(report.Passes) + (report.Passes == 1 ? " pass" : " passes");
  s += ", deepest Z-" + report.Deepest.Text() + (report.Inch ? " in" : " mm");
  return s;
}

}  // namespace

int CliMain(int argc, char** argv) {
  CLI::App app{"Rewrites G-code so that every cut below Z 0 is made in passes of at most "
               "Max step millimetres, beside the source as <base>_KW.ngc.\n"
               "A program written plainly (every move a line starting with G00..G03 and a "
               "space, in mm) is converted by the line rules, byte for byte as always; any "
               "other by the general G-code rules, which cut each run below Z 0 in passes "
               "along its own path.  What neither can follow exactly is refused, naming the "
               "line.",
               "kestrow-cli"};
  std::string stepText = "0.1";
  std::vector<std::string> files;
  kw::Rules rules = kw::Rules::Auto;
  bool check = false;
  app.add_option("-s,--max-step", stepText, "Largest depth step per pass, in mm (0 < MM < 10)")
      ->option_text("MM")
      ->capture_default_str();
  const std::map<std::string, kw::Rules> ruleNames{
      {"auto", kw::Rules::Auto}, {"strict", kw::Rules::Strict}, {"general", kw::Rules::General}};
  app.add_option("--rules", rules,
                 "auto: the line rules where they are sound for the program, the general "
                 "G-code rules otherwise; strict: the line rules or a refusal; general: the "
                 "general rules for every program")
      ->option_text("auto|strict|general")
      ->transform(CLI::CheckedTransformer(ruleNames, CLI::ignore_case));
  app.add_flag("--check", check,
               "Write nothing: print, per FILE, which rules apply, the cuts, passes and deepest "
               "cut, or the first line that cannot be followed");
  app.add_option("FILE", files, "G-code program to convert; - for standard input")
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

  const double maxStep = kw::ReadNumberOr0(stepText);
  if (!(maxStep > 0 && maxStep < 10)) {
    std::cerr << kw::kIncorrectMaxStep << '\n';
    return kUsageError;
  }

  int status = kAllConverted;
  for (const std::string& file : files) {
    std::string complaint;
    kw::ConversionResult r;
    if (check || file == "-") {
      std::string times;
      r = ConvertInMemory(file, maxStep, rules, !check, complaint, check ? &times : nullptr);
      if (check && complaint.empty())
        std::cout << file << ": " << Summary(r) << '\n' << file << ": " << times << std::endl;
    } else {
      r = kw::ConvertFile(file, maxStep, rules);
      complaint = Complaint(r);
      if (complaint.empty()) std::cout << kw::OutputPathFor(file) << std::endl;
    }
    if (!complaint.empty()) {
      std::cerr << file << ": " << complaint << std::endl;
      status = kSomeNotConverted;
    } else if (!check && r.Report.Cuts == 0) {
      // Converted, but nothing in it needed passes: say so, lest a copy
      // pass for a conversion.
      std::cerr << file << ": no cut below Z 0: copied unchanged" << std::endl;
    }
  }
  return status;
}
