// FormatCoord against the number-text grammar, reading its text back, and
// ReplaceZ against what it must keep of the line.
//
// Input: a first byte; when even, the next 8 bytes are the double's bits,
// when odd, the text up to the first LF is read by strtod.  The rest of the
// input is the line for ReplaceZ.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "convert/line/CoordText.h"
#include "number/Errors.h"
#include "number/NumberSyntax.h"
#include "number/Text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Number text: "0"; or an optional "-" and either the fixed form (integer
// part without leading zeros, up to three fraction digits not ending in 0,
// at most five significant digits, below 100000) or the exponent form
// (d[.dddd]E0XX with an exponent 005 to 015, no trailing zero).
bool IsNumberText(const std::string& t) {
  if (t == "0") return true;
  std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
  const std::string body = t.substr(i);
  if (body.empty()) return false;
  const std::size_t e = body.find('E');
  if (e != std::string::npos) {
    const std::string mant = body.substr(0, e), ex = body.substr(e + 1);
    if (ex.size() != 3 || !IsDigit(ex[0]) || !IsDigit(ex[1]) || !IsDigit(ex[2])) return false;
    const int x = std::atoi(ex.c_str());
    if (x < 5 || x > 15) return false;
    if (mant.empty() || mant[0] < '1' || mant[0] > '9') return false;
    if (mant.size() == 1) return true;
    if (mant[1] != '.' || mant.size() < 3 || mant.size() > 6) return false;
    for (std::size_t k = 2; k < mant.size(); ++k)
      if (!IsDigit(mant[k])) return false;
    return mant.back() != '0';
  }
  const std::size_t dot = body.find('.');
  const std::string whole = body.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : body.substr(dot + 1);
  if (whole.empty() || whole.size() > 5) return false;
  if (whole.size() > 1 && whole[0] == '0') return false;
  for (char c : whole)
    if (!IsDigit(c)) return false;
  if (dot != std::string::npos) {
    if (frac.empty() || frac.size() > 3 || frac.back() == '0') return false;
    for (char c : frac)
      if (!IsDigit(c)) return false;
  }
  std::string digits = whole == "0" ? "" : whole;
  digits += frac;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;  // a zero written otherwise than "0"
  return digits.size() - first <= 5;
}

// The largest magnitude with a thousandths count: 9223372036854774.
constexpr double kLargest = 9223372036854774.0;

void CheckFormat(double x) {
  std::string t;
  try {
    t = kw::FormatCoord(x);
  } catch (const kw::EInvalidOp&) {
    FUZZ_CHECK(!std::isfinite(x) || std::fabs(x) > kLargest);
    return;
  }
  FUZZ_CHECK(std::isfinite(x) && std::fabs(x) <= kLargest);
  FUZZ_CHECK(IsNumberText(t));
  const std::optional<kw::Extended> back = kw::ReadNumber(t);
  FUZZ_CHECK(back);
  const double v = back->ToDouble();
  FUZZ_CHECK((t[0] == '-') == (x < 0 && v != 0));
  // Half a thousandth, then half a unit of the fifth significant digit.
  double bound = 0.0005;
  if (v != 0) bound += 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 4);
  FUZZ_CHECK(std::fabs(v - x) <= bound * (1 + 1e-9) + std::fabs(x) * 1e-15);
  // Number text is a fixed point: written again, it comes out the same.
  if (std::fabs(v) <= kLargest) FUZZ_CHECK(kw::FormatCoord(v) == t);
}

void CheckReplaceZ(const std::string& line, double z) {
  std::string s;
  kw::AppendUpperCase(s, kw::Trim(line));
  const std::size_t p = s.find('Z');
  std::string t, result;
  bool formatFailed = false, replaceFailed = false;
  try {
    t = kw::FormatCoord(z);
  } catch (const kw::EInvalidOp&) {
    formatFailed = true;
  }
  try {
    result = kw::ReplaceZ(line, z);
  } catch (const kw::EInvalidOp&) {
    replaceFailed = true;
  }
  FUZZ_CHECK(formatFailed == replaceFailed);
  if (formatFailed || p == std::string::npos) return;
  // Up to its first "Z", the trimmed, upper-cased line; then the new value;
  // then, from the first space after that "Z", the rest of that line.
  const std::size_t q = s.find(' ', p);
  FUZZ_CHECK(result.compare(0, p + 1, s, 0, p + 1) == 0);
  FUZZ_CHECK(result.compare(p + 1, t.size(), t) == 0);
  FUZZ_CHECK(result.substr(p + 1 + t.size()) == (q == std::string::npos ? "" : s.substr(q)));
  // The run rewrites plunge lines through the split; it must agree.
  const kw::ZWordSplit split = kw::SplitAtZWord(line);
  FUZZ_CHECK(split.Head + t + split.Tail == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  double x;
  std::size_t rest;
  if (data[0] % 2 == 0) {
    if (size < 9) return 0;
    std::memcpy(&x, data + 1, sizeof x);
    rest = 9;
  } else {
    const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(data + 1, '\n', size - 1));
    rest = end ? static_cast<std::size_t>(end - data) + 1 : size;
    const std::string text(reinterpret_cast<const char*>(data + 1), rest - 1 - (end ? 1 : 0));
    x = std::strtod(text.c_str(), nullptr);
  }
  CheckFormat(x);
  CheckReplaceZ(std::string(reinterpret_cast<const char*>(data + rest), size - rest), x);
  return 0;
}
