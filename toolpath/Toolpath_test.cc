#include "toolpath/Toolpath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kw {
namespace {

TEST(Toolpath, LinesAndRapidsWithTheirLinesLengthsAndTime) {
  const Toolpath p = ToolpathOf("G21 G90\nG0 X0 Y0 Z5\nG0 Z0\nG1 Z-1 F60\nG1 X30 F300\nY40\nG0 Z5\n");
  ASSERT_TRUE(p.StopReason.empty()) << p.StopReason;
  // The first rapid starts where no position is known yet: not drawn.
  ASSERT_EQ(p.Segments(), 5u);
  EXPECT_EQ(p.Lines, (std::vector<std::uint32_t>{3, 4, 5, 6, 7}));
  EXPECT_EQ(p.Kinds[0], SegmentKind::Rapid);
  EXPECT_EQ(p.Kinds[3], SegmentKind::Feed);
  EXPECT_DOUBLE_EQ(p.FeedLength, 1 + 30 + 40);
  EXPECT_DOUBLE_EQ(p.RapidLength, 5 + 6);
  EXPECT_DOUBLE_EQ(p.FeedMinutes, 1.0 / 60 + 70.0 / 300);
  EXPECT_FALSE(p.FeedUnknown);
  EXPECT_EQ(p.Points[6 * 3 + 3], 30.0f);  // the move on line 6 ends at X30 Y40 Z-1
  EXPECT_EQ(p.Points[6 * 3 + 4], 40.0f);
  EXPECT_EQ(p.Points[6 * 3 + 5], -1.0f);
}

TEST(Toolpath, ArcsAndHelicesAreChordsNearTheirCircle) {
  // A full circle of radius 10 sinking 2 mm: a helix.
  const Toolpath p = ToolpathOf("G0 X10 Y0 Z0\nG3 X10 Y0 Z-2 I-10 J0 F100\n");
  ASSERT_TRUE(p.StopReason.empty()) << p.StopReason;
  ASSERT_GT(p.Segments(), 36u);
  const double exact = std::hypot(2 * std::numbers::pi * 10, 2.0);
  EXPECT_NEAR(p.FeedLength, exact, 1e-9);
  for (std::size_t s = 0; s < p.Segments(); ++s) {
    const float* a = &p.Points[6 * s];
    EXPECT_NEAR(std::hypot(a[3], a[4]), 10.0, 1e-4);  // every chord ends on the circle
    EXPECT_LE(a[5], a[2]);                             // and goes down
  }
  EXPECT_EQ(p.Points.back(), -2.0f);
}

TEST(Toolpath, CyclesInchesInverseTimeAndWhereTheReaderStops) {
  const Toolpath drill = ToolpathOf("G20 G0 X1 Y1 Z0.5\nG81 X2 Y1 Z-0.25 R0.1 F10\n");
  ASSERT_TRUE(drill.StopReason.empty()) << drill.StopReason;
  EXPECT_TRUE(drill.Inch);
  ASSERT_EQ(drill.Segments(), 4u);  // over the hole, to R, drilled, out
  EXPECT_EQ(drill.Kinds[2], SegmentKind::Feed);
  EXPECT_DOUBLE_EQ(drill.FeedLength, 0.35);
  EXPECT_DOUBLE_EQ(drill.FeedMinutes, 0.035);
  EXPECT_NEAR(drill.RapidMm, (1 + 0.4 + 0.35) * 25.4, 1e-12);  // over, to R, out to R
  // A dwell's P holds from hole to hole; a peck cycle goes back to R between pecks.
  const Toolpath dwell = ToolpathOf("G0 X0 Y0 Z5\nG98 G82 X1 Z-1 R1 P2 F60\nX2\nG80\n");
  EXPECT_DOUBLE_EQ(dwell.DwellMinutes, 4.0 / 60);
  const Toolpath peck = ToolpathOf("G0 X0 Y0 Z1\nG99 G83 X0 Z-1 R1 Q0.5 F60\n");
  EXPECT_DOUBLE_EQ(peck.RapidMm, 2 + 2 * (0.5 + 1 + 1.5));  // out at the end, and between
  EXPECT_DOUBLE_EQ(MachiningTimeOf(peck, 600).Minutes, 2.0 / 60 + 8.0 / 600);

  const Toolpath inverse = ToolpathOf("G0 X0 Y0 Z0\nG93 G1 X10 F4\nG1 X0 F2\n");
  EXPECT_DOUBLE_EQ(inverse.FeedMinutes, 0.25 + 0.5);

  const Toolpath noFeed = ToolpathOf("G0 X0 Y0 Z0\nG1 X10\n");
  EXPECT_TRUE(noFeed.FeedUnknown);

  const Toolpath stopped = ToolpathOf("G0 X0 Y0 Z0\nG1 X1 F100\nG1 X#1\nG1 X5\n");
  EXPECT_EQ(stopped.StopLine, 3u);
  EXPECT_FALSE(stopped.StopReason.empty());
  EXPECT_EQ(stopped.Segments(), 1u);  // the first move starts nowhere known
}

TEST(Toolpath, ProgressCanStopTheReading) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "G1 X" + std::to_string(i % 50) + " Y1 Z0 F100\n";
  int calls = 0;
  const Toolpath p = ToolpathOf(big, [&](double f) {
    EXPECT_GT(f, 0);
    EXPECT_LE(f, 1);
    return ++calls < 2;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(p.StopReason, "stopped");
  EXPECT_LT(p.LineCount, 200000u);
}

}  // namespace
}  // namespace kw
