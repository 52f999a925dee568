/*
 * Feeds hand-written lines of canonical calls to PlainMoves and compares the G-code and the
 * Problem text with exact strings, so spacing, order and line ends count. One table checks single
 * moves through the helper Plain, which puts a plane before the move and cuts off the header. Two
 * longer programs check what is carried from call to call, and how a move that cannot be said
 * plainly is reported.
 */
#include "tests/linuxcnc/Canon.h"

#include <gtest/gtest.h>

#include <string>

namespace kw::linuxcnc {
namespace {

// One move after a plane, as rs274 prints them (its numbers in full).
std::string Plain(const std::string& plane, const std::string& move) {
  const PlainProgram p = PlainMoves("    7 N..... SELECT_PLANE(CANON_PLANE_" + plane + ")\n" +
                                    "    8 N..... " + move + "\n");
  EXPECT_EQ(p.Problem, "");
  // The input names no units, yet the header must hold G21. The 4 skips "G21" and its line end,
  // leaving just the move.
  return p.GCode.substr(p.GCode.find("G21\n") + 4);
}

TEST(LinuxCncCanon, EachMoveBecomesOnePlainLine) {
  // In the XZ row the end (-1, 10) is Z-1 X10, the centre (-1, 5) is K-1 I5, and the rotation 1
  // gives G3 with no P. A rotation of -2 gives G2 and P2, and a negative zero is written as 0.
  const struct {
    const char* plane;
    const char* move;
    const char* plain;
  } cases[] = {
      {"XY", "STRAIGHT_TRAVERSE(5.000000000000, -0.000000000000, 3.250000000000, 0.0, 0.0, 0.0)",
       "G0 X5 Y0 Z3.25\n"},
      {"XY", "STRAIGHT_FEED(0.508930000000, 1.000000000000, -0.018250000000, 0.0, 0.0, 0.0)",
       "G1 X0.50893 Y1 Z-0.01825\n"},
      // First and second axes X Y, then Z; the sign of the rotation is the
      // direction, its size the turns.
      {"XY", "ARC_FEED(10.0000, 0.0000, 5.0000, 0.0000, -1, -1.0000, 0.0000, 0.0000, 0.0000)",
       "G17 G2 X10 Y0 Z-1 I5 J0\n"},
      {"XY", "ARC_FEED(0.0000, 0.0000, 1.0000, 0.0000, -2, -1.0000, 0.0000, 0.0000, 0.0000)",
       "G17 G2 X0 Y0 Z-1 I1 J0 P2\n"},
      // Z X in XZ, the end along Y.
      {"XZ", "ARC_FEED(-1.0000, 10.0000, -1.0000, 5.0000, 1, 2.0000, 0.0000, 0.0000, 0.0000)",
       "G18 G3 X10 Y2 Z-1 I5 K-1\n"},
      // Y Z in YZ, the end along X.
      {"YZ", "ARC_FEED(10.0000, -1.0000, 5.0000, -1.0000, -1, 3.0000, 0.0000, 0.0000, 0.0000)",
       "G19 G2 X3 Y10 Z-1 J5 K-1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    EXPECT_EQ(Plain(c.plane, c.move), c.plain);
  }
}

TEST(LinuxCncCanon, TheUnitsAndTheMachineStandAsAtEachMove) {
  // The quoted ARC_FEED must not be read as a move, and an eight-digit N number leaves no blank
  // before the function name.
  const PlainProgram p = PlainMoves(
      "    1 N..... USE_LENGTH_UNITS(CANON_UNITS_MM)\n"
      "    2 N..... SET_G5X_OFFSET(1, 0.0000, 0.0000, -127.0000, 0.0000, 0.0000, 0.0000)\n"
      "    6 N..... COMMENT(\"a (comment), with: ARC_FEED(1, 2)\")\n"
      "    7 N10    USE_LENGTH_UNITS(CANON_UNITS_INCHES)\n"
      "    8 N12345678STRAIGHT_TRAVERSE(1.0000, 2.0000, 0.5000, 0.0000, 0.0000, 0.0000)\n"
      "    9 N..... SET_SPINDLE_SPEED(0, 12000.0000)\n"
      "   10 N..... START_SPINDLE_CLOCKWISE(0)\n"
      "   11 N..... MIST_ON()\n"
      "   12 N..... FLOOD_ON()\n"
      "   13 N..... SET_FEED_RATE(10.0000)\n"
      "   14 N..... STRAIGHT_FEED(1.0000, 2.0000, -0.1000, 0.0000, 0.0000, 0.0000)\n"
      "   15 N..... MIST_OFF()\n"
      "   16 N..... CHANGE_TOOL(1)\n"
      "   17 N..... STRAIGHT_FEED(2.0000, 2.0000, -0.1000, 0.0000, 0.0000, 0.0000)\n"
      "   18 N..... MIST_OFF()\n"
      "   19 N..... FLOOD_OFF()\n"
      "   20 N..... STOP_SPINDLE_TURNING(0)\n"
      "   21 N..... STRAIGHT_TRAVERSE(2.0000, 2.0000, 0.5000, 0.0000, 0.0000, 0.0000)\n"
      "   22 N..... PROGRAM_END()\n");
  EXPECT_EQ(p.Problem, "");
  // Millimetres are replaced before the first move, so just G20 appears. M9 stops mist and flood
  // together, so mist off with flood still on becomes M9 and then M8.
  EXPECT_EQ(p.GCode,
            "G90 G90.1\nG20\nG0 X1 Y2 Z0.5\nM3\nS12000\nM7\nM8\nG1 X1 Y2 Z-0.1\n"
            "M9\nM8\nG1 X2 Y2 Z-0.1\nM5\nM9\nG0 X2 Y2 Z0.5\n");
}

TEST(LinuxCncCanon, AMovePlainMovesCannotSayIsNamedWithItsLine) {
  const PlainProgram p = PlainMoves(
      "    8 N..... STRAIGHT_TRAVERSE(1.0000, 2.0000, 0.5000, 0.0000, 0.0000, 0.0000)\n"
      "    9 N..... STRAIGHT_PROBE(1.0000, 2.0000, -9.0000, 0.0000, 0.0000, 0.0000, 0, 0)\n");
  // The 2 counts lines of the canonical text, while the 9 is the number rs274 printed.
  EXPECT_EQ(p.Problem,
            "canonical line 2: 9 N..... STRAIGHT_PROBE(1.0000, 2.0000, -9.0000, 0.0000, 0.0000, "
            "0.0000, 0, 0)");
}

}  // namespace
}  // namespace kw::linuxcnc
