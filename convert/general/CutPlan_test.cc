#include "convert/general/CutPlan.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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
    Stretch need;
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
    const Stretch need = NeededLines(cut, Decimal::FromUnits(-1, 0));
    EXPECT_EQ(need.First, c.need.First) << c.what;
    EXPECT_EQ(need.Last, c.need.Last) << c.what;
  }
}

}  // namespace
}  // namespace kw::general
