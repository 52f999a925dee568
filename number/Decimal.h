// Exact decimal numbers, as G-code writes them: a whole number of units of
// 10^-Scale.  The general reader keeps every coordinate in this form, so
// positions, depths and the moves it composes are exact: "12.446" stays
// 12.446, sums of increments carry no rounding, and a value written back
// is the source's own.
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kw {

// A number beyond what the exact arithmetic holds (about 18 significant
// digits): the general reader refuses the line rather than round it.
class EDecimalRange : public std::runtime_error {
 public:
  EDecimalRange() : std::runtime_error("a number too long to follow exactly") {}
};

class Decimal {
 public:
  static constexpr int kMaxScale = 18;

  constexpr Decimal() = default;
  // units × 10^-scale, 0 <= scale <= kMaxScale, trailing zeros dropped.
  static Decimal FromUnits(std::int64_t units, int scale) {
    while (scale > 0 && units % 10 == 0) {
      units /= 10;
      --scale;
    }
    return Decimal(units, scale);
  }
  static constexpr Decimal Whole(std::int64_t units) { return Decimal(units, 0); }

  std::int64_t Units() const { return units_; }
  int Scale() const { return scale_; }
  bool IsZero() const { return units_ == 0; }
  bool IsNegative() const { return units_ < 0; }

  friend bool operator==(Decimal a, Decimal b) = default;  // the form is canonical
  // At one scale the units compare as they are (the usual case: heights
  // of one program); else both are brought to the finer one.
  friend std::strong_ordering operator<=>(Decimal a, Decimal b) {
    if (a.scale_ == b.scale_) return a.units_ <=> b.units_;
    return CompareAligned(a, b);
  }

  // Exact; throw EDecimalRange when the result does not fit.
  friend Decimal operator+(Decimal a, Decimal b);
  friend Decimal operator-(Decimal a, Decimal b);
  Decimal operator-() const;
  // Exact product with an integer (for unit conversion: 25.4 = 254 × 10^-1).
  Decimal Times(std::int64_t k, int scale = 0) const;

  // "0", "-0.5", "12.446", "3": no exponent, no trailing zeros, no "+".
  std::string Text() const;
  void AppendText(std::string& out) const;
  // The double the program's number syntax reads from Text().
  double ToDouble() const;

 private:
  constexpr Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}
  static std::strong_ordering CompareAligned(Decimal a, Decimal b);
  std::int64_t units_ = 0;
  int scale_ = 0;
};

// Builds a Decimal digit by digit, as a reader meets them; fails (returns
// false) once the number has more significant digits than it can hold.
class DecimalBuilder {
 public:
  bool Digit(int d, bool afterPoint);
  void Negate() { negative_ = true; }
  Decimal Value() const;

 private:
  std::uint64_t units_ = 0;
  int scale_ = 0;
  int pendingZeros_ = 0;  // fraction zeros not yet multiplied in
  bool negative_ = false;
};

// The shortest decimal text that reads back as `value` (what a user typed
// into the Max step box, say "0.1" for the double nearest 0.1), as a
// Decimal; only for finite values whose shortest form fits one.
Decimal ShortestDecimal(double value);

}  // namespace kw
