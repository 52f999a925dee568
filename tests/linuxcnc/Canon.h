// LinuxCNC's interpreter, run in batch mode (rs274 -g), prints the
// canonical machining functions a program calls, one to a line:
//
//      9 N..... STRAIGHT_TRAVERSE(5.0000, 5.0000, 3.0000, 0.0000, 0.0000, 0.0000)
//     13 N..... ARC_FEED(-1.0000, 10.0000, -1.0000, 5.0000, -1, 0.0000, 0.0000, 0.0000, 0.0000)
//
// PlainMoves turns those moves back into the plainest G-code, for the
// material model to read as LinuxCNC read the program: one G0, G1, G2 or
// G3 a line, every axis absolute, arc centres absolute (G90.1), in the
// program's units, the numbers as LinuxCNC printed them (to twelve
// decimals, see FullDigits.cc) with their trailing zeros dropped; and the
// spindle (M3, M4, M5, S) and the coolant (M7, M8, M9) as they stand at
// each move.  ARC_FEED gives its ends and centre along the
// plane's first and second axes (X Y in XY, Z X in XZ, Y Z in YZ), the
// end along the third, and a rotation whose sign is the direction (above
// 0 counter-clockwise, G3) and whose size the number of turns (P).
//
// Everything else (feeds, dwells, tool changes with no length offset,
// comments) moves nothing the model weighs and is left out.
#pragma once

#include <string>
#include <string_view>

namespace kw::linuxcnc {

struct PlainProgram {
  std::string GCode;
  // A call that moves the tool in a way plain moves cannot say (a probe,
  // a spline, another plane), with its line; empty when there is none.
  std::string Problem;
};

PlainProgram PlainMoves(std::string_view canon);

}  // namespace kw::linuxcnc
