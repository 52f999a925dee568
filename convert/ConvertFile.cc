#include "convert/ConvertFile.h"

#include <cstdint>
#include <new>

#include "convert/ConversionRun.h"
#include "convert/FileIO.h"
#include "convert/MemoryLimit.h"
#include "convert/OutputPath.h"
#include "convert/RunErrors.h"
#include "convert/SourceText.h"
#include "gcode/Extended.h"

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

ConversionResult ConvertText(std::string_view source, double MaxStep, OutputBuffer& out) {
  Extended::EnsurePrecision();
  ConversionResult result;
  try {
    const std::string_view text = CutAtNul(source);
    if (text.empty()) {
      result.EmptyFile = true;
      return result;
    }
    result.Failed = true;
    const std::size_t available = AvailableMemory();
    out.LimitTo(available > SIZE_MAX - out.Size() ? SIZE_MAX : out.Size() + available);
    ConversionRun(text, MaxStep, out).Run();
    result.Failed = false;
  } catch (...) {
    result.Error = CurrentError();
  }
  return result;
}

ConversionResult ConvertFile(const std::string& SourcePath, double MaxStep) {
  ConversionResult result;
  try {
    OutputBuffer out;
    {
      const std::string source = LoadFile(SourcePath);
      result = ConvertText(source, MaxStep, out);
    }  // the source is released before the output is written
    if (result.EmptyFile || result.Error) return result;
    result.Failed = true;
    SaveFile(OutputPathFor(SourcePath), out);
    result.Failed = false;
  } catch (...) {
    result.Error = CurrentError();
  }
  return result;
}

}  // namespace kw
