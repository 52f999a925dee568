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

// A stretch of lines a pass needs, [First, Last]; a pass is one or more
// of them in order, bridged between (NeededLines).
struct Stretch {
  std::size_t First = 0, Last = 0;
};
using Stretches = std::vector<Stretch>;

struct CutPlan {
  // The depths of the passes below the cut's Top; none where the cut
  // meets no material above its deepest point (its own lines, one pass).
  std::optional<PassLevels> Levels;
  std::int64_t Count = 1;  // the passes, the last the source's own lines
  int GridScale = 3;       // the output's grid: 3 decimals, 5 in inches
  // For each pass j, 1 <= j <= Count, at [j - 1]: the lines it needs.
  std::vector<Stretches> Needs;
  // Where the first pass starts the cut's plunge (PlungeStart), found from
  // what earlier cuts cleared there; none: where the cut starts.
  std::optional<Decimal> FirstPlunge;
  // Whether the cut's first line plunges straight down at a feed slower
  // than a rapid (PlungeStart).
  bool SlowPlunge = false;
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

// The lines a pass at `level` below `previous` needs.  A line is air
// where the tool has been at all its points, at its heights in this pass,
// since the material was last as it is:
// - at or above `previous` at both ends: the pass before ran it there, or
//   for the first pass the material there is no higher;
// - at or below `level` at both ends, along a path this pass has already
//   run at `level`, or straight up or down (held at the level, no move);
// - straight up: through what the tool's own body cleared.
// Air before the first and after the last needed line is left out; air
// between two needed lines is bridged (BridgeAcross and BridgeDown in
// PassWriter) where the bridge is quicker (GapMinutes, BridgeMinutes),
// else run at its feed.  The whole cut where it cannot leave any out.
Stretches NeededLines(const Cut& cut, const Decimal& previous, const Decimal& level);

// A height, exact and as a double, compared by the doubles where they are
// clearly apart (far more than their rounding) and exactly otherwise.
struct Height {
  Decimal Exact;
  double Near = 0;  // within a few units in the last place
  explicit Height(const Decimal& z = Decimal()) : Exact(z), Near(NearOf(z)) {}
  static double NearOf(const Decimal& z) {
    static constexpr double kTenths[] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9};
    if (z.Scale() < 0 || z.Scale() > 9) return z.ToDouble();
    return static_cast<double>(z.Units()) * kTenths[z.Scale()];
  }
};
bool operator<(const Height& a, const Height& b);

// What the passes of a cut ask of each of its lines, found once for all
// of them: its lower and higher end, and the lowest of the higher ends of
// the earlier lines along the same path in X and Y, of those a pass may
// leave out (none where there is no such line): a pass at a level at or
// above it has run that path at its level.
struct LineHeights {
  // Never air (it sets other words, moves incrementally or from or to a
  // height not known), air in every pass (no axis words), or air as its
  // heights say (and straight up or down, or up).
  enum class Kind : std::uint8_t { Never, NoMove, Heights } What = Kind::Never;
  bool Still = false, Lift = false;
  Height Low, High;
  std::optional<Height> Earlier;
};
struct CutHeights {
  std::vector<LineHeights> Lines;
  // Whether a pass at `level` below `previous` can find any line air but
  // a lift at the very end: where not, it needs the whole cut.
  bool AnyAir(const Height& previous, const Height& level) const {
    return NoMoves || LiftsBefore || (HighestLow && !(*HighestLow < previous)) ||
           (LowestEarlier && !(level < *LowestEarlier)) ||
           (LowestStill && !(level < *LowestStill));
  }
  bool NoMoves = false;      // a line with no axis words
  bool LiftsBefore = false;  // a lift before a later line that is no lift
  // The highest lower end of a line; the lowest earlier run along a path;
  // the lowest higher end of a move straight down.
  std::optional<Height> HighestLow, LowestEarlier, LowestStill;
};
CutHeights HeightsOf(const Cut& cut);
// `last`: for the last pass, at the cut's own heights (`level` its
// deepest point), which leaves out no repeat of a path and nothing at the
// end.
Stretches NeededLines(const Cut& cut, const Decimal& previous, const Decimal& level,
                      const CutHeights& heights, bool last = false);

// The time of lines [first, last] of the cut in the pass at `level`, and
// of the bridge from the end of line first - 1 to the start of line
// last + 1 in their place, in minutes.  A rapid is reckoned at
// kDefaultRapidRate, and each of the bridge's three at least a fifth of a
// second more, which a machine takes to start and stop.
double GapMinutes(const Cut& cut, std::size_t first, std::size_t last, const Decimal& level);
double BridgeMinutes(const Cut& cut, std::size_t first, std::size_t last, const Decimal& level);

// How far above the height it comes down to a bridge or a plunge stops
// rapid: 1 mm, 0.04 in.
Decimal Clearance(const Cut& cut);

// Where a pass starts the cut's plunge, its first line where that runs
// straight down at the feed in absolute mode: a clearance above `cleared`
// (the level of the pass before, or for the first pass the material
// there) or above the plunge's own end, whichever is higher; none where
// that is no lower than where the cut starts, or where the plunge's feed
// is no slower than kDefaultRapidRate.
std::optional<Decimal> PlungeStart(const Cut& cut, const CutPlan& plan, const Decimal& cleared);
bool SlowPlunge(const Cut& cut);

}  // namespace kw::general
