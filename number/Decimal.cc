/*
 * Does decimal arithmetic on 64-bit units by widening to 128 bits, bringing both operands to one
 * scale, and narrowing again in Normal, which throws when the result does not fit. Text is written
 * from the units directly. DecimalBuilder goes the other way, from digits to units, and
 * ShortestDecimal feeds it the digits that printf gives for a double.
 */
#include "number/Decimal.h"

#include <cstdio>
#include <cstdlib>

#include "number/NumberSyntax.h"

namespace kw {
namespace {

__extension__ typedef __int128 i128;

// Indexed by a difference of scales, so it must reach 10^kMaxScale.
constexpr std::int64_t kPow10[19] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000};

// Drops trailing zeros and checks the range; the one way every result is made.
Decimal Normal(i128 units, int scale) {
  // Zeros go before the scale is judged: 10^-18 times 10 × 10^-1 arrives as 10 at scale 19 and
  // fits as 1 at scale 18, while 10^-18 times 25.4 arrives as 254 at scale 19 and throws.
  while (scale > 0 && units % 10 == 0) {
    units /= 10;
    --scale;
  }
  while (scale > Decimal::kMaxScale) {  // only from products; never rounds silently
    if (units % 10 != 0) throw EDecimalRange();
    units /= 10;
    --scale;
  }
  // The lowest int64 is refused as well, so the negative of a result made here also fits.
  if (units > INT64_MAX || units < -INT64_MAX) throw EDecimalRange();
  return Decimal::FromUnits(static_cast<std::int64_t>(units), scale);
}

// a and b as whole numbers of the finer of their two units.
struct Aligned {
  i128 a, b;
  int scale;
};
Aligned Align(Decimal a, Decimal b) {
  const int s = a.Scale() > b.Scale() ? a.Scale() : b.Scale();
  // 0.5 and 0.25 become 50 and 25 at scale 2. The largest product, about 9.2 × 10^36, leaves room
  // in 128 bits for the sum or difference of two.
  return {i128{a.Units()} * kPow10[s - a.Scale()], i128{b.Units()} * kPow10[s - b.Scale()], s};
}

}  // namespace

std::strong_ordering Decimal::CompareAligned(Decimal a, Decimal b) {
  const Aligned x = Align(a, b);
  return x.a < x.b ? std::strong_ordering::less
                   : x.a > x.b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

Decimal operator+(Decimal a, Decimal b) {
  const Aligned x = Align(a, b);
  return Normal(x.a + x.b, x.scale);
}

Decimal operator-(Decimal a, Decimal b) {
  const Aligned x = Align(a, b);
  return Normal(x.a - x.b, x.scale);
}

Decimal Decimal::operator-() const { return Decimal(-units_, scale_); }

Decimal Decimal::Times(std::int64_t k, int scale) const {
  return Normal(i128{units_} * k, scale_ + scale);
}

void Decimal::AppendText(std::string& out) const {
  char text[24];  // sign, 19 digits, point
  char* p = text + sizeof text;
  // Negated as unsigned, because the lowest int64 has no positive counterpart.
  std::uint64_t u = units_ < 0 ? 0 - static_cast<std::uint64_t>(units_)
                               : static_cast<std::uint64_t>(units_);
  int digits = 0;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
    // Digits are written from the last to the first, so the point goes in once scale_ of them are
    // out. For 7 at scale 5 the loop runs on past u = 0 to give ".00007", and the 0 in front
    // follows below.
    if (++digits == scale_) *--p = '.';
  } while (u != 0 || digits < scale_);
  if (*p == '.') *--p = '0';  // at least one digit before the point
  if (units_ < 0) *--p = '-';
  out.append(p, static_cast<std::size_t>(text + sizeof text - p));
}

std::string Decimal::Text() const {
  std::string s;
  AppendText(s);
  return s;
}

double Decimal::ToDouble() const {
  // Up to four decimals and 2^53 units the number syntax gives the
  // correctly rounded value, which one IEEE division gives too.
  static constexpr double kPow10[5] = {1, 10, 100, 1000, 10000};
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  // Inside these limits both operands are exact doubles, as in 12446 / 1000, so the division
  // rounds only once.
  if (scale_ <= 4 && units_ < kExact && units_ > -kExact)
    return static_cast<double>(units_) / kPow10[scale_];
  const std::string text = Text();
  return StoreDouble(*ReadNumber(text));
}

bool DecimalBuilder::Digit(int d, bool afterPoint) {
  if (d == 0 && afterPoint) {
    ++pendingZeros_;  // counts only if a non-zero digit follows
    return true;
  }
  // For "1.05" the zero is pending when 5 arrives: scale_ becomes 2 and units_ goes 1, 10, 105. A
  // false return can leave scale_ or units_ partly advanced, so the builder must not be used after
  // it.
  if (afterPoint) {
    scale_ += pendingZeros_ + 1;
    if (scale_ > Decimal::kMaxScale) return false;
  }
  for (int i = afterPoint ? pendingZeros_ + 1 : 1; i > 0; --i) {
    const int digit = i == 1 ? d : 0;
    // Tests before multiplying that units_ * 10 + digit stays within INT64_MAX, so Value can cast
    // and negate it.
    if (units_ > (static_cast<std::uint64_t>(INT64_MAX) - static_cast<unsigned>(digit)) / 10)
      return false;
    units_ = units_ * 10 + static_cast<unsigned>(digit);
  }
  pendingZeros_ = 0;
  return true;
}

Decimal DecimalBuilder::Value() const {
  const auto u = static_cast<std::int64_t>(units_);
  return Decimal::FromUnits(negative_ ? -u : u, scale_);
}

Decimal ShortestDecimal(double value) {
  char text[40];
  // Seventeen significant digits identify any finite double, so the last try reads back; 0.1
  // already stops at the first, "1e-01".
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  // text is now d.ddddde±x: rebuild it as a Decimal.
  DecimalBuilder b;
  const char* p = text;
  if (*p == '-') {
    b.Negate();
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(p + 1);
  // value = 0.d1d2... × 10^(exponent + 1)
  const int pointAt = exponent + 1;  // digits before the point
  // Digits run out before the point for whole numbers with trailing zeros: 120 prints as 1.2e+02,
  // pointAt is 3, and a 0 is supplied after 1 and 2.
  for (int i = 0; i < pointAt; ++i) {
    const int d = i < static_cast<int>(digits.size()) ? digits[i] - '0' : 0;
    if (!b.Digit(d, false)) throw EDecimalRange();
  }
  // A negative pointAt supplies the zeros after the point: 1e-5 has pointAt -4, so four zeros
  // precede the 1. Otherwise the digits already used before the point are skipped.
  for (int i = pointAt < 0 ? pointAt : 0; i < static_cast<int>(digits.size()); ++i) {
    if (i < pointAt) continue;
    const int d = i < 0 ? 0 : digits[i] - '0';
    if (!b.Digit(d, true)) throw EDecimalRange();
  }
  return b.Value();
}

}  // namespace kw
