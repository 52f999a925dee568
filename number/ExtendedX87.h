// Extended precision on the x87 unit: `long double` of GCC and Clang for
// x86-64 (Linux and MinGW-w64) is the 80-bit format itself, and the unit
// rounds every operation to nearest, ties to even, at 64 bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "number/ExtendedBits.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the x87 extended type needs the 80-bit format as long double");

namespace kw {

class ExtendedX87 {
 public:
  constexpr ExtendedX87() = default;
  constexpr ExtendedX87(double v) : v_(v) {}  // exact widening
  constexpr ExtendedX87(int v) : v_(v) {}
  constexpr ExtendedX87(std::int64_t v) : v_(static_cast<long double>(v)) {}  // exact
  constexpr ExtendedX87(std::uint64_t v) : v_(static_cast<long double>(v)) {}  // exact

  // Rounds to the nearest double, ties to even.  Magnitudes beyond the
  // largest double come out infinite; the caller decides what that means.
  double ToDouble() const { return static_cast<double>(v_); }

  friend ExtendedX87 operator+(ExtendedX87 a, ExtendedX87 b) { return Native(a.v_ + b.v_); }
  friend ExtendedX87 operator-(ExtendedX87 a, ExtendedX87 b) { return Native(a.v_ - b.v_); }
  friend ExtendedX87 operator*(ExtendedX87 a, ExtendedX87 b) { return Native(a.v_ * b.v_); }
  friend ExtendedX87 operator/(ExtendedX87 a, ExtendedX87 b) { return Native(a.v_ / b.v_); }
  ExtendedX87 operator-() const { return Native(-v_); }

  friend bool operator==(ExtendedX87 a, ExtendedX87 b) { return a.v_ == b.v_; }
  friend bool operator<(ExtendedX87 a, ExtendedX87 b) { return a.v_ < b.v_; }
  friend bool operator<=(ExtendedX87 a, ExtendedX87 b) { return a.v_ <= b.v_; }
  friend bool operator>(ExtendedX87 a, ExtendedX87 b) { return a.v_ > b.v_; }
  friend bool operator>=(ExtendedX87 a, ExtendedX87 b) { return a.v_ >= b.v_; }

  bool IsFinite() const { return std::isfinite(v_); }
  bool IsZero() const { return v_ == 0.0L; }
  ExtendedX87 Abs() const { return Native(std::fabs(v_)); }
  ExtendedX87 Floor() const { return Native(std::floor(v_)); }
  ExtendedX87 Trunc() const { return Native(std::trunc(v_)); }
  // Truncates toward zero; only for values already known to lie in the
  // int64 range.
  std::int64_t ToInt64() const { return static_cast<std::int64_t>(v_); }

  // 2 to the power n, exact.
  static ExtendedX87 Pow2(int n) { return Native(std::ldexp(1.0L, n)); }
  // The extended value nearest to 10 to the power n, exact up to 10^27.
  // Computed once by exact integer arithmetic; 0 <= n <= 4608.
  static ExtendedX87 Pow10(int n);

  // The 80-bit encoding, and the value of one (a canonical encoding).
  ExtendedBits Bits() const {
    ExtendedBits b;
    std::memcpy(&b.Significand, &v_, 8);
    std::memcpy(&b.SignExponent, reinterpret_cast<const char*>(&v_) + 8, 2);
    return b;
  }
  static ExtendedX87 FromBits(ExtendedBits b) {
    long double v = 0.0L;
    std::memcpy(&v, &b.Significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &b.SignExponent, 2);
    return Native(v);
  }

  // x87 control word: the arithmetic above is only right while the unit
  // rounds to nearest at full 64-bit precision.  Some runtimes start with
  // 53-bit precision; the entry points (program start-up, ConvertText and
  // the Max step box's ReadNumberOr0) call this to make sure, so the
  // per-coordinate routines need not.
  static void EnsurePrecision() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    const unsigned short want = static_cast<unsigned short>((cw & ~0x0F00u) | 0x0300u);
    if (cw != want) __asm__ volatile("fldcw %0" : : "m"(want));
  }

 private:
  static ExtendedX87 Native(long double v) {
    ExtendedX87 e;
    e.v_ = v;
    return e;
  }
  long double v_ = 0.0L;
};

}  // namespace kw
