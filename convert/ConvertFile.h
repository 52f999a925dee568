// One conversion run: from a source program and the Max step to the output
// program with every plunge cut in passes of at most Max step each.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "convert/OutputBuffer.h"

namespace kw {

struct ConversionResult {
  bool EmptyFile = false;  // the source held no line; nothing was written
  bool Failed = false;     // the run began converting and stopped before saving
  std::exception_ptr Error;  // what stopped the run, if anything
};

// The message of an error, whatever was thrown; "" for no error.
std::string ErrorText(std::exception_ptr error);

// Converts the program at SourcePath and saves it at OutputPathFor(SourcePath).
// Always returns; an error is handed back in the result.  0 < MaxStep < 10.
ConversionResult ConvertFile(const std::string& SourcePath, double MaxStep);

// The same run on a source already in memory (its raw bytes, cut at the
// first NUL here).  The converted program is appended to `out`; it is
// complete only when the result has neither Failed nor EmptyFile set and
// no error.
ConversionResult ConvertText(std::string_view source, double MaxStep, OutputBuffer& out);

}  // namespace kw
