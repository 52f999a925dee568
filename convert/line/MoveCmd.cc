#include "convert/line/MoveCmd.h"

#include <cstdint>
#include <optional>

#include "number/NumberSyntax.h"
#include "number/Text.h"

namespace kw {
namespace {

// Where X, Y and Z (either case) first occur in `s`, npos for a letter that
// does not: the same as searching the upper-cased line for each, in one
// pass without building it.
void FindLetters(std::string_view s, std::size_t (&at)[3]) {
  at[0] = at[1] = at[2] = std::string_view::npos;
  unsigned missing = 7;
  for (std::size_t i = 0; i < s.size() && missing; ++i) {
    const unsigned k = static_cast<unsigned char>(s[i] | 0x20) - 'x';
    if (k < 3 && (missing & (1u << k))) {
      at[k] = i;
      missing &= ~(1u << k);
    }
  }
}

// Upper-casing leaves digits, signs, "." and spaces alone and turns "e" into
// "E", which the number syntax takes either way, so the value text can be
// read from the line as it stands.
// The text after the letter, trimmed, up to the next space, trimmed; `s`
// is trimmed already.  By hand: a value is a few bytes, shorter than a
// library search is worth.
std::string_view ValueText(std::string_view s, std::size_t letterAt) {
  const std::size_t n = s.size();
  std::size_t b = letterAt + 1;
  while (b < n && IsBlank(s[b])) ++b;
  std::size_t e = b;
  while (e < n && s[e] != ' ') ++e;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// What each byte can be in a plain motion line.
enum : std::uint8_t { kOther, kSpace, kTab, kLineEnd, kDigit, kPoint, kSign, kLetter };
struct Kinds {
  std::uint8_t Of[256] = {};
  constexpr Kinds() {
    Of[int{' '}] = kSpace;
    Of[int{'\t'}] = kTab;
    Of[int{'\r'}] = Of[int{'\n'}] = kLineEnd;
    for (int c = '0'; c <= '9'; ++c) Of[c] = kDigit;
    Of[int{'.'}] = kPoint;
    Of[int{'+'}] = Of[int{'-'}] = kSign;
    const char letters[] = "XYZFSIJ";  // in the order of their PlainWord bits
    for (int i = 0; letters[i]; ++i) {
      Of[static_cast<unsigned char>(letters[i])] = static_cast<std::uint8_t>(kLetter + i);
      Of[static_cast<unsigned char>(letters[i] + 32)] = static_cast<std::uint8_t>(kLetter + i);
    }
  }
};
constexpr Kinds kKinds;

}  // namespace

bool ReadPlainMove(std::string_view text, std::size_t& length, TMoveCmd& Cmd, unsigned& words) {
  using Byte = unsigned char;
  const auto* const begin = reinterpret_cast<const Byte*>(text.data());
  const auto* const end = begin + text.size();
  const auto& kind = kKinds.Of;
  const Byte* p = begin;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (end - p < 5 || (p[0] | 0x20) != 'g' || p[1] != '0' || p[2] < '0' || p[2] > '3' ||
      p[3] != ' ')
    return false;
  const char motion = static_cast<char>(p[2]);
  p += 4;
  // By letter, in the order of their PlainWord bits (F and S unused).
  const Byte* valueAt[7] = {};
  const Byte* valueEnd[7] = {};
  std::int64_t millionths[7] = {};
  bool inMillionths[7] = {};
  unsigned seen = 0;
  for (;;) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    const std::uint8_t k = kind[*p];
    if (k < kLetter) {
      if (k == kLineEnd) break;
      if (k != kTab) return false;
      // Blanks after the last word, and nothing else before the line end.
      while (p < end && (*p == ' ' || *p == '\t')) ++p;
      if (p == end || kind[*p] == kLineEnd) break;
      return false;
    }
    const unsigned letter = k - kLetter;
    const unsigned bit = 1u << letter;
    if (seen & bit) return false;
    seen |= bit;
    const Byte* const at = ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && kind[*p] == kSign) ++p;
    const Byte* const first = p;
    // The digits as a whole number, for the value in millionths; it wraps
    // only past 19 digits, which are refused below.
    std::uint64_t units = 0;
    unsigned digit;
    while (p < end && (digit = static_cast<Byte>(*p - '0')) < 10) {
      units = units * 10 + digit;
      ++p;
    }
    const std::ptrdiff_t whole = p - first;
    std::ptrdiff_t places = 0;
    if (p < end && *p == '.') {
      const Byte* const fraction = ++p;
      while (p < end && (digit = static_cast<Byte>(*p - '0')) < 10) {
        units = units * 10 + digit;
        ++p;
      }
      if (p == fraction) return false;  // "X10.": ends in its point
      places = p - fraction;
    }
    // No digit, more digits than a plain decimal holds, or a number glued
    // to what follows (a second point among them).
    if (whole + places == 0 || whole + places > 18) return false;
    if (p < end && kind[*p] != kSpace && kind[*p] != kTab && kind[*p] != kLineEnd) return false;
    if (letter < 3 || letter > 4) {  // X, Y, Z, I, J
      valueAt[letter] = at;
      valueEnd[letter] = p;
      if (whole <= 6 && places <= 6) {  // below 10^12 millionths
        static constexpr std::int64_t kScale[7] = {1000000, 100000, 10000, 1000, 100, 10, 1};
        const auto u = static_cast<std::int64_t>(units) * kScale[places];
        millionths[letter] = negative ? -u : u;
        inMillionths[letter] = true;
      }
    }
  }
  if (seen == 0) return false;  // "G01 " alone
  length = static_cast<std::size_t>(p - begin);
  words = seen;
  if (Cmd.Command.size() == 3) {  // "G0n" already: its motion digit, in place
    Cmd.Command[0] = 'G';
    Cmd.Command[1] = '0';
    Cmd.Command[2] = motion;
  } else {
    Cmd.Command.assign({'G', '0', motion});
  }
  Coord* const fields[7] = {&Cmd.X, &Cmd.Y, &Cmd.Z, nullptr, nullptr, &Cmd.I, &Cmd.J};
  for (int k = 0; k < 7; ++k) {
    if (!valueAt[k]) continue;
    const std::string_view text(reinterpret_cast<const char*>(valueAt[k]),
                                static_cast<std::size_t>(valueEnd[k] - valueAt[k]));
    *fields[k] = inMillionths[k] ? Coord::Deferred(text, millionths[k]) : Coord::Deferred(text);
  }
  Cmd.HasX = (seen & kWordX) != 0;
  Cmd.HasY = (seen & kWordY) != 0;
  Cmd.HasZ = (seen & kWordZ) != 0;
  Cmd.Centre = true;
  Cmd.HasI = (seen & kWordI) != 0;
  Cmd.HasJ = (seen & kWordJ) != 0;
  return true;
}

bool IsPlainDecimal(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0, points = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  // At most 18 digits: the whole number stays below 10^18, exact in 64
  // bits, and its value within a double's range whatever the point.
  return digits != 0 && digits <= 18 && points <= 1;
}

void Coord::Convert() const {
  // The same reading as an undeferred one; a plain decimal never fails it.
  value_ = ReadPlainDecimal(text_);
  text_ = {};
}

void ParseMoveCmd(std::string_view Line, TMoveCmd& Cmd, bool defer) {
  Cmd.HasX = Cmd.HasY = Cmd.HasZ = false;
  Cmd.Centre = false;
  const std::string_view s = Trim(Line);
  // The first space the 4th byte and the three before it, trimmed, a
  // motion word: that is, those three bytes are the word itself.
  if (s.size() < 4 || s[3] != ' ' || UpCase(s[0]) != 'G' || s[1] != '0' || s[2] < '0' ||
      s[2] > '3')
    return;
  Cmd.Command.assign({'G', '0', s[2]});

  Coord* fields[3] = {&Cmd.X, &Cmd.Y, &Cmd.Z};
  bool read[3] = {false, false, false};
  std::size_t letterAt[3];
  FindLetters(s, letterAt);
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = letterAt[k];
    if (at == std::string_view::npos) continue;
    const std::string_view text = ValueText(s, at);
    if (defer && IsPlainDecimal(text)) {
      *fields[k] = Coord::Deferred(text);
      read[k] = true;
      continue;
    }
    const std::optional<Extended> v = ReadNumber(text);
    if (!v) return;
    *fields[k] = StoreDouble(*v);
    read[k] = true;
  }
  Cmd.HasX = read[0];
  Cmd.HasY = read[1];
  Cmd.HasZ = read[2];
}

}  // namespace kw
