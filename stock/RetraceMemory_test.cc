/*
 * Checks the lookup of earlier runs by their XY path. Each table case records one run and asks for
 * a path, which must match as a shape whichever way it was run, with heights returned in the
 * query's own direction. The other two tests keep one memory through a sequence of calls, since
 * what it answers depends on the runs recorded before.
 */
#include "stock/RetraceMemory.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

XYPath Line(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1}; }
XYPath Arc(double x0, double y0, double x1, double y1, double cx, double cy, double sweep) {
  return {x0, y0, x1, y1, true, cx, cy, sweep};
}

constexpr double kPi = 3.141592653589793;

TEST(RetraceMemory, FindsAnEarlierRunAlongTheSamePath) {
  // atStart and atEnd follow the query's direction, not the recorded one: a run recorded from -1
  // to -2 and asked for backwards gives -2, then -1. Where found is false they stand at 0 and are
  // not compared.
  struct Case {
    const char* what;
    XYPath recorded;
    double zStart, zEnd;
    XYPath query;
    bool found;
    double atStart, atEnd;
  };
  const Case cases[] = {
      {"the same segment", Line(0, 0, 10, 0), -1, -1, Line(0, 0, 10, 0), true, -1, -1},
      {"run backwards: heights at the query's own ends", Line(0, 0, 10, 5), -1, -2,
       Line(10, 5, 0, 0), true, -2, -1},
      {"within the 1 µm grid", Line(0, 0, 10, 0), -1, -1, Line(0.0004, 0, 9.9996, 0.0004), true, -1, -1},
      {"a grid step off", Line(0, 0, 10, 0), -1, -1, Line(0, 0, 10.001, 0), false, 0, 0},
      {"part of the segment only", Line(0, 0, 10, 0), -1, -1, Line(0, 0, 5, 0), false, 0, 0},
      {"an arc with the same ends is another path", Line(0, 0, 10, 0), -1, -1,
       Arc(0, 0, 10, 0, 5, 0, kPi), false, 0, 0},
      {"the same arc", Arc(0, 0, 10, 0, 5, 0, kPi), -1, -2, Arc(0, 0, 10, 0, 5, 0, kPi), true, -1, -2},
      {"the same arc backwards", Arc(0, 0, 10, 0, 5, 0, kPi), -1, -2, Arc(10, 0, 0, 0, 5, 0, -kPi),
       true, -2, -1},
      {"the other half of the circle", Arc(0, 0, 10, 0, 5, 0, kPi), -1, -2,
       Arc(0, 0, 10, 0, 5, 0, -kPi), false, 0, 0},
      {"a full circle in the other sense", Arc(0, 0, 0, 0, 5, 0, 2 * kPi), -1, -3,
       Arc(0, 0, 0, 0, 5, 0, -2 * kPi), true, -3, -1},
      {"a tiny arc is no full circle", Arc(0, 0, 0.0002, 0, 0, 5, 0.00004), -3, -3,
       Arc(0, 0, 0, 0, 0, 5, 2 * kPi), false, 0, 0},
  };
  for (const Case& c : cases) {
    // A new memory for each case keeps a run recorded by one case from answering the next.
    RetraceMemory memory;
    memory.Record(c.recorded, c.zStart, c.zEnd);
    const std::optional<RetraceMemory::Heights> h = memory.Find(c.query);
    ASSERT_EQ(h.has_value(), c.found) << c.what;
    if (!h) continue;
    EXPECT_EQ(h->AtStart, c.atStart) << c.what;
    EXPECT_EQ(h->AtEnd, c.atEnd) << c.what;
  }
}

// Of several runs it keeps one whole run (the lower on average): the lower
// of two crossing ramps at each end would claim -2 along a path cut only to
// -1 in its middle.
TEST(RetraceMemory, KeepsOneRunNeverMixesTwo) {
  RetraceMemory memory;
  memory.Record(Line(0, 0, 10, 0), 0, -2);
  memory.Record(Line(10, 0, 0, 0), 0, -2.5);  // the crossing ramp, a little lower on average
  // The ramps average -1 and -1.25, so the second is held. It ran from x 10 to x 0, so this query,
  // starting at x 0, begins at its deep end.
  auto h = memory.Find(Line(0, 0, 10, 0));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->AtStart, -2.5);
  EXPECT_EQ(h->AtEnd, 0);
  memory.Record(Line(0, 0, 10, 0), -1, -1);  // higher on average: kept out
  h = memory.Find(Line(0, 0, 10, 0));
  EXPECT_EQ(h->AtStart, -2.5);
  memory.Record(Line(0, 0, 10, 0), -3, -3);
  h = memory.Find(Line(0, 0, 10, 0));
  EXPECT_EQ(h->AtStart, -3);
  EXPECT_EQ(h->AtEnd, -3);
}

TEST(RetraceMemory, ClearForgetsAndAFullMemoryStartsAgain) {
  // The grid step is 0.001 and the limit is two distinct paths; lowering a path already held does
  // not count against it.
  RetraceMemory memory(0.001, 2);
  memory.Record(Line(0, 0, 1, 0), -1, -1);
  memory.Record(Line(0, 0, 2, 0), -1, -1);
  memory.Record(Line(0, 0, 2, 0), -2, -2);  // one it holds it lowers
  EXPECT_EQ(memory.Find(Line(0, 0, 2, 0))->AtStart, -2);
  memory.Record(Line(0, 0, 3, 0), -1, -1);  // full: it forgets the first two
  EXPECT_EQ(memory.Size(), 1u);
  EXPECT_FALSE(memory.Find(Line(0, 0, 1, 0)));
  EXPECT_EQ(memory.Find(Line(0, 0, 3, 0))->AtStart, -1);
  memory.Clear();
  EXPECT_FALSE(memory.Find(Line(0, 0, 1, 0)));
  // Beyond 2^31 grid steps nothing is remembered.
  memory.Record(Line(0, 0, 3e6, 0), -1, -1);
  // On the 0.001 grid 3e6 is 3e9 steps, past 2^31 = 2147483648.
  EXPECT_FALSE(memory.Find(Line(0, 0, 3e6, 0)));
}

}  // namespace
}  // namespace kw
