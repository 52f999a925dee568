// Number text in: the one syntax by which the program reads a number, for
// coordinates in G-code lines and for the Max step box.
//
// A number is: spaces, an optional sign, digits, optionally "." and digits
// (at least one digit or the "." in all), optionally an exponent ("E" or
// "e", an optional sign, digits, possibly none), spaces.  Nothing else: no
// ",", no tabs, no hexadecimal, no words.  The decimal point is always ".".
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "number/Errors.h"
#include "number/Extended.h"

namespace kw {

// The value of `text` in extended precision, or nothing when the text is not
// a number (including a value beyond the extended range).
std::optional<Extended> ReadNumber(std::string_view text);

// Stores an extended value as a double, rounding to nearest.  Throws
// EOverflow when the rounded magnitude exceeds the largest finite double.
// Inline: it runs for every coordinate read.
inline double StoreDouble(Extended value) {
  const double d = value.ToDouble();
  if (std::isinf(d)) throw EOverflow();
  return d;
}

// StoreDouble(*ReadNumber(text)) for a plain decimal: an optional sign, 1 to
// 18 digits and at most one point, nothing else (the coordinates the line
// rules keep as text).  Quick for the common case; any other text is read
// the full way.
double ReadPlainDecimal(std::string_view text);

// A plain decimal (as ReadPlainDecimal takes it) as a whole number of
// units of 10^-scale, exactly: true where it has at most `wholeDigits`
// digits before its point and at most `scale` after it, with
// wholeDigits + scale <= 18.  Inline: the quick arc check reads the
// numbers ReadPlainMove has not given it so.
inline bool ReadPlainUnits(std::string_view text, int wholeDigits, int scale, std::int64_t& units) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const first = p;
  std::uint64_t u = 0;  // wraps only past 19 digits, which are refused
  unsigned d;
  while (p < end && (d = static_cast<unsigned char>(*p - '0')) <= 9) {
    u = u * 10 + d;
    ++p;
  }
  const std::ptrdiff_t whole = p - first;
  std::ptrdiff_t places = 0;
  if (p < end && *p == '.') {
    const char* const point = ++p;
    while (p < end && (d = static_cast<unsigned char>(*p - '0')) <= 9) {
      u = u * 10 + d;
      ++p;
    }
    places = p - point;
  }
  if (p != end || whole + places == 0 || whole + places > 18 || whole > wholeDigits ||
      places > scale)
    return false;
  for (; places < scale; ++places) u *= 10;  // below 10^(wholeDigits + scale)
  const auto v = static_cast<std::int64_t>(u);
  units = negative ? -v : v;
  return true;
}

// The Max step box's reading: the trimmed text's value, 0 for a text that is
// not a number, and an infinity of the right sign for one too large for a
// double (which is then refused like any other value out of range).
double ReadNumberOr0(std::string_view text);

}  // namespace kw
