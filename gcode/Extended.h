// The one place that knows how extended-precision arithmetic is done.
//
// Reading numbers, rounding coordinates to thousandths and working out pass
// depths are all done in the x87 80-bit extended format (64-bit significand,
// round to nearest, ties to even) and only then stored as doubles.  The
// results are specified down to the last bit, so the arithmetic must be
// exactly that format.  On GCC and Clang for x86-64 (Linux and MinGW-w64),
// `long double` is that format; a port to another compiler or processor
// replaces this header and nothing else.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "Kestrow needs the x87 80-bit extended format as long double: "
              "build it with GCC or Clang for x86-64 (Linux or MinGW-w64)");

namespace kw {

class Extended {
 public:
  constexpr Extended() = default;
  constexpr Extended(double v) : v_(v) {}  // exact widening
  constexpr Extended(int v) : v_(v) {}
  constexpr Extended(std::int64_t v) : v_(static_cast<long double>(v)) {}  // exact
  constexpr Extended(std::uint64_t v) : v_(static_cast<long double>(v)) {}  // exact

  // Rounds to the nearest double, ties to even.  Magnitudes beyond the
  // largest double come out infinite; the caller decides what that means.
  double ToDouble() const { return static_cast<double>(v_); }

  friend Extended operator+(Extended a, Extended b) { return Native(a.v_ + b.v_); }
  friend Extended operator-(Extended a, Extended b) { return Native(a.v_ - b.v_); }
  friend Extended operator*(Extended a, Extended b) { return Native(a.v_ * b.v_); }
  friend Extended operator/(Extended a, Extended b) { return Native(a.v_ / b.v_); }
  Extended operator-() const { return Native(-v_); }

  friend bool operator==(Extended a, Extended b) { return a.v_ == b.v_; }
  friend bool operator<(Extended a, Extended b) { return a.v_ < b.v_; }
  friend bool operator<=(Extended a, Extended b) { return a.v_ <= b.v_; }
  friend bool operator>(Extended a, Extended b) { return a.v_ > b.v_; }
  friend bool operator>=(Extended a, Extended b) { return a.v_ >= b.v_; }

  bool IsFinite() const { return std::isfinite(v_); }
  bool IsZero() const { return v_ == 0.0L; }
  Extended Abs() const { return Native(std::fabs(v_)); }
  Extended Floor() const { return Native(std::floor(v_)); }
  Extended Trunc() const { return Native(std::trunc(v_)); }
  // Truncates toward zero; only for values already known to lie in the
  // int64 range.
  std::int64_t ToInt64() const { return static_cast<std::int64_t>(v_); }

  // 2 to the power n, exact.
  static Extended Pow2(int n) { return Native(std::ldexp(1.0L, n)); }
  // The extended value nearest to 10 to the power n, exact up to 10^27.
  // Computed once by exact integer arithmetic; 0 <= n <= 4608.
  static Extended Pow10(int n);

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
  static Extended Native(long double v) {
    Extended e;
    e.v_ = v;
    return e;
  }
  long double v_ = 0.0L;
};

}  // namespace kw
