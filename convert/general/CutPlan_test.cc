#include "convert/general/CutPlan.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "stock/RetraceMemory.h"

namespace kw::general {
namespace {

Axis At(int tenths) { return {Decimal::FromUnits(tenths, 1), true}; }

// A cut of straight moves at F300, each given by its heights in tenths
// of a millimetre, moving along X one millimetre a line.
Cut CutOf(const std::vector<std::pair<int, int>>& heights) {
  Cut cut;
  int x = 0;
  for (const auto& [from, to] : heights) {
    CutLine& line = cut.Lines.emplace_back();
    line.Mode = Motion::Linear;
    line.Moves = line.Plain = line.HasZ = true;
    line.FromX = At(x);
    line.ToX = At(x += 10);
    line.FromY = line.ToY = At(0);
    line.FromZ = At(from);
    line.ToZ = At(to);
    line.FeedAfter = {Decimal::Whole(300), true};
  }
  cut.Moves = cut.Lines.size();
  cut.Start = {cut.Lines.front().FromX, cut.Lines.front().FromY, cut.Lines.front().FromZ};
  return cut;
}

TEST(CutPlan, APassNeedsTheLinesBetweenThoseThatRunWhereThePassBeforeRan) {
  // Down to -0.5 and across there, a ramp to -2 and back up, across at -0.5.
  const std::vector<std::pair<int, int>> ramp = {{0, -5},    {-5, -5},  {-5, -20},
                                                 {-20, -20}, {-20, -5}, {-5, -5}};
  const struct {
    const char* what;
    std::function<void(Cut&)> change;
    Stretch need;  // one stretch
  } cases[] = {
      {"air at both ends left out", [](Cut&) {}, {2, 4}},
      {"a line after the stretch that sets its own feed",
       [](Cut& c) { c.Lines[5].HasFeed = true; },
       {2, 5}},
      {"a line before it that sets its own feed",
       [](Cut& c) { c.Lines[1].HasFeed = true; },
       {2, 4}},
      {"no feed in force where the stretch starts",
       [](Cut& c) { c.Lines[1].FeedAfter = {}; },
       {0, 4}},
      {"a line of other words", [](Cut& c) { c.Lines[1].Plain = false; }, {1, 4}},
      {"a line with no axis words", [](Cut& c) { c.Lines[5].Moves = false; }, {2, 4}},
      {"an incremental line", [](Cut& c) { c.Lines[0].Incremental = true; }, {0, 4}},
      {"a height not known", [](Cut& c) { c.Lines[5].ToZ = {}; }, {2, 5}},
      {"in incremental distance mode", [](Cut& c) { c.StartState.Incremental = true; }, {0, 5}},
      {"from a point not known", [](Cut& c) { c.Start.X = {}; }, {0, 5}},
      {"with an arc in the XZ plane", [](Cut& c) { c.Arcs.emplace_back(); }, {0, 5}},
      {"deeper than the pass before everywhere",
       [](Cut& c) {
         for (CutLine& l : c.Lines) l.FromZ = l.ToZ = At(-30);
       },
       {0, 5}},
  };
  for (const auto& c : cases) {
    Cut cut = CutOf(ramp);
    c.change(cut);
    const Stretches need = NeededLines(cut, Decimal::FromUnits(-1, 0), Decimal::FromUnits(-15, 1));
    ASSERT_EQ(need.size(), 1u) << c.what;
    EXPECT_EQ(need[0].First, c.need.First) << c.what;
    EXPECT_EQ(need[0].Last, c.need.Last) << c.what;
  }
}

// A cut through points given in tenths of a millimetre, at F300, each
// line's path keyed as the reader keys it, travelling at Z 5.
Cut PathOf(const std::vector<std::array<int, 3>>& points) {
  static const RetraceMemory memory;
  Cut cut;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto& [x0, y0, z0] = points[i - 1];
    const auto& [x1, y1, z1] = points[i];
    CutLine& line = cut.Lines.emplace_back();
    line.Mode = Motion::Linear;
    line.Moves = line.Plain = line.HasZ = line.OnPath = true;
    line.FromX = At(x0), line.FromY = At(y0), line.FromZ = At(z0);
    line.ToX = At(x1), line.ToY = At(y1), line.ToZ = At(z1);
    line.FeedAfter = {Decimal::Whole(300), true};
    const XYPath path{x0 / 10.0, y0 / 10.0, x1 / 10.0, y1 / 10.0};
    line.Still = x0 == x1 && y0 == y1;
    line.Key = memory.KeyFor(path);
  }
  cut.Moves = cut.Lines.size();
  cut.Start = {cut.Lines.front().FromX, cut.Lines.front().FromY, cut.Lines.front().FromZ};
  cut.Travel = Decimal::Whole(5);
  return cut;
}

TEST(CutPlan, APassLeavesOutWhatItRunsAgainAtItsLevel) {
  // Each cut is read by a pass at -1.5 below one at -1.
  using P = std::array<int, 3>;
  const std::vector<P> square = {{0, 0, -20}, {400, 0, -20}, {400, 200, -20}, {0, 200, -20},
                                 {0, 0, -20}};
  auto join = [](std::vector<std::vector<P>> parts) {
    std::vector<P> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const struct {
    const char* what;
    std::vector<P> points;
    Stretches need;
  } cases[] = {
      {"a square run twice held at the level, then a new path and a lift: the second round "
       "is bridged (back where it was, nothing to write); a lift alone at the end stays",
       join({{{0, 0, 0}}, square, std::vector<P>(square.begin() + 1, square.end()),
             {{200, 100, -20}, {200, 100, 50}}}),
       {{0, 4}, {9, 10}}},
      {"a short stretch run again between new paths stays at its feed: a lift costs more",
       {{0, 0, 0}, {0, 0, -20}, {10, 0, -20}, {10, 10, -20}, {10, 0, -20}, {20, 0, -20},
        {20, 0, 50}},
       {{0, 5}}},
      {"a long stretch run again is bridged",
       {{0, 0, 0}, {0, 0, -20}, {2000, 0, -20}, {2000, 10, -20}, {2000, 0, -20}, {0, 0, -20},
        {0, 10, -20}, {0, 10, 50}},
       {{0, 2}, {5, 6}}},
      {"a plunge held at the level is no move: nothing to bridge",
       {{0, 0, 0}, {0, 0, -20}, {2000, 0, -20}, {2000, 0, -30}, {2000, 10, -30}, {2000, 10, 50}},
       {{0, 4}}},
      {"a ramp below the level is not run before",
       {{0, 0, 0}, {0, 0, -20}, {2000, 0, -30}, {2000, 0, 50}},
       {{0, 2}}},
      {"a lift after what the pass ran before goes with it",
       {{0, 0, 0}, {0, 0, -20}, {2000, 0, -20}, {0, 0, -20}, {0, 0, 50}},
       {{0, 1}}},
  };
  for (const auto& c : cases) {
    const Cut cut = PathOf(c.points);
    const Stretches need = NeededLines(cut, Decimal::FromUnits(-1, 0), Decimal::FromUnits(-15, 1));
    ASSERT_EQ(need.size(), c.need.size()) << c.what;
    for (std::size_t k = 0; k < need.size(); ++k) {
      EXPECT_EQ(need[k].First, c.need[k].First) << c.what;
      EXPECT_EQ(need[k].Last, c.need[k].Last) << c.what;
    }
  }
}

}  // namespace
}  // namespace kw::general
