#include "convert/general/CutPlan.h"

#include "convert/PassCount.h"
#include "convert/StepLimit.h"

namespace kw::general {

CutPlan PlanLevels(const Cut& cut, double maxStep, int gridScale) {
  CutPlan plan;
  plan.GridScale = gridScale;
  // The passes run from the top of the material the cut meets down to its
  // deepest point; one that nowhere takes more than Max step is its own
  // lines.
  const Decimal span = cut.Top - cut.Lowest;
  const StepLimit limit(maxStep, cut.StartState.Inch);
  if (span > Decimal()) {
    const Passes passes = PassesFor(span.ToDouble(), limit.Units());
    plan.Levels = PassLevels::Plan(span, passes.Count, cut.StartState.Inch ? 5 : 3, limit);
  }
  plan.Count = plan.Levels ? plan.Levels->Count() : 1;
  return plan;
}

void PlanPasses(const Cut& cut, CutPlan& plan) {
  // Only a cut that meets material up to Z 0 holds such arcs.
  plan.ArcPasses.clear();
  for (const PlaneArc& arc : cut.Arcs)
    plan.ArcPasses.push_back(
        arc.Helix ? std::nullopt : LowerHalfPasses(arc, *plan.Levels, cut.Lowest, plan.GridScale));
  // No pass at the top: the first is at most Max step below it.
  // The last pass, the source's own lines, leaves nothing out.
  const Stretch whole{0, cut.Moves - 1};
  plan.Needs.clear();
  plan.Needs.reserve(static_cast<std::size_t>(plan.Count));
  for (std::int64_t j = 1; j <= plan.Count; ++j) {
    const Decimal previous = j == 1 ? cut.Top : plan.Level(cut, j - 1);
    plan.Needs.push_back(j == plan.Count ? whole : NeededLines(cut, previous));
  }
}

Stretch NeededLines(const Cut& cut, const Decimal& previous) {
  const Stretch whole{0, cut.Moves - 1};
  // Only where every position is absolute and each line's heights are its
  // Z words: no arc in the XZ or YZ plane, no incremental move.
  if (!cut.Arcs.empty() || cut.StartState.Incremental || !cut.Start.Z.Known || !cut.Start.X.Known ||
      !cut.Start.Y.Known)
    return whole;
  // At or above the pass before's level at both ends, a line runs at its
  // own heights in both passes: the pass before had the tool there.
  auto air = [&](const CutLine& line, bool leading) {
    if (!line.Plain || line.Incremental) return false;
    if (!line.Moves) return true;
    if (!leading && line.HasFeed) return false;  // the feed the next pass starts in
    return line.FromZ.Known && line.ToZ.Known && line.FromX.Known && line.FromY.Known &&
           line.ToX.Known && line.ToY.Known && !(line.FromZ.Value < previous) &&
           !(line.ToZ.Value < previous);
  };
  Stretch need = whole;
  while (need.First < cut.Moves && air(cut.Lines[need.First], true)) ++need.First;
  if (need.First >= cut.Moves) return whole;
  // The line the pass starts at needs the feed in force before it.
  if (need.First > 0 && !cut.Lines[need.First - 1].FeedAfter.Set) need.First = 0;
  while (need.Last > need.First && air(cut.Lines[need.Last], false)) --need.Last;
  return need;
}

}  // namespace kw::general
