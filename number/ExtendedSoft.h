// Extended precision in software: the x87 80-bit format and its arithmetic,
// bit for bit, on integer operations alone, for compilers and processors
// whose `long double` is something else (64-bit ARM, MSVC, WebAssembly).
//
// Every operation rounds once, to nearest with ties to even at 64 bits; a
// result below the smallest normal becomes a denormal of the format, as on
// the x87 unit with underflow masked; one beyond the largest finite value
// becomes infinite.  An invalid operation gives the unit's default NaN, and
// a NaN operand comes back quiet, chosen between two as the unit chooses.
#pragma once

#include <bit>
#include <cstdint>

#include "number/ExtendedBits.h"

namespace kw {

class ExtendedSoft {
 public:
  constexpr ExtendedSoft() = default;
  constexpr ExtendedSoft(double v) { FromDouble(std::bit_cast<std::uint64_t>(v)); }  // exact
  constexpr ExtendedSoft(int v) : ExtendedSoft(static_cast<std::int64_t>(v)) {}
  constexpr ExtendedSoft(std::int64_t v) {  // exact
    const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    FromMagnitude(v < 0, magnitude);
  }
  constexpr ExtendedSoft(std::uint64_t v) { FromMagnitude(false, v); }  // exact

  // Rounds to the nearest double, ties to even, into double's subnormals
  // at the bottom.  Magnitudes beyond the largest double come out infinite;
  // the caller decides what that means.
  double ToDouble() const;

  friend ExtendedSoft operator+(ExtendedSoft a, ExtendedSoft b) { return Add(a, b, false); }
  friend ExtendedSoft operator-(ExtendedSoft a, ExtendedSoft b) { return Add(a, b, true); }
  friend ExtendedSoft operator*(ExtendedSoft a, ExtendedSoft b) { return Mul(a, b); }
  friend ExtendedSoft operator/(ExtendedSoft a, ExtendedSoft b) { return Div(a, b); }
  ExtendedSoft operator-() const { return Make(se_ ^ kSign, m_); }

  // IEEE comparisons: a NaN is unordered (every one of these is false), and
  // the two zeros are equal.
  friend bool operator==(ExtendedSoft a, ExtendedSoft b) {
    if (a.IsNaN() || b.IsNaN()) return false;
    return (a.se_ == b.se_ && a.m_ == b.m_) || (a.IsZero() && b.IsZero());
  }
  friend bool operator<(ExtendedSoft a, ExtendedSoft b) { return Less(a, b, false); }
  friend bool operator<=(ExtendedSoft a, ExtendedSoft b) { return Less(a, b, true); }
  friend bool operator>(ExtendedSoft a, ExtendedSoft b) { return Less(b, a, false); }
  friend bool operator>=(ExtendedSoft a, ExtendedSoft b) { return Less(b, a, true); }

  bool IsFinite() const { return (se_ & kExpMask) != kExpMask; }
  bool IsZero() const { return (se_ & kExpMask) == 0 && m_ == 0; }
  ExtendedSoft Abs() const { return Make(se_ & kExpMask, m_); }
  ExtendedSoft Floor() const { return Integral(true); }
  ExtendedSoft Trunc() const { return Integral(false); }
  // Truncates toward zero; only for values already known to lie in the
  // int64 range (any other gives INT64_MIN, as the x87 unit does).
  std::int64_t ToInt64() const;

  // 2 to the power n, exact (zero or infinite beyond the format's range).
  static ExtendedSoft Pow2(int n);
  // The extended value nearest to 10 to the power n, exact up to 10^27.
  // Computed once by exact integer arithmetic; 0 <= n <= 4608.
  static ExtendedSoft Pow10(int n);

  // The 80-bit encoding, and the value of one (a canonical encoding).
  constexpr ExtendedBits Bits() const { return {se_, m_}; }
  static constexpr ExtendedSoft FromBits(ExtendedBits b) { return Make(b.SignExponent, b.Significand); }

  // The software arithmetic has no mode to set.
  static void EnsurePrecision() {}

 private:
  static constexpr std::uint16_t kSign = 0x8000;
  static constexpr std::uint16_t kExpMask = 0x7FFF;
  static constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

  static constexpr ExtendedSoft Make(unsigned se, std::uint64_t m) {
    ExtendedSoft e;
    e.se_ = static_cast<std::uint16_t>(se);
    e.m_ = m;
    return e;
  }
  constexpr void FromMagnitude(bool negative, std::uint64_t v) {
    if (v == 0) return;  // +0, also for an int64 0
    const int z = std::countl_zero(v);
    m_ = v << z;
    se_ = static_cast<std::uint16_t>((negative ? kSign : 0) | (16383 + 63 - z));
  }
  constexpr void FromDouble(std::uint64_t d) {
    const unsigned sign = static_cast<unsigned>(d >> 48) & kSign;
    const unsigned e = static_cast<unsigned>(d >> 52) & 0x7FF;
    const std::uint64_t f = d & ((std::uint64_t{1} << 52) - 1);
    if (e == 0x7FF) {  // an infinity, or a NaN made quiet
      m_ = kTop | (f << 11) | (f != 0 ? std::uint64_t{1} << 62 : 0);
      se_ = static_cast<std::uint16_t>(sign | kExpMask);
    } else if (e == 0) {  // zero or a subnormal: normalise
      se_ = static_cast<std::uint16_t>(sign);
      if (f != 0) {
        const int z = std::countl_zero(f);
        m_ = f << z;
        se_ = static_cast<std::uint16_t>(sign | (16383 - 1074 + 63 - z));
      }
    } else {
      m_ = kTop | (f << 11);
      se_ = static_cast<std::uint16_t>(sign | (e - 1023 + 16383));
    }
  }
  bool IsNaN() const { return (se_ & kExpMask) == kExpMask && (m_ << 1) != 0; }

  static ExtendedSoft Add(ExtendedSoft a, ExtendedSoft b, bool subtract);
  static ExtendedSoft Mul(ExtendedSoft a, ExtendedSoft b);
  static ExtendedSoft Div(ExtendedSoft a, ExtendedSoft b);
  static bool Less(ExtendedSoft a, ExtendedSoft b, bool orEqual);
  ExtendedSoft Integral(bool floor) const;

  std::uint64_t m_ = 0;   // significand, integer bit explicit
  std::uint16_t se_ = 0;  // sign and biased exponent
};

}  // namespace kw
