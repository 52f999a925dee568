#include "convert/general/CutPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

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
  const Stretches whole{{0, cut.Moves - 1}};
  plan.Needs.clear();
  plan.Needs.reserve(static_cast<std::size_t>(plan.Count));
  plan.SlowPlunge = SlowPlunge(cut);
  const CutHeights heights = plan.Count > 1 ? HeightsOf(cut) : CutHeights();
  for (std::int64_t j = 1; j <= plan.Count; ++j) {
    const Decimal previous = j == 1 ? cut.Top : plan.Level(cut, j - 1);
    // The last pass, the source's own lines, leaves out only what the pass
    // before ran at the same heights, before and between the lines it
    // needs: its repeats are the source's, and it ends where the cut ends.
    plan.Needs.push_back(j == 1 && plan.Count == 1 ? whole
                         : j == plan.Count
                             ? NeededLines(cut, previous, cut.Lowest, heights, /*last=*/true)
                             : NeededLines(cut, previous, plan.Level(cut, j), heights));
  }
}

namespace {


constexpr double kRapidStartMinutes = 0.2 / 60;

double Mm(const Cut& cut) { return cut.StartState.Inch ? 25.4 : 1.0; }

// The length of a line's path in X and Y, in millimetres, for the time a
// stretch of lines takes: a short arc by its chord (no longer than the
// arc), a full circle by its circumference (its key's ends and centre, on
// the memory's 1 µm grid).
double PathLengthMm(const CutLine& line, double mm) {
  const double chord = std::hypot((line.ToX.Value - line.FromX.Value).ToDouble(),
                                  (line.ToY.Value - line.FromY.Value).ToDouble()) *
                       mm;
  if (chord != 0 || !line.Key || line.Key->K.Kind == 0) return chord;
  const RetraceMemory::Key& k = line.Key->K;
  return 6.283185307179586 * 1e-3 *
         std::hypot(static_cast<double>(k.X0) - k.CentreX, static_cast<double>(k.Y0) - k.CentreY);
}

}  // namespace

namespace {

bool Known(const CutLine& line) {
  return line.FromZ.Known && line.ToZ.Known && line.FromX.Known && line.FromY.Known &&
         line.ToX.Known && line.ToY.Known;
}

// Whether a pass may leave the line out where it runs along a path the
// pass has run at its level.
bool Repeatable(const CutLine& line) {
  return line.Plain && !line.Incremental && line.Moves && Known(line) && line.Key && !line.Still;
}

}  // namespace

bool operator<(const Height& a, const Height& b) {
  const double apart = 1e-9 * (1 + std::fabs(a.Near) + std::fabs(b.Near));
  if (a.Near < b.Near - apart) return true;
  if (a.Near > b.Near + apart) return false;
  return a.Exact < b.Exact;
}

CutHeights HeightsOf(const Cut& cut) {
  CutHeights all;
  std::vector<LineHeights>& heights = all.Lines;
  heights.resize(cut.Moves);

  // The lines a pass may leave out along a path it has run, by their
  // path's key and then in order.
  std::vector<std::pair<RetraceMemory::Key, std::size_t>> paths;
  for (std::size_t i = 0; i < cut.Moves; ++i) {
    const CutLine& line = cut.Lines[i];
    LineHeights& h = heights[i];
    if (!line.Plain || line.Incremental) continue;
    if (!line.Moves) {
      h.What = LineHeights::Kind::NoMove;
      all.NoMoves = true;
      continue;
    }
    if (!Known(line)) continue;
    h.What = LineHeights::Kind::Heights;
    h.Still = line.Still && line.OnPath;
    h.Lift = h.Still && line.FromZ.Value < line.ToZ.Value;
    h.Low = Height(std::min(line.FromZ.Value, line.ToZ.Value));
    h.High = Height(std::max(line.FromZ.Value, line.ToZ.Value));
    if (!all.HighestLow || *all.HighestLow < h.Low) all.HighestLow = h.Low;
    if (h.Still && !h.Lift && (!all.LowestStill || h.High < *all.LowestStill))
      all.LowestStill = h.High;
    if (Repeatable(line)) paths.emplace_back(line.Key->K, i);
  }
  // A lift before any later line that is no lift (of any kind).
  bool lift = false;
  for (const LineHeights& h : heights) {
    if (h.Lift) lift = true;
    else if (lift) all.LiftsBefore = true;
  }
  auto tie = [](const RetraceMemory::Key& k) {
    return std::tie(k.X0, k.Y0, k.X1, k.Y1, k.CentreX, k.CentreY, k.Length, k.Kind);
  };
  std::sort(paths.begin(), paths.end(), [&](const auto& a, const auto& b) {
    return tie(a.first) < tie(b.first) || (a.first == b.first && a.second < b.second);
  });
  for (std::size_t k = 1; k < paths.size(); ++k) {
    if (!(paths[k].first == paths[k - 1].first)) continue;
    LineHeights& before = heights[paths[k - 1].second];
    const Height& lowest = before.Earlier && *before.Earlier < before.High ? *before.Earlier
                                                                          : before.High;
    heights[paths[k].second].Earlier = lowest;
    if (!all.LowestEarlier || lowest < *all.LowestEarlier) all.LowestEarlier = lowest;
  }
  return all;
}

Stretches NeededLines(const Cut& cut, const Decimal& previous, const Decimal& level) {
  return NeededLines(cut, previous, level, HeightsOf(cut));
}

Stretches NeededLines(const Cut& cut, const Decimal& previousLevel, const Decimal& passLevel,
                      const CutHeights& heights, bool last) {
  const Stretches whole{{0, cut.Moves - 1}};
  // Only where every position is absolute and each line's heights are its
  // Z words: no arc in the XZ or YZ plane, no incremental move.
  if (!cut.Arcs.empty() || cut.StartState.Incremental || !cut.Start.Z.Known || !cut.Start.X.Known ||
      !cut.Start.Y.Known)
    return whole;
  const Height previous(previousLevel), level(passLevel);
  // Nothing air but lifts at the very end: the whole cut, as below.
  if (!heights.AnyAir(previous, level)) return whole;
  std::vector<char> air(cut.Moves, 0), lift(cut.Moves, 0);
  for (std::size_t i = 0; i < cut.Moves; ++i) {
    const LineHeights& h = heights.Lines[i];
    if (h.What == LineHeights::Kind::Never) continue;
    if (h.What == LineHeights::Kind::NoMove) {
      air[i] = 1;
      continue;
    }
    // At or above the pass before's level at both ends, a line runs at its
    // own heights in both passes: the pass before had the tool there.
    if (!(h.Low < previous)) {
      air[i] = 1;
      continue;
    }
    if (h.Lift) {
      air[i] = lift[i] = 1;
      continue;
    }
    // Held at the level: no move where straight up or down, else air
    // where an earlier line along its path is held there too.
    if (!(level < h.High)) {
      if (h.Still)
        air[i] = 1;
      else if (!last && h.Earlier && !(level < *h.Earlier))
        air[i] = 1;
    }
  }
  Stretch span{0, cut.Moves - 1};
  while (span.First < cut.Moves && air[span.First]) ++span.First;
  if (span.First >= cut.Moves) return whole;
  // The line the pass starts at needs the feed in force before it; and
  // leaving lines out must save more than the bridge's feed down to it
  // (a rapid down onto the floor is quicker as it stands).
  if (span.First > 0) {
    const Value& feed = cut.Lines[span.First - 1].FeedAfter;
    if (!feed.Set || !(feed.Number > Decimal()) ||
        !(GapMinutes(cut, 0, span.First - 1, passLevel) >
          Clearance(cut).ToDouble() / feed.Number.ToDouble()))
      span.First = 0;
  }
  // The feed the next pass starts in stays set.  A lift alone at the end
  // stays: the way back would lift there anyway.
  auto trailing = [&](std::size_t i, bool lifts) {
    return !last && air[i] && (lifts || !lift[i]) &&
           (!cut.Lines[i].Moves || !cut.Lines[i].HasFeed);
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
        BridgeMinutes(cut, i, end, passLevel) < GapMinutes(cut, i, end, passLevel)) {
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
    const double length = std::hypot(PathLengthMm(line, mm), dz);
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

bool SlowPlunge(const Cut& cut) {
  const CutLine& line = cut.Lines.front();
  if (!line.Still || !line.OnPath || line.Mode != Motion::Linear || line.Incremental ||
      !cut.Start.Z.Known || !line.ToZ.Known || !(line.ToZ.Value < line.FromZ.Value))
    return false;
  // Only where the feed is slower than a rapid, by the time estimate.
  return line.PerMinute && line.FeedAfter.Set &&
         line.FeedAfter.Number.ToDouble() * Mm(cut) < kDefaultRapidRate;
}

std::optional<Decimal> PlungeStart(const Cut& cut, const CutPlan& plan, const Decimal& cleared) {
  if (!plan.SlowPlunge) return std::nullopt;
  const CutLine& line = cut.Lines.front();
  const Decimal down = std::max(line.ToZ.Value, cleared) + Clearance(cut);
  if (!(down < cut.Start.Z.Value)) return std::nullopt;
  return down;
}

}  // namespace kw::general
