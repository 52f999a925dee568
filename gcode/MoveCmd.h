// The motion-line parser: which lines are moves, and their X, Y and Z.
//
// A motion line is one whose trimmed text starts with G00, G01, G02 or G03
// (any case) followed by a space as the 4th character.  Each of X, Y and Z
// is read after the first occurrence of its letter anywhere in the line, up
// to the next space; one unreadable value and the line carries none.
#pragma once

#include <string>
#include <string_view>

namespace kw {

struct TMoveCmd {
  std::string Command;  // "", "G00", "G01", "G02" or "G03"
  bool HasX = false;
  double X = 0;
  bool HasY = false;
  double Y = 0;
  bool HasZ = false;
  double Z = 0;
};

// Fills `Cmd` from `Line` (without its line end).  A value field is written
// only when its value was read; the flags are written together at the end.
// The one error that leaves it is EOverflow, for a coordinate too large for
// a double; the flags are then all false.
void ParseMoveCmd(std::string_view Line, TMoveCmd& Cmd);

}  // namespace kw
