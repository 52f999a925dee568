// The 80-bit encoding of an extended value, as the x87 unit stores it: the
// sign and the 15-bit biased exponent in one 16-bit word, and the 64-bit
// significand with its integer bit explicit (bit 63).
//
//   exponent 1 .. 32766   normal: significand * 2^(exponent - 16383 - 63),
//                          bit 63 set
//   exponent 0            zero or denormal: significand * 2^-16445, bit 63 clear
//   exponent 32767        infinity (significand 2^63) or NaN (more bits set;
//                          bit 62 set for a quiet NaN)
//
// Both extended types can show and take their value in this form, so tests
// can name a value to the last bit and compare the two types.
#pragma once

#include <cstdint>

namespace kw {

struct ExtendedBits {
  std::uint16_t SignExponent = 0;
  std::uint64_t Significand = 0;
  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

}  // namespace kw
