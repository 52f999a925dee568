#include "gcode/MoveCmd.h"

#include <optional>

#include "gcode/NumberSyntax.h"
#include "gcode/Text.h"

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
std::string_view ValueText(std::string_view s, std::size_t letterAt) {
  std::string_view v = Trim(s.substr(letterAt + 1));
  const std::size_t space = v.find(' ');
  if (space != std::string_view::npos) v = Trim(v.substr(0, space));
  return v;
}

}  // namespace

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
  const std::optional<Extended> v = ReadNumber(text_);
  value_ = StoreDouble(*v);
  text_ = {};
}

void ParseMoveCmd(std::string_view Line, TMoveCmd& Cmd, bool deferXY) {
  Cmd.HasX = Cmd.HasY = Cmd.HasZ = false;
  const std::string_view s = Trim(Line);
  if (s.find(' ') != 3) return;
  const std::string_view word = Trim(s.substr(0, 3));
  if (word.size() != 3 || UpCase(word[0]) != 'G' || word[1] != '0' || word[2] < '0' ||
      word[2] > '3')
    return;
  Cmd.Command.assign({'G', '0', word[2]});

  Coord* fields[2] = {&Cmd.X, &Cmd.Y};
  bool read[3] = {false, false, false};
  std::size_t letterAt[3];
  FindLetters(s, letterAt);
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = letterAt[k];
    if (at == std::string_view::npos) continue;
    const std::string_view text = ValueText(s, at);
    if (deferXY && k < 2 && IsPlainDecimal(text)) {
      *fields[k] = Coord::Deferred(text);
      read[k] = true;
      continue;
    }
    const std::optional<Extended> v = ReadNumber(text);
    if (!v) return;
    if (k < 2)
      *fields[k] = StoreDouble(*v);
    else
      Cmd.Z = StoreDouble(*v);
    read[k] = true;
  }
  Cmd.HasX = read[0];
  Cmd.HasY = read[1];
  Cmd.HasZ = read[2];
}

}  // namespace kw
