// The plan of a cut's passes, apart from writing them: the levels from the
// top of the material the cut meets down to its deepest point, for each
// pass the stretch of lines it needs, and for each arc in the XZ or YZ
// plane whether its passes are the lower half's moves or pieces.
//
// Planned once per cut from the cut as recorded (Cut.h) and what earlier
// cuts cleared (the cut's Top); the writer (PassWriter.h) turns the plan
// into lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/PassLevels.h"
#include "convert/general/Cut.h"
#include "convert/general/PlaneArcPoints.h"
#include "number/Decimal.h"

namespace kw::general {

// The lines a pass below `previous` needs, [First, Last]: before and after
// them it would run only where the pass before ran, at the same heights
// (or where earlier cuts cleared, for the first pass).
struct Stretch {
  std::size_t First = 0, Last = 0;
};

struct CutPlan {
  // The depths of the passes below the cut's Top; none where the cut
  // meets no material above its deepest point (its own lines, one pass).
  std::optional<PassLevels> Levels;
  std::int64_t Count = 1;  // the passes, the last the source's own lines
  int GridScale = 3;       // the output's grid: 3 decimals, 5 in inches
  // For each pass j, 1 <= j <= Count, at [j - 1]: the lines it needs.
  std::vector<Stretch> Needs;
  // For each arc of the cut: its lower half's moves in each pass above its
  // lowest point, at [j - 1] for pass j; none where every pass cuts it in
  // pieces, and for a helix, which is cut raised.
  std::vector<std::optional<std::vector<std::vector<ArcPoint>>>> ArcPasses;

  // The level of pass j, 1 <= j < Count.
  Decimal Level(const Cut& cut, std::int64_t j) const { return cut.Top + Levels->Level(j); }
};

// The levels of the passes from the cut's Top down to its deepest point,
// none more than `maxStep` (in millimetres) below the one before.
CutPlan PlanLevels(const Cut& cut, double maxStep, int gridScale);

// The lines each pass needs and the arcs' choice, once the passes are
// known to fit in memory.  Refuses an arc whose moves cannot be found.
void PlanPasses(const Cut& cut, CutPlan& plan);

// The lines a pass below `previous` needs (Stretch); the whole cut where
// it cannot leave any out.
Stretch NeededLines(const Cut& cut, const Decimal& previous);

}  // namespace kw::general
