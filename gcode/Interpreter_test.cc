#include "gcode/Interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

std::string Text(const Axis& a) { return a.Known ? a.Value.Text() : "?"; }
std::string Where(const Point& p) { return Text(p.X) + " " + Text(p.Y) + " " + Text(p.Z); }

// Runs the lines and returns where the tool stands after each, or the
// reason the interpreter gave.
std::vector<std::string> Follow(const std::vector<std::string>& lines) {
  Interpreter in;
  TBlock block;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    ReadBlock(line, block);
    LineEffect e;
    const std::string_view reason = in.Apply(block, e);
    out.push_back(reason.empty() ? Where(in.Position()) : "refused: " + std::string(reason));
  }
  return out;
}

TEST(Interpreter, FollowsWhereTheToolStands) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> where;
  } cases[] = {
      {"modal moves", {"G0 X1 Y2 Z3", "X4", "G1 Z-1 F100", "Y5"},
       {"1 2 3", "4 2 3", "4 2 -1", "4 5 -1"}},
      {"incremental, exactly", {"G0 X0.1 Y0 Z1", "G91 X0.2", "X0.3 Z-1.5", "G90 X1"},
       {"0.1 0 1", "0.3 0 1", "0.6 0 -0.5", "1 0 -0.5"}},
      {"incremental from nowhere stays nowhere", {"G91 G0 X1", "G90 Y2"}, {"? ? ?", "? 2 ?"}},
      {"G92 names the point where the tool is", {"G92 X0 Y0 Z0", "G1 X1 F9"}, {"0 0 0", "1 0 0"}},
      // At 0 the tool is at 0 in inches too.
      {"units change where the tool stands at 0", {"G92 X0 Y0 Z0", "G20", "G1 X1 F9"},
       {"0 0 0", "0 0 0", "1 0 0"}},
      {"G43.1 takes its Z as the offset", {"G0 X1 Y1 Z5", "G43.1 Z1", "G0 Z6"},
       {"1 1 5", "1 1 ?", "1 1 6"}},
      {"home, machine coordinates, a tool change, offsets",
       {"G0 X1 Y1 Z1", "G28 G91 Z0", "G90 G0 X2 Y2 Z2", "G53 G0 Z0", "G0 Z3", "T2 M6",
        "G0 X1 Y1 Z1", "G43 H2", "G0 Z1", "G55"},
       {"1 1 1", "? ? ?", "2 2 2", "2 2 ?", "2 2 3", "? ? ?", "1 1 1", "1 1 ?", "1 1 1", "? ? ?"}},
      {"a drilling cycle ends at R or where it began",
       {"G0 X0 Y0 Z10", "G99 G81 X1 Y1 Z-2 R1 F50", "X2", "G98 X3", "G80"},
       {"0 0 10", "1 1 1", "2 1 1", "3 1 10", "3 1 10"}},
      {"what the interpreter will not follow",
       {"X1", "G0 X1 A5", "G33 Z-1 K1", "M98 P100", "G0 X1 X2", "G0 G1 X1", "G91 G81 X1 Z-1 R1",
        "G2 X1 Y1", "G0 X1 Y0 Z0", "G20", "G81 X1 Y1 Z-1 R1 L3", "G83 X1 Y1 Z-1 R1 Q0"},
       {"refused: axis words with no motion mode in force", "refused: an axis other than X, Y and Z",
        "refused: a G code this reader does not follow", "refused: an M code this reader does not follow",
        "refused: one letter twice on a line", "refused: two G codes of one modal group",
        "refused: a drilling cycle in incremental distance mode",
        "refused: an arc with neither centre nor radius", "1 0 0",
        "refused: a change of units after the tool has moved",
        "refused: a drilling cycle repeated with an L word",
        "refused: a peck drilling cycle without a peck above zero"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Follow(c.lines), c.where);
  }
}

TEST(Interpreter, LineEffectsCarryWhatARewriteNeeds) {
  Interpreter in;
  TBlock block;
  LineEffect e;
  ReadBlock("G20 G17 G0 X1 Y1 Z0.1", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_TRUE(in.State().Inch);
  ReadBlock("G2 X2 Y1 Z-0.2 I0.5 J0 F10", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_EQ(e.What, Effect::Move);
  EXPECT_EQ(e.Mode, Motion::ArcCw);
  EXPECT_EQ(Where(e.From), "1 1 0.1");
  EXPECT_EQ(Where(e.To), "2 1 -0.2");
  EXPECT_EQ(e.I.Number.Text(), "0.5");
  ASSERT_NE(e.ZWord, nullptr);
  EXPECT_EQ(e.ZWord->Value.Text(), "-0.2");
  EXPECT_NE(e.MotionWord, nullptr);
  ReadBlock("X3 I0.5", block);  // modal: no motion word of its own
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_EQ(e.MotionWord, nullptr);
  EXPECT_EQ(in.State().Feed.Number.Text(), "10");
  ReadBlock("G98 G83 X1 Y1 Z-0.5 R0.1 Q0.05", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_EQ(e.What, Effect::Cycle);
  EXPECT_EQ(e.CycleCode, 83);
  EXPECT_EQ(e.CycleBottom.Text(), "-0.5");
  EXPECT_EQ(e.CycleQ.Number.Text(), "0.05");
  ReadBlock("M5", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_TRUE(e.SpindleChange);
}

}  // namespace
}  // namespace kw
