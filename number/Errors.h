// The floating-point errors that stop a conversion run.  Their messages are
// what the user reads, so they are fixed texts.
#pragma once

#include <stdexcept>

namespace kw {

// A value too large to be stored as a double.
class EOverflow : public std::runtime_error {
 public:
  EOverflow() : std::runtime_error("Floating point overflow") {}
};

// A value that cannot be rounded or converted to an integer: not a number,
// infinite, or beyond the 64-bit integer range.
class EInvalidOp : public std::runtime_error {
 public:
  EInvalidOp() : std::runtime_error("Invalid floating point operation") {}
};

}  // namespace kw
