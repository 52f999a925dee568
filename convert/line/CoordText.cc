#include "convert/line/CoordText.h"

#include <cmath>
#include <cstdint>

#include "number/Errors.h"
#include "number/Extended.h"
#include "number/Text.h"

namespace kw {
namespace {

__extension__ typedef unsigned __int128 u128;

u128 Pow10(int n) {
  u128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The five significant digits of a (finite, 0.001 <= a < 2^53 * 1000),
// rounded on the exact value of the double: a remainder of half a unit of
// the fifth digit or more rounds up.  Returns the digits as 10000..99999
// and sets `e` so that a is about 0.ddddd * 10^e.
std::uint32_t FiveDigits(double a, int& e) {
  int e2;
  const double f = std::frexp(a, &e2);
  const std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  const int b = e2 - 53;  // a == m * 2^b exactly
  e = static_cast<int>(std::floor(std::log10(a))) + 1;
  for (;;) {
    // a / 10^(e-5) == num / den
    u128 num = m, den = 1;
    if (b >= 0) num <<= b; else den <<= -b;
    if (e <= 5) num *= Pow10(5 - e); else den *= Pow10(e - 5);
    std::uint64_t q = static_cast<std::uint64_t>(num / den);
    if (q >= 100000) { ++e; continue; }
    if (q < 10000) { --e; continue; }
    const u128 r = num % den;
    if (r >= den - r) ++q;  // 2r >= den, without overflow
    if (q == 100000) { q = 10000; ++e; }
    return static_cast<std::uint32_t>(q);
  }
}

std::string NumberText(double c) {
  if (c == 0) return "0";
  int e;
  const std::uint32_t q = FiveDigits(std::fabs(c), e);
  char digits[5];
  std::uint32_t v = q;
  for (int i = 4; i >= 0; --i) { digits[i] = static_cast<char>('0' + v % 10); v /= 10; }
  int n = 5;
  while (digits[n - 1] == '0') --n;

  std::string out;
  if (c < 0) out += '-';
  if (e > 5) {
    out += digits[0];
    if (n > 1) { out += '.'; out.append(digits + 1, n - 1); }
    const int x = e - 1;  // 5 .. 15
    out += 'E';
    out += static_cast<char>('0' + x / 100);
    out += static_cast<char>('0' + x / 10 % 10);
    out += static_cast<char>('0' + x % 10);
  } else if (e >= 1) {
    for (int i = 0; i < e; ++i) out += i < n ? digits[i] : '0';
    if (n > e) { out += '.'; out.append(digits + e, n - e); }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-e), '0');
    out.append(digits, n);
  }
  return out;
}

// |x| rounded to thousandths, half away from zero.
std::int64_t Thousandths(double x) {
  if (!std::isfinite(x)) throw EInvalidOp();
  // |x| * 1000 is exact in extended; the sum and the floor decide the
  // thousandths count on the stored value of x.
  const Extended t = Extended(x).Abs() * Extended(1000) + Extended(0.5);
  if (t >= Extended::Pow2(63)) throw EInvalidOp();
  return t.Floor().ToInt64();
}

double FromThousandths(std::int64_t k) { return (Extended(k) / Extended(1000)).ToDouble(); }

}  // namespace

std::string FormatCoord(double x) {
  double c = FromThousandths(Thousandths(x));
  if (x < 0) c = -c;
  return NumberText(c);
}

std::int64_t WrittenThousandths(double x) {
  std::int64_t w = Thousandths(x);
  if (w >= 100000) {  // 100 and more: five significant digits are coarser
    int e;
    w = FiveDigits(FromThousandths(w), e);  // w × 10^(e-5) is the value written
    if (e > 15) throw EInvalidOp();
    for (int i = 0; i < e - 2; ++i) w *= 10;
  }
  return x < 0 ? -w : w;
}

ZWordSplit SplitAtZWord(std::string_view line) {
  const std::string_view s = Trim(line);
  ZWordSplit split;
  std::size_t p = 0;
  while (p < s.size() && s[p] != 'Z' && s[p] != 'z') ++p;
  AppendUpperCase(split.Head, s.substr(0, p));
  split.Head += 'Z';
  if (p < s.size()) {
    const std::size_t q = s.find(' ', p);
    if (q != std::string_view::npos) AppendUpperCase(split.Tail, s.substr(q));
  }
  return split;
}

std::string ReplaceZ(std::string_view line, double z) {
  const std::string t = FormatCoord(z);
  ZWordSplit split = SplitAtZWord(line);
  split.Head += t;
  split.Head += split.Tail;
  return std::move(split.Head);
}

}  // namespace kw
