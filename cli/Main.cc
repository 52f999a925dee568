// kestrow-cli: the conversion for scripts, on Linux, Windows and node.
//
//   kestrow-cli [-s MM | --max-step MM] FILE...
//
// Converts each FILE beside itself as <base>_KW.ngc and prints the path it
// wrote; FILE "-" converts standard input to standard output.  Exit status
// 0 when every file was converted, 1 when any was not, 2 for a usage error.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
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

// Standard input to standard output; nothing is written unless the whole
// program converted.
std::string ConvertStdin(double maxStep) {
  try {
    const std::string source = kw::ReadAll(kw::StandardInput());
    kw::OutputBuffer out;
    const kw::ConversionResult r = kw::ConvertText(source, maxStep, out);
    const std::string complaint = Complaint(r);
    if (complaint.empty()) {
      std::cout.flush();
      kw::WriteAll(kw::StandardOutput(), out);
    }
    return complaint;
  } catch (const std::bad_alloc&) {
    return kw::ErrorDisplayText(kw::EOutOfMemory().what());
  } catch (const std::exception& e) {
    return kw::ErrorDisplayText(e.what());
  }
}

}  // namespace

int CliMain(int argc, char** argv) {
  CLI::App app{"Rewrites G-code so that every plunge is cut in passes of at most "
               "Max step millimetres, beside the source as <base>_KW.ngc.",
               "kestrow-cli"};
  std::string stepText = "0.1";
  std::vector<std::string> files;
  app.add_option("-s,--max-step", stepText, "Largest depth step per pass, in mm (0 < MM < 10)")
      ->option_text("MM")
      ->capture_default_str();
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
    if (file == "-") {
      complaint = ConvertStdin(maxStep);
    } else {
      complaint = Complaint(kw::ConvertFile(file, maxStep));
      if (complaint.empty()) std::cout << kw::OutputPathFor(file) << std::endl;
    }
    if (!complaint.empty()) {
      std::cerr << file << ": " << complaint << std::endl;
      status = kSomeNotConverted;
    }
  }
  return status;
}
