// One conversion run: from a source program and the Max step to the output
// program with every cut below Z 0 made in passes of at most Max step each.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "files/OutputBuffer.h"
#include "convert/RunReport.h"
#include "stock/Cutter.h"

namespace kw {

struct ConversionResult {
  bool EmptyFile = false;  // the source held no line; nothing was written
  bool Failed = false;     // the run began converting and stopped before saving
  std::exception_ptr Error;  // what stopped the run, if anything
  RunReport Report;          // what it did, once it converted
};

// The message of an error, whatever was thrown; "" for no error.
std::string ErrorText(std::exception_ptr error);

// Converts the program at SourcePath and saves it at OutputPathFor(SourcePath).
// Always returns; an error is handed back in the result.  0 < MaxStep < 10.
// Auto takes the line rules where they are sound for the program and the
// general rules otherwise; Line refuses a program they do not fit.
ConversionResult ConvertFile(const std::string& SourcePath, double MaxStep);
ConversionResult ConvertFile(const std::string& SourcePath, double MaxStep, Rules rules);
// The same, saved at OutputPath.
// With a cutter the general rules also know what it cleared (the line
// rules take no cutter).
ConversionResult ConvertFile(const std::string& SourcePath, const std::string& OutputPath,
                             double MaxStep, Rules rules, const CutterOption& cutter = {});

// The same run on a source already in memory (its raw bytes).  The
// converted program is appended to `out`; it is complete only when the
// result has neither Failed nor EmptyFile set and no error.
ConversionResult ConvertText(std::string_view source, double MaxStep, OutputBuffer& out,
                             Rules rules = Rules::Auto, const CutterOption& cutter = {});

// The line rules alone, applied whether or not they fit the program: what
// the run does below the choice of rules.
ConversionResult ConvertTextByLineRules(std::string_view source, double MaxStep,
                                        OutputBuffer& out);

}  // namespace kw
