// The number syntax written out a second time, plainly, as the fuzz
// targets' reference: whether a text is a number, and its parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw::fuzz {

struct NumberParts {
  bool IsNumber = false;
  bool Negative = false;
  std::string Digits;         // every mantissa digit, in order, leading zeros dropped
  std::int64_t Power = 0;     // exponent minus the digits after the point
};

inline NumberParts SplitNumber(std::string_view s) {
  NumberParts n;
  std::size_t i = 0;
  auto digit = [&](std::size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.Negative = s[i++] == '-';
  bool mantissa = false;
  std::int64_t fraction = 0;
  for (; digit(i); ++i) {
    mantissa = true;
    if (!(n.Digits.empty() && s[i] == '0')) n.Digits += s[i];
  }
  if (i < s.size() && s[i] == '.') {
    mantissa = true;
    for (++i; digit(i); ++i) {
      ++fraction;
      if (!(n.Digits.empty() && s[i] == '0')) n.Digits += s[i];
    }
  }
  if (!mantissa) return n;
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    for (; digit(i); ++i) {
      if (exponent >= 500) return n;  // a digit after the exponent reached 500
      exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size()) return n;
  n.IsNumber = true;
  n.Power = exponent - fraction;
  return n;
}

}  // namespace kw::fuzz
