#include "number/NumberSyntax.h"

#include <cmath>
#include <cstdint>

#include "number/Errors.h"
#include "number/Text.h"

namespace kw {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Once the whole number reaches this, ten times it plus a digit no longer
// fits 64 bits, and it is built on in extended precision with rounding.
constexpr std::uint64_t kExactLimit = (UINT64_MAX - 9) / 10;

// W times or divided by ten to the power |p|, in three factors with a
// rounding each: 10^(|p| mod 32), 10^(32 ((|p| div 32) mod 16)) and
// 10^(512 (|p| div 512)).
Extended Scale(Extended w, std::int64_t p) {
  if (p == 0 || w.IsZero()) return w;
  if (p <= -5120) return Extended(0);
  const std::int64_t a = p < 0 ? -p : p;
  // Here a < 5120: the exponent is at most 4999 and p <= -5120 is gone.
  const int powers[3] = {static_cast<int>(a % 32), static_cast<int>(32 * ((a / 32) % 16)),
                         static_cast<int>(512 * (a / 512))};
  // A factor of 10^0 is exactly 1 and changes nothing; skipping it saves
  // the divisions that dominate reading a coordinate such as 12.345.
  for (const int n : powers) {
    if (n == 0) continue;
    w = p > 0 ? w * Extended::Pow10(n) : w / Extended::Pow10(n);
  }
  return w;
}

}  // namespace

std::optional<Extended> ReadNumber(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  std::uint64_t exact = 0;  // the whole number while it fits exactly
  Extended big;             // the whole number once it no longer does
  bool isBig = false;
  std::int64_t fractionDigits = 0;
  bool anyMantissa = false;
  auto takeDigit = [&](char c) {
    const unsigned d = static_cast<unsigned>(c - '0');
    if (!isBig) {
      if (exact <= kExactLimit) {
        exact = exact * 10 + d;
        return true;
      }
      big = Extended(exact);
      isBig = true;
    }
    big = big * Extended(10) + Extended(static_cast<int>(d));
    return big.IsFinite();
  };

  for (; i < n && IsDigit(s[i]); ++i) {
    anyMantissa = true;
    if (!takeDigit(s[i])) return std::nullopt;
  }
  if (i < n && s[i] == '.') {
    anyMantissa = true;
    for (++i; i < n && IsDigit(s[i]); ++i) {
      ++fractionDigits;
      if (!takeDigit(s[i])) return std::nullopt;
    }
  }
  if (!anyMantissa) return std::nullopt;

  std::int64_t exponent = 0;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    for (; i < n && IsDigit(s[i]); ++i) {
      if (exponent >= 500) return std::nullopt;
      exponent = exponent * 10 + (s[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) return std::nullopt;

  Extended value = Scale(isBig ? big : Extended(exact), exponent - fractionDigits);
  if (!value.IsFinite()) return std::nullopt;
  if (negative) value = -value;
  return value;
}

double ReadPlainDecimal(std::string_view text) {
  // With u < 2^53 units of 10^-k, k <= 4, one IEEE division gives the
  // double of the full reading, which rounds u / 10^k to extended and that
  // to double.  Let the quotient lie in [2^e, 2^(e+1)), where e < 53 - k
  // (as 2^e 10^k <= u < 2^53).  A midpoint between two doubles there is
  // m 2^(e-53) with m odd; its distance to the quotient is
  // |u 2^(53-e) - m 10^k| 2^(e-53) / 10^k, and the whole number between
  // the bars is 2^k times an even number less an odd one, so at least 2^k:
  // the distance is at least 2^(e-53) / 5^k, more than the 2^(e-64) that
  // rounding to extended moves the quotient when 5^k < 2^11.  So that
  // rounding never reaches or crosses a midpoint, and rounding on to
  // double ends where rounding the quotient directly does.
  static constexpr double kPow10[5] = {1, 10, 100, 1000, 10000};
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const first = p;
  std::uint64_t units = 0;  // wraps only past 19 digits, which go the full way
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) units = units * 10 + (*p++ - '0');
  std::ptrdiff_t digits = p - first, fraction = 0;
  if (p < end && *p == '.') {
    const char* const point = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) units = units * 10 + (*p++ - '0');
    fraction = p - point;
    digits += fraction;
  }
  if (p == end && digits > 0 && digits <= 18 && fraction <= 4 &&
      units < (std::uint64_t{1} << 53)) {
    const double v = static_cast<double>(units) / kPow10[fraction];
    return negative ? -v : v;
  }
  return StoreDouble(*ReadNumber(text));
}

double ReadNumberOr0(std::string_view text) {
  Extended::EnsurePrecision();
  const std::optional<Extended> v = ReadNumber(Trim(text));
  return v ? v->ToDouble() : 0.0;
}

}  // namespace kw
