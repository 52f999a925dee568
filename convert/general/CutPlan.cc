#include "convert/general/CutPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "convert/PassCount.h"
#include "convert/StepLimit.h"
#include "toolpath/Toolpath.h"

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
  // Arcs in the XZ or YZ plane: their lower half's moves pass by pass, or pieces.
  plan.ArcPasses.clear();
  for (const PlaneArc& arc : cut.Arcs)
    plan.ArcPasses.push_back(
        arc.Helix ? std::nullopt : LowerHalfPasses(arc, cut.Top, *plan.Levels, cut.Lowest, plan.GridScale));
  // No pass at the top: the first is at most Max step below it.
  // The last pass, the source's own lines, leaves nothing out.
  const Stretches whole{{0, cut.Moves - 1}};
  plan.Needs.clear();
  plan.Needs.reserve(static_cast<std::size_t>(plan.Count));
  for (std::int64_t j = 1; j <= plan.Count; ++j) {
    const Decimal previous = j == 1 ? cut.Top : plan.Level(cut, j - 1);
    plan.Needs.push_back(j == plan.Count ? whole
                                         : NeededLines(cut, previous, plan.Level(cut, j)));
  }
}

namespace {

struct PathKeyHash {
  std::size_t operator()(const RetraceMemory::Key& k) const {
    std::uint64_t h = k.Kind;
    for (std::int32_t v : {k.X0, k.Y0, k.X1, k.Y1, k.CentreX, k.CentreY, k.Length})
      h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

constexpr double kRapidStartMinutes = 0.2 / 60;

double Mm(const Cut& cut) { return cut.StartState.Inch ? 25.4 : 1.0; }

}  // namespace

Stretches NeededLines(const Cut& cut, const Decimal& previous, const Decimal& level) {
  const Stretches whole{{0, cut.Moves - 1}};
  // Only where every position is absolute and each line's heights are its
  // Z words: no arc in the XZ or YZ plane, no incremental move.
  if (!cut.Arcs.empty() || cut.StartState.Incremental || !cut.Start.Z.Known || !cut.Start.X.Known ||
      !cut.Start.Y.Known)
    return whole;
  auto known = [](const CutLine& line) {
    return line.FromZ.Known && line.ToZ.Known && line.FromX.Known && line.FromY.Known &&
           line.ToX.Known && line.ToY.Known;
  };
  // The paths this pass has run at its level, both ends there.
  std::unordered_set<RetraceMemory::Key, PathKeyHash> flat;
  std::vector<char> air(cut.Moves, 0), lift(cut.Moves, 0);
  for (std::size_t i = 0; i < cut.Moves; ++i) {
    const CutLine& line = cut.Lines[i];
    if (!line.Plain || line.Incremental) continue;
    if (!line.Moves) {
      air[i] = 1;
      continue;
    }
    if (!known(line)) continue;
    // At or above the pass before's level at both ends, a line runs at its
    // own heights in both passes: the pass before had the tool there.
    if (!(line.FromZ.Value < previous) && !(line.ToZ.Value < previous)) {
      air[i] = 1;
      continue;
    }
    if (line.Still && line.OnPath && line.FromZ.Value < line.ToZ.Value) {
      air[i] = lift[i] = 1;
      continue;
    }
    if (!(level < line.FromZ.Value) && !(level < line.ToZ.Value)) {
      if (line.Still && line.OnPath)
        air[i] = 1;
      else if (line.Key)
        air[i] = !flat.insert(line.Key->K).second;
    }
  }
  Stretch span{0, cut.Moves - 1};
  while (span.First < cut.Moves && air[span.First]) ++span.First;
  if (span.First >= cut.Moves) return whole;
  // The line the pass starts at needs the feed in force before it.
  if (span.First > 0 && !cut.Lines[span.First - 1].FeedAfter.Set) span.First = 0;
  // The feed the next pass starts in stays set.  A lift alone at the end
  // stays: the way back would lift there anyway.
  auto trailing = [&](std::size_t i, bool lifts) {
    return air[i] && (lifts || !lift[i]) && (!cut.Lines[i].Moves || !cut.Lines[i].HasFeed);
  };
  while (span.Last > span.First && trailing(span.Last, true)) --span.Last;
  bool onlyLifts = true;
  for (std::size_t i = span.Last + 1; i < cut.Moves; ++i)
    onlyLifts &= !cut.Lines[i].Moves || lift[i];
  if (onlyLifts) {
    span.Last = cut.Moves - 1;
    while (span.Last > span.First && trailing(span.Last, false)) --span.Last;
  }
  Stretches need{{span.First, span.First}};
  for (std::size_t i = span.First + 1; i <= span.Last; ++i) {
    if (!air[i]) {
      need.back().Last = i;
      continue;
    }
    std::size_t end = i;
    while (end + 1 <= span.Last && air[end + 1]) ++end;
    // The bridge comes down at the feed in force after the gap.
    const CutLine& feed = cut.Lines[end];
    if (end < span.Last && feed.FeedAfter.Set && feed.PerMinute &&
        BridgeMinutes(cut, i, end, level) < GapMinutes(cut, i, end, level)) {
      need.push_back({end + 1, end + 1});
    } else {
      need.back().Last = end;
    }
    i = end;
  }
  return need;
}

double GapMinutes(const Cut& cut, std::size_t first, std::size_t last, const Decimal& level) {
  const double mm = Mm(cut);
  double minutes = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const CutLine& line = cut.Lines[i];
    if (!line.Moves) continue;
    const double dz =
        (std::max(line.ToZ.Value, level) - std::max(line.FromZ.Value, level)).ToDouble() * mm;
    const double length = std::hypot(line.LengthMm, dz);
    if (line.Mode == Motion::Rapid) {
      minutes += length / kDefaultRapidRate;
      continue;
    }
    // At a feed not known the gap is not worth bridging.
    if (!line.PerMinute || !line.FeedAfter.Set || !(line.FeedAfter.Number > Decimal())) return 0;
    minutes += length / (line.FeedAfter.Number.ToDouble() * mm);
  }
  return minutes;
}

double BridgeMinutes(const Cut& cut, std::size_t first, std::size_t last, const Decimal& level) {
  const double mm = Mm(cut);
  const CutLine& from = cut.Lines[first - 1];
  const CutLine& to = cut.Lines[last + 1];
  const Decimal z0 = std::max(from.ToZ.Value, level);
  const Decimal z1 = std::max(to.FromZ.Value, level);
  const double feed = cut.Lines[last].FeedAfter.Number.ToDouble() * mm;
  if (!(feed > 0)) return std::numeric_limits<double>::infinity();
  const double across = std::hypot((to.FromX.Value - from.ToX.Value).ToDouble(),
                                   (to.FromY.Value - from.ToY.Value).ToDouble()) *
                        mm;
  if (across == 0) return std::abs((z1 - z0).ToDouble()) * mm / feed;
  const Decimal clearance = Clearance(cut);
  const Decimal travel = std::max(cut.Travel, z0);
  const double rapid =
      ((travel - z0).ToDouble() + (travel - (z1 + clearance)).ToDouble()) * mm + across;
  return rapid / kDefaultRapidRate + 3 * kRapidStartMinutes + clearance.ToDouble() * mm / feed;
}

Decimal Clearance(const Cut& cut) {
  return cut.StartState.Inch ? Decimal::FromUnits(4, 2) : Decimal::Whole(1);
}

std::optional<Decimal> PlungeStart(const Cut& cut, const Decimal& cleared) {
  const CutLine& line = cut.Lines.front();
  if (!line.Still || !line.OnPath || line.Mode != Motion::Linear || line.Incremental ||
      !cut.Start.Z.Known || !line.ToZ.Known || !(line.ToZ.Value < line.FromZ.Value))
    return std::nullopt;
  // Only where the feed is slower than a rapid, by the time estimate.
  if (!line.PerMinute || !line.FeedAfter.Set ||
      !(line.FeedAfter.Number.ToDouble() * Mm(cut) < kDefaultRapidRate))
    return std::nullopt;
  const Decimal down = std::max(line.ToZ.Value, cleared) + Clearance(cut);
  if (!(down < cut.Start.Z.Value)) return std::nullopt;
  return down;
}

}  // namespace kw::general
