#include "convert/ConvertFile.h"

#include <cstdint>
#include <new>

#include "convert/line/LineRun.h"
#include "convert/general/GeneralRun.h"
#include "convert/line/LineRulesFit.h"
#include "files/FaultSeam.h"
#include "files/FileIO.h"
#include "files/MemoryLimit.h"
#include "files/NulSearch.h"
#include "files/OutputPath.h"
#include "files/RunErrors.h"
#include "files/SourceText.h"
#include "number/Extended.h"

namespace kw {
namespace {

std::exception_ptr CurrentError() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::make_exception_ptr(EOutOfMemory());
  } catch (...) {
    return std::current_exception();
  }
}

enum class Engine { LineRules, Choice };

// The rules' run over `text` (not empty) into `out`, which held `start`
// bytes before it.
void RunRules(std::string_view text, double MaxStep, OutputBuffer& out, Rules rules, Engine engine,
              const CutterOption& cutter,
              std::size_t start, ConversionResult& result) {
  if (!out.Limited()) {  // a limit its owner set stands
    const std::size_t available = AvailableMemory();
    out.LimitTo(available > SIZE_MAX - start ? SIZE_MAX : start + available);
  }
  if (engine == Engine::LineRules) {
    LineRun run(text, MaxStep, out);
    run.Run();
    result.Report = run.Report();
    result.Report.Used = Rules::Line;
    return;
  }
  bool general = rules == Rules::General;
  if (!general) {
    LineRulesFit fit;
    try {
      LineRun run(text, MaxStep, out, &fit);
      run.Run();
      result.Report = run.Report();
      result.Report.Used = Rules::Line;
      result.Report.Units = fit.Units();
    } catch (const ENotLineRules& e) {
      if (rules == Rules::Line) throw;
      out.TruncateTo(start);
      result.Report.WhyGeneral = e.what();
      general = true;
    }
  }
  if (general) {
    GeneralRun run(text, MaxStep, out, cutter);
    run.Run();
    std::string why = std::move(result.Report.WhyGeneral);
    result.Report = run.Report();
    result.Report.Used = Rules::General;
    result.Report.WhyGeneral = std::move(why);
  }
}

ConversionResult Convert(std::string_view source, double MaxStep, OutputBuffer& out,
                         Rules rules, Engine engine, const CutterOption& cutter = {}) {
  Extended::EnsurePrecision();
  ConversionResult result;
  try {
    // A large source is converted while its first NUL is searched for
    // beside the run, as if it held none; where it does, that run is
    // dropped and the source converted again the ordinary way.  Either
    // way the outcome is that of the ordinary way.
    NulSearch nul(source);
    if (nul.Beside()) {
      const std::size_t start = out.Size();
      ConversionResult whole;
      try {
        whole.Failed = true;
        RunRules(source, MaxStep, out, rules, engine, cutter, start, whole);
        whole.Failed = false;
      } catch (...) {
        whole.Error = CurrentError();
      }
      if (!nul.Found()) return whole;
      out.TruncateTo(start);
    }
    const std::string_view text = CutAtNul(source);
    result.Failed = true;  // a NUL with text after it is refused, as damage
    CheckNulPadding(source, text);
    if (text.empty()) {
      result.Failed = false;
      result.EmptyFile = true;
      return result;
    }
    RunRules(text, MaxStep, out, rules, engine, cutter, out.Size(), result);
    result.Failed = false;
  } catch (...) {
    result.Error = CurrentError();
  }
  return result;
}

}  // namespace

std::string ErrorText(std::exception_ptr error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

ConversionResult ConvertText(std::string_view source, double MaxStep, OutputBuffer& out,
                             Rules rules, const CutterOption& cutter) {
  return Convert(source, MaxStep, out, rules, Engine::Choice, cutter);
}

ConversionResult ConvertTextByLineRules(std::string_view source, double MaxStep,
                                        OutputBuffer& out) {
  return Convert(source, MaxStep, out, Rules::Line, Engine::LineRules);
}

ConversionResult ConvertFile(const std::string& SourcePath, double MaxStep) {
  return ConvertFile(SourcePath, MaxStep, Rules::Auto);
}

ConversionResult ConvertFile(const std::string& SourcePath, double MaxStep, Rules rules) {
  return ConvertFile(SourcePath, OutputPathFor(SourcePath), MaxStep, rules);
}

ConversionResult ConvertFile(const std::string& SourcePath, const std::string& OutputPath,
                             double MaxStep, Rules rules, const CutterOption& cutter) {
  ConversionResult result;
  try {
    const SourceFile source(SourcePath);
    // Replaced by its conversion, the source would be gone (its name, and
    // on Windows the file under any name it has).
    if (IsSameFile(SourcePath, OutputPath)) {
      result.Failed = true;  // no "Done." for a program left alone
      throw EFCreateError(OutputPath, "It is the source file \"" + SourcePath + "\" itself");
    }
    // The output goes to its file as it is made, a window at a time.
    OutputFile file(OutputPath);
    OutputBuffer out;
    out.StreamTo(file, io::Window());
    out.LimitTo(file.Room());
    result = ConvertText(source.Bytes(), MaxStep, out, rules, cutter);
    if (result.EmptyFile || result.Error) return result;
    result.Failed = true;
    out.Flush();
    // As when it changes while it is read: long runs of it are written
    // straight from its memory, the last of them by Flush.
    result.Failed = false;
    source.CheckUnchanged();
    result.Failed = true;
    file.Commit();
    result.Failed = false;
  } catch (...) {
    result.Error = CurrentError();
  }
  return result;
}

}  // namespace kw
