#include "gcode/MoveCmd.h"

#include <optional>

#include "gcode/NumberSyntax.h"
#include "gcode/Text.h"

namespace kw {
namespace {

// The first occurrence of `upper` or its lower-case form: the same as
// searching the upper-cased line, without building it.
std::size_t FindLetter(std::string_view s, char upper) {
  const char lower = static_cast<char>(upper + 32);
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == upper || s[i] == lower) return i;
  return std::string_view::npos;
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

void ParseMoveCmd(std::string_view Line, TMoveCmd& Cmd) {
  Cmd.HasX = Cmd.HasY = Cmd.HasZ = false;
  const std::string_view s = Trim(Line);
  if (s.find(' ') != 3) return;
  const std::string_view word = Trim(s.substr(0, 3));
  if (word.size() != 3 || UpCase(word[0]) != 'G' || word[1] != '0' || word[2] < '0' ||
      word[2] > '3')
    return;
  Cmd.Command.assign({'G', '0', word[2]});

  const char letters[3] = {'X', 'Y', 'Z'};
  double* fields[3] = {&Cmd.X, &Cmd.Y, &Cmd.Z};
  bool read[3] = {false, false, false};
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = FindLetter(s, letters[k]);
    if (at == std::string_view::npos) continue;
    const std::optional<Extended> v = ReadNumber(ValueText(s, at));
    if (!v) return;
    *fields[k] = StoreDouble(*v);
    read[k] = true;
  }
  Cmd.HasX = read[0];
  Cmd.HasY = read[1];
  Cmd.HasZ = read[2];
}

}  // namespace kw
