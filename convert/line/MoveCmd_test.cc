/*
 * Pins down what ParseMoveCmd reads from a motion line, and what it leaves in the record when it
 * reads nothing or fails. A table runs each line through both the eager and the deferred reading
 * and requires the same command, flags and bits from the two. The tests after it cover what the
 * table can't show: the sign of a zero, fields kept from an earlier use of the record, values too
 * large for a double, and very long lines.
 */
#include "convert/line/MoveCmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "number/Errors.h"

namespace kw {
namespace {

// An empty optional means the flag must be false; the table then makes no check of that field
// against an expected number.
struct Case {
  std::string line;
  std::string command;
  std::optional<double> x, y, z;
};

std::string Show(const std::optional<double>& v) { return v ? std::to_string(*v) : "no"; }

TEST(ParseMoveCmd, Table) {
  const std::nullopt_t no = std::nullopt;
  // A value runs to the next space, not to the next letter or tab: in "G01 X1Y2" the text for X is
  // "1Y2", which is no number, so the whole line carries no values. In "G01 X1\t Y2" the tab is
  // trimmed off the end of "1" and both are read.
  const Case cases[] = {
      {"G01 X10 Y20 Z-1.5", "G01", 10, 20, -1.5},
      {"g01 x1.5 y-2 z-0.5", "G01", 1.5, -2, -0.5},
      {"G01 Z-1.5", "G01", no, no, -1.5},
      {"G03 X-1.25 Y+.5 Z-.1", "G03", -1.25, 0.5, -0.1},
      {"G01 Y2 X1", "G01", 1, 2, no},
      {"G02 X10 Y0 I5 J0", "G02", 10, 0, no},
      {"G01 F300", "G01", no, no, no},
      {"G01 X 5", "G01", 5, no, no},
      {"G01  X1", "G01", 1, no, no},
      {"\t G01 X1", "G01", 1, no, no},
      {"G01 X1 X2", "G01", 1, no, no},
      {"G01 X1 Y2 Z-0.5 F300 (FINISHING PASS)", "G01", 1, 2, -0.5},
      {"G01 X1 (tool x)", "G01", 1, no, no},
      {"G01 X1\t Y2", "G01", 1, 2, no},
      {"G00 X1 Y2\r", "G00", 1, 2, no},
      {"G1 Z-1", "", no, no, no},
      {"G01", "", no, no, no},
      {"G00X1 Y2", "", no, no, no},
      {"N10 G01 X1", "", no, no, no},
      {"G04 P1", "", no, no, no},
      {"M03 S1000", "", no, no, no},
      {"G01\tX1", "", no, no, no},
      {"", "", no, no, no},
      {"G01 X1Y2", "G01", no, no, no},
      {"G01 X1\tY2", "G01", no, no, no},
      {"G01 XA Y2 Z-1", "G01", no, no, no},
      {"G00 Z5 (NEXT)", "G00", no, no, no},
      {"G00 (MOVE TO XY) X1 Y2", "G00", no, no, no},
      {"G01 X1 Y2 (TOOL Z)", "G01", no, no, no},
      {"G01 X1,5", "G01", no, no, no},
      {"G01 X1.5.2", "G01", no, no, no},
      {"G01 Z", "G01", no, no, no},
      {"G01 Z.", "G01", no, no, 0},
      {"G01 X1E2", "G01", 100, no, no},
      {"G01 X1E-400", "G01", 0, no, no},
      {"G01 X1E5000", "G01", no, no, no},
      {"g02 x1e1 y-2E-1", "G02", 10, -0.2, no},
      // Plain decimals, which a deferred X or Y keeps as text, and their
      // neighbours that are read at once.
      {"G01 X123456789012345678 Y1", "G01", 123456789012345678.0, 1, no},
      {"G01 X1234567890123456789 Y1", "G01", 1234567890123456789.0, 1, no},
      // Values whose digits the reading rounds: the deferred reading
      // below must give the same bits as the eager one.
      {"G01 X.123456789012345678 Y-1234567890.123456789 Z-0.7", "G01", 0.123456789012345678,
       -1234567890.123456789, -0.7},
      {"G01 X0.1 Y0.3 Z-0.7", "G01", 0.1, 0.3, -0.7},
      {"G01 X+.5 Y-0.", "G01", 0.5, -0.0, no},
      {"G01 X. Y1", "G01", 0, 1, no},
      {"G01 X1 Y-", "G01", no, no, no},
      {"G01 X1 Y+-1", "G01", no, no, no},
      {"G01 X1..5 Y1", "G01", no, no, no},
      {"G01 X1 Y1E", "G01", 1, 1, no},
      {"G01 X1 Y1e308", "G01", 1, 1e308, no},
      {"G01 X99999999999999999999999999 Y2", "G01", 1e26, 2, no},
  };
  for (const Case& c : cases) {
    TMoveCmd cmd;
    ParseMoveCmd(c.line, cmd);
    SCOPED_TRACE("line \"" + c.line + "\"");
    // Deferred, the same flags and the same bits, only read later.
    TMoveCmd deferred;
    // The deferred record keeps views into c.line, so the string must live until the values are
    // converted below.
    ParseMoveCmd(c.line, deferred, true);
    EXPECT_EQ(deferred.Command, cmd.Command);
    EXPECT_EQ(deferred.HasX, cmd.HasX);
    EXPECT_EQ(deferred.HasY, cmd.HasY);
    EXPECT_EQ(deferred.HasZ, cmd.HasZ);
    // Initialising the doubles is what converts the deferred texts. Fields that were never read
    // are 0 in both records, so they can be compared too.
    const double eager[3] = {cmd.X, cmd.Y, cmd.Z}, late[3] = {deferred.X, deferred.Y, deferred.Z};
    for (int k = 0; k < 3; ++k) {
      // Compared as bytes because == takes -0.0 and 0.0 as equal, which would hide a lost sign in
      // "Y-0.".
      EXPECT_EQ(std::memcmp(&eager[k], &late[k], sizeof(double)), 0) << k;
    }
    EXPECT_EQ(cmd.Command, c.command);
    EXPECT_EQ(cmd.HasX, c.x.has_value());
    EXPECT_EQ(cmd.HasY, c.y.has_value());
    EXPECT_EQ(cmd.HasZ, c.z.has_value());
    if (cmd.HasX && c.x) {
      EXPECT_EQ(cmd.X, *c.x);
    }
    if (cmd.HasY && c.y) {
      EXPECT_EQ(cmd.Y, *c.y);
    }
    if (cmd.HasZ && c.z) {
      EXPECT_EQ(cmd.Z, *c.z) << Show(c.z);
    }
  }
}

// The comparison with 0.0 holds for either zero, so only signbit shows that the minus was kept.
TEST(ParseMoveCmd, MinusZeroIsReadWithItsSign) {
  TMoveCmd cmd;
  ParseMoveCmd("G01 Z-0", cmd);
  ASSERT_TRUE(cmd.HasZ);
  EXPECT_EQ(cmd.Z, 0.0);
  EXPECT_TRUE(std::signbit(static_cast<double>(cmd.Z)));
}

// The first Z is the one in the comment, and its text ")" is no number. X and Y are read before Z,
// so both are already stored when the parser returns without setting a flag.
TEST(ParseMoveCmd, ValuesReadBeforeAFailureStayInTheRecord) {
  TMoveCmd cmd;
  cmd.Z = 7;
  ParseMoveCmd("G01 X1 Y2 (TOOL Z)", cmd);
  EXPECT_FALSE(cmd.HasX || cmd.HasY || cmd.HasZ);
  EXPECT_EQ(cmd.X, 1);
  EXPECT_EQ(cmd.Y, 2);
  EXPECT_EQ(cmd.Z, 7);  // never written
}

// "M05" is shorter than four characters, so the parser returns after clearing the flags and before
// it touches the command.
TEST(ParseMoveCmd, AnotherLineLeavesTheRecordAsItWas) {
  TMoveCmd cmd;
  cmd.Command = "G02";
  cmd.HasX = true;
  cmd.X = 3;
  ParseMoveCmd("M05", cmd);
  EXPECT_EQ(cmd.Command, "G02");
  EXPECT_FALSE(cmd.HasX);
  EXPECT_EQ(cmd.X, 3);
}

// Only plain decimals wait: the exponent in "1E309" makes the parser read it at once, so the
// overflow comes from this call and not from a later use of Y.
TEST(ParseMoveCmd, DeferredValuesStillFailOnTheirLine) {
  TMoveCmd cmd;
  EXPECT_THROW(ParseMoveCmd("G01 X1.5 Y1E309", cmd, true), EOverflow);
  EXPECT_FALSE(cmd.HasX || cmd.HasY || cmd.HasZ);
  EXPECT_THROW(ParseMoveCmd("G01 X-2e308 Y1", cmd, true), EOverflow);
  ParseMoveCmd("G01 X1 Y1E5000 Z-1", cmd, true);  // beyond the extended range: not a number
  EXPECT_FALSE(cmd.HasX || cmd.HasY || cmd.HasZ);
}

// The command is assigned before any value is read, and X before Y, so both survive the throw; the
// flags were cleared at the start.
TEST(ParseMoveCmd, OverflowLeavesTheParser) {
  TMoveCmd cmd;
  EXPECT_THROW(ParseMoveCmd("G01 X1 Y1E400 Z-1", cmd), EOverflow);
  EXPECT_EQ(cmd.Command, "G01");
  EXPECT_FALSE(cmd.HasX || cmd.HasY || cmd.HasZ);
  EXPECT_EQ(cmd.X, 1);
  try {
    ParseMoveCmd("G01 Z-1.8E308", cmd);
    FAIL();
  } catch (const EOverflow& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
  }
}

// The filler holds no X, Y or Z, so the letter search has to cross all of it to find the Z. The
// eager reading is needed here, as the line is a temporary that is gone after the call.
TEST(ParseMoveCmd, NoLimitOnTheLineLength) {
  TMoveCmd cmd;
  ParseMoveCmd("G01 X1 " + std::string(1 << 20, 'A') + " Z-2", cmd);
  EXPECT_EQ(cmd.Command, "G01");
  EXPECT_TRUE(cmd.HasX && cmd.HasZ);
  EXPECT_EQ(cmd.Z, -2);
}

}  // namespace
}  // namespace kw
