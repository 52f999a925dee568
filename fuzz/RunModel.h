// The conversion run written a second time, as plainly as it is described:
// the source as a list of lines walked by index, the block collected into
// a list, every pass appended line by line.  Slow and obvious; the fuzz
// target holds the real run to it byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw::fuzz {

struct ModelResult {
  bool EmptyFile = false;
  bool TooLarge = false;  // the output would pass the cap: not worth comparing
  std::string Error;      // the message of the error that stops the run
  std::string Output;     // the output bytes, every line ended by CR LF
};

ModelResult ModelRun(std::string_view source, double maxStep, std::size_t cap);

}  // namespace kw::fuzz
