/*
 * Runs short programs through ReadBlock and Interpreter::Apply and checks the positions, modal
 * state and line effects that come out. The table-driven test goes through Follow, which turns the
 * outcome of each line into one string, so positions and refusals sit in the same list. The other
 * two tests call Apply directly, because they look at modal state and effect fields that such a
 * string leaves out. Lines of one program share an Interpreter, so each expectation depends on the
 * lines before it.
 */
#include "gcode/Interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw {
namespace {

// An unknown axis gives "?" whatever its Value holds, so "? 2 ?" means that only Y is known.
std::string Text(const Axis& a) { return a.Known ? a.Value.Text() : "?"; }
std::string Where(const Point& p) { return Text(p.X) + " " + Text(p.Y) + " " + Text(p.Z); }

// Runs the lines and returns where the tool stands after each, or the
// reason the interpreter gave.
std::vector<std::string> Follow(const std::vector<std::string>& lines) {
  // One interpreter serves the whole list, so modes and position carry from line to line; a new
  // one for each call keeps the cases apart.
  Interpreter in;
  TBlock block;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    ReadBlock(line, block);
    LineEffect e;
    const std::string_view reason = in.Apply(block, e);
    // A refusal does not end the run: the next line starts from the state before the refused one.
    // In the case of refusals, eight lines are turned down and "G0 X1 Y0 Z0" still gives "1 0 0".
    out.push_back(reason.empty() ? Where(in.Position()) : "refused: " + std::string(reason));
  }
  return out;
}

TEST(Interpreter, FollowsWhereTheToolStands) {
  // Entry i of where is the outcome of entry i of lines, so both lists need the same length.
  // Positions are compared as exact decimal text: in the incremental case X goes 0.1 + 0.2 = 0.3,
  // then 0.3 + 0.3 = 0.6, where binary doubles would already miss 0.3 at the first sum.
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
      // LinuxCNC ends it at R, Fanuc-style controls at the initial level.
      {"with neither G98 nor G99 the height after a cycle is not known",
       {"G0 X0 Y0 Z10", "G81 X1 Y1 Z-2 R1 F50", "X2", "G80", "G0 Z5"},
       {"0 0 10", "1 1 ?", "2 1 ?", "2 1 ?", "2 1 5"}},
      {"what the interpreter will not follow",
       {"X1", "G0 X1 U5", "G33 Z-1 K1", "M98 P100", "G0 X1 X2", "G0 G1 X1", "G91 G81 X1 Z-1 R1",
        "G2 X1 Y1", "G0 X1 Y0 Z0", "G20", "G81 X1 Y1 Z-1 R1 L3", "G83 X1 Y1 Z-1 R1 Q0", "G50 X1"},
       {"refused: axis words with no motion mode in force", "refused: an axis other than X, Y and Z",
        "refused: a G code this reader does not follow", "refused: an M code this reader does not follow",
        "refused: one letter twice on a line", "refused: two G codes of one modal group",
        "refused: a drilling cycle in incremental distance mode",
        "refused: an arc with neither centre nor radius", "1 0 0",
        "refused: a change of units after the tool has moved",
        "refused: a drilling cycle repeated with an L word",
        "refused: a peck drilling cycle without a peck above zero",
        "refused: G50 with axis words, which set coordinates on some controls"}},
      {"M72 restores the distance mode M70 saved",
       {"G90 G0 X0 Y0 Z5", "M70", "G91", "G0 X10", "M72", "G1 Z-1 F100"},
       {"0 0 5", "0 0 5", "0 0 5", "10 0 5", "10 0 5", "10 0 -1"}},
      {"M73 in a main program saves as M70 does", {"G0 X0 Y0 Z5", "M73", "G91", "M72", "Z1"},
       {"0 0 5", "0 0 5", "0 0 5", "0 0 5", "0 0 1"}},
      {"M72 back in another coordinate system", {"G0 X1 Y1 Z1", "M70", "G55", "G0 X1 Y1 Z1", "M72"},
       {"1 1 1", "1 1 1", "? ? ?", "1 1 1", "? ? ?"}},
      {"what M70 to M73 cannot do",
       {"M72", "M70", "M71", "M72", "M70 M72", "M5 M70", "M71", "G20", "G0 X1 Y0 Z0", "M70",
        "M72", "M70", "M50 P0", "M72"},
       {"refused: M72 with no modal state saved (M70) to restore", "? ? ?", "? ? ?",
        "refused: M72 with no modal state saved (M70) to restore",
        "refused: two M codes of one modal group", "refused: two M codes of one modal group",
        "? ? ?", "? ? ?", "1 0 0", "1 0 0", "1 0 0", "1 0 0", "1 0 0",
        "refused: M72 after the feed or spindle overrides were set (M48 to M53), which it does "
        "not restore as they were saved"}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since all cases fail at the same EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Follow(c.lines), c.where);
  }
}

// M72 sets what M70 saved as LinuxCNC does, and says what it changed.
TEST(Interpreter, M72RestoresTheModalStateM70Saved) {
  Interpreter in;
  TBlock block;
  LineEffect e;
  // The first line sets what M70 saves, and the next two lines after it change it. G96, D3000 and
  // G61 set modes that were still unset at the save, to show that M72 also takes a mode back to
  // NotSet.
  for (const char* line : {"G18 G94 F100 S1000 M3 M8", "M70", "G17 G95 F0.1 S2000 M5 M9",
                           "G96 D3000 G61 M7"}) {
    ReadBlock(line, block);
    // An empty reason means the line was accepted. A refusal stops the test here, as the checks
    // below rely on every line having taken effect.
    ASSERT_EQ(in.Apply(block, e), "") << line;
  }
  ReadBlock("M72", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_TRUE(e.ModalSave);
  EXPECT_TRUE(e.SpindleChange);
  EXPECT_TRUE(e.Settings);
  const ModalState& s = in.State();
  EXPECT_EQ(s.ArcPlane, Plane::XZ);
  EXPECT_EQ(s.FeedMode, FeedMode::PerMinute);
  EXPECT_EQ(s.Feed.Number.Text(), "100");
  EXPECT_EQ(s.Speed.Number.Text(), "1000");
  EXPECT_EQ(s.SpindleDir, Spindle::Clockwise);
  EXPECT_EQ(s.PathMode, PathControl::NotSet);
  EXPECT_EQ(s.SpindleMode, SpindleMode::NotSet);
  EXPECT_FALSE(s.SpindleLimit.Set);
  // LinuxCNC switches on the flood saved on and leaves the mist on.
  EXPECT_EQ(s.Flood, Switch::On);
  // The mist was NotSet when M70 ran and M7 switched it on before M72, so copying the saved state
  // field by field would give NotSet here.
  EXPECT_EQ(s.Mist, Switch::On);
  // With both saved off, it switches both off.
  ReadBlock("M9", block);
  ASSERT_EQ(in.Apply(block, e), "");
  ReadBlock("M70", block);
  ASSERT_EQ(in.Apply(block, e), "");
  ReadBlock("M8", block);
  ASSERT_EQ(in.Apply(block, e), "");
  ReadBlock("M72", block);
  ASSERT_EQ(in.Apply(block, e), "");
  // Off shows that the second M70 replaced the first save, which held the flood on.
  EXPECT_EQ(in.State().Flood, Switch::Off);
  // The spindle has stayed clockwise since the first M72, so this restore has nothing to change.
  // The same e held true after that M72, so the flag must not linger from an earlier line.
  EXPECT_FALSE(e.SpindleChange);
}

TEST(Interpreter, LineEffectsCarryWhatARewriteNeeds) {
  Interpreter in;
  TBlock block;
  LineEffect e;
  // G20 is accepted because nothing has moved yet, even though the same line then makes the first
  // move.
  ReadBlock("G20 G17 G0 X1 Y1 Z0.1", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_TRUE(in.State().Inch);
  // A helical half circle: from 1 1 with I0.5 J0 the centre is 1.5 1 and the radius 0.5, while Z
  // falls from 0.1 to -0.2.
  ReadBlock("G2 X2 Y1 Z-0.2 I0.5 J0 F10", block);
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_EQ(e.What, Effect::Move);
  EXPECT_EQ(e.Mode, Motion::ArcCw);
  EXPECT_EQ(Where(e.From), "1 1 0.1");
  EXPECT_EQ(Where(e.To), "2 1 -0.2");
  EXPECT_EQ(e.I.Number.Text(), "0.5");
  ASSERT_NE(e.ZWord, nullptr);
  // ZWord points to a word of the line just applied, so it is read before block takes the next
  // line.
  EXPECT_EQ(e.ZWord->Value.Text(), "-0.2");
  EXPECT_NE(e.MotionWord, nullptr);
  ReadBlock("X3 I0.5", block);  // modal: no motion word of its own
  ASSERT_EQ(in.Apply(block, e), "");
  EXPECT_EQ(e.MotionWord, nullptr);
  // F10 came with the line before; a line without F leaves the feed in force.
  EXPECT_EQ(in.State().Feed.Number.Text(), "10");
  // Q has to be above zero for G83 to be accepted. The cycle word also ends the arc mode that the
  // line before relied on.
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
