// Arcs in the XZ and YZ planes below Z 0 (lead-in and lead-out arcs at
// depth, the concave and convex arcs of 3D contours).  On the lower half of
// its circle an arc's height is a convex function of the position across,
// so straight moves between points on or above it stay on or above it
// everywhere, and held at a pass level they cut no deeper than the level or
// the source.  Any other arc is cut in pieces (WritePlaneArcPieces).  The
// last pass is the source's own arc.  Straight moves would stray sideways
// from a helix's path in X and Y, so a helix is cut as itself, raised
// (WritePlaneArcRaised).
//
// The points are found with plain arithmetic and square roots only (no
// sines or arc tangents, which libraries round differently), so that
// every build writes the same bytes.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "convert/general/GeneralRun.h"
#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

namespace {

// More straight moves than this for one arc: Max step is too small for it.
constexpr int kMostPieces = 20000;

double Pow10(int scale) { return scale == 3 ? 1e3 : 1e5; }

// Where a direction points, as a number in [0, 4) that grows with its
// angle counter-clockwise from +u: the order of angles without computing
// one.
double PseudoAngle(double u, double v) {
  const double p = v / (std::fabs(u) + std::fabs(v));  // -1 .. 1
  return u >= 0 ? (p < 0 ? 4 + p : p) : 2 - p;
}

// How far `to` lies from `from`, turning the arc's way, in [0, 4).
double Ahead(double from, double to, bool ccw) {
  double d = ccw ? to - from : from - to;
  while (d < 0) d += 4;
  while (d >= 4) d -= 4;
  return d;
}

struct Frame {
  double Su, Sv, Eu, Ev;  // the ends, from the centre
  bool Yz;
  // (u, v) of a direction: up is +u in G18 (u is Z), +v in G19 (v is Z).
  double UpU() const { return Yz ? 0 : 1; }
  double UpV() const { return Yz ? 1 : 0; }
};

// Whether the arc passes the direction (du, dv) strictly between its ends.
bool PassesDirection(const Frame& f, bool ccw, double du, double dv) {
  const double start = PseudoAngle(f.Su, f.Sv);
  const double span = Ahead(start, PseudoAngle(f.Eu, f.Ev), ccw);
  const double at = Ahead(start, PseudoAngle(du, dv), ccw);
  return at > 0 && at < span;
}

Frame FrameOf(const ArcGeometry& g, bool yz) {
  return {g.Start.U - g.CentreU, g.Start.V - g.CentreV, g.End.U - g.CentreU,
          g.End.V - g.CentreV, yz};
}

}  // namespace

std::int32_t GeneralRun::CheckPlaneArc(std::string_view line, const LineEffect& effect) {
  if (interpreter_.State().Incremental)
    Refuse("an arc in the XZ or YZ plane below Z 0 in incremental distance mode", line);
  const std::optional<ArcGeometry> geometry = CheckArc(line, effect);
  if (!geometry) Refuse("an arc in the XZ or YZ plane from or to an unknown position", line);
  const bool yz = effect.ArcPlane == Plane::YZ;
  const bool ccw = effect.Mode == Motion::ArcCcw;
  const ArcGeometry& g = *geometry;
  const bool helix = g.Start.W != g.End.W;
  const Frame f = FrameOf(g, yz);
  // Its points are found on the output's grid in 64-bit integers: the
  // circle must lie well inside their range (2^60 grid units, 1.15e15 mm),
  // with room for the steps between them.
  {
    const double reach = std::fabs(g.CentreU) + std::fabs(g.CentreV) +
                         std::sqrt(std::max(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev));
    if (!(reach * Pow10(GridScale()) < 0x1p60))
      Refuse("an arc in the XZ or YZ plane below Z 0 too far from zero for the output's grid",
             line);
  }
  const double startUp = yz ? f.Sv : f.Su, endUp = yz ? f.Ev : f.Eu;
  // An end off its circle makes the path a spiral between the two radii.
  // The moves are measured against one circle, so the radii may differ by
  // no more than a tenth of Max step (the step's bound keeps 0.9 of it for
  // the moves) and 0.02 mm, within which the spiral strays across past the
  // passes by no more than a cutter's width covers.
  {
    const bool inch = interpreter_.State().Inch;
    const double off = std::fabs(std::sqrt(f.Su * f.Su + f.Sv * f.Sv) -
                                 std::sqrt(f.Eu * f.Eu + f.Ev * f.Ev)) *
                       (inch ? 25.4 : 1.0);
    if (!(off <= 0.02 && off <= 0.1 * maxStep_))
      Refuse("an arc in the XZ or YZ plane below Z 0 whose end is off its circle by more than "
             "a tenth of Max step or 0.02 mm",
             line);
  }
  // Ends in one direction from the centre, or all but, on radii a little
  // apart: the reader takes that for a whole turn (or for none, by a
  // hair's rounding of its angles), not the short way between them.
  const double span = Ahead(PseudoAngle(f.Su, f.Sv), PseudoAngle(f.Eu, f.Ev), ccw);
  if ((f.Su == f.Eu && f.Sv == f.Ev) || span < 1e-9 || span > 4 - 1e-9)
    Refuse("a full circle in the XZ or YZ plane below Z 0", line);
  // On the lower half of its circle: both ends at or below the centre's
  // height (an end at it, as an R-form centre computes it), and the top
  // of the circle not passed.
  const double slack = 1e-9 * std::max(1.0, std::fabs(f.Su) + std::fabs(f.Sv));
  const bool lower =
      !(startUp > slack || endUp > slack || PassesDirection(f, ccw, f.UpU(), f.UpV()));
  for (const TWord& w : block_.Words) {
    const bool allowed = w.Letter == 'N' || w.Letter == 'X' || w.Letter == 'Y' ||
                         w.Letter == 'Z' || w.Letter == 'I' || w.Letter == 'J' ||
                         w.Letter == 'K' || w.Letter == 'R' || w.Letter == 'F' ||
                         (w.Letter == 'G' && (w.Value == Decimal::Whole(2) ||
                                              w.Value == Decimal::Whole(3) ||
                                              w.Value == Decimal::Whole(17) ||
                                              w.Value == Decimal::Whole(18) ||
                                              w.Value == Decimal::Whole(19)));
    if (!allowed)
      Refuse("an arc in the XZ or YZ plane below Z 0 on a line with other words", line);
  }
  // The straight moves may stay above the arc by at most 0.9 Max step
  // (the last pass cuts that much below them); with the points raised onto
  // the grid and a step more, that leaves this much for the sagitta.
  const double unit = Pow10(GridScale());
  const double gap = 0.9 * StepLimit(maxStep_, interpreter_.State().Inch).Units();
  if (!helix && !(gap / 2 > 2 / unit))
    Refuse("an arc in the XZ or YZ plane below Z 0 with a Max step too small to cut it in "
           "straight moves on the output's grid",
           line);
  PlaneArc arc;
  arc.Geometry = g;
  arc.Yz = yz;
  arc.Ccw = ccw;
  arc.Gap = gap;
  arc.Limit = StepLimit(maxStep_, interpreter_.State().Inch).Units();
  arc.Text = line;
  arc.Number = lineNumber_;
  arc.FromS = yz ? effect.From.Y.Value : effect.From.X.Value;
  arc.ToS = yz ? effect.To.Y.Value : effect.To.X.Value;
  arc.FromZ = effect.From.Z.Value;
  arc.ToZ = effect.To.Z.Value;
  if (effect.FeedWord) arc.Feed = {effect.FeedWord->Value, true};
  for (const TWord& w : block_.Words)
    if (w.Letter == 'G' && w.Value != Decimal::Whole(2) && w.Value != Decimal::Whole(3))
      arc.PlaneWord = true;
  arc.Lowest = PlaneArcLowest(arc, GridScale());
  arc.Lower = lower;
  arc.Helix = helix;
  arc.CentreAbsolute = effect.ArcCentreAbsolute;
  if (helix)
    for (const TWord& w : block_.Words)
      if (w.Letter != 'N' && w.Letter != 'G' && w.Letter != 'Z') arc.Words.push_back(w);
  cut_.Arcs.push_back(arc);
  return static_cast<std::int32_t>(cut_.Arcs.size() - 1);
}

Decimal GeneralRun::PlaneArcLowest(const PlaneArc& arc, int scale) {
  const Frame f = FrameOf(arc.Geometry, arc.Yz);
  // Past the bottom of the circle, the bottom; else the lower end, exactly.
  if (!PassesDirection(f, arc.Ccw, -f.UpU(), -f.UpV())) {
    // An end a little off the circle makes the path a spiral, its radius
    // changing along the way: it can dip below both ends (from the bottom
    // of its circle, a growing radius goes deeper first).  Bound it by the
    // larger radius at the angle nearest the bottom.
    const double rs = std::sqrt(f.Su * f.Su + f.Sv * f.Sv);
    const double re = std::sqrt(f.Eu * f.Eu + f.Ev * f.Ev);
    if (rs == re || !(rs > 0) || !(re > 0)) return std::min(arc.FromZ, arc.ToZ);
    const double downS = -(arc.Yz ? f.Sv : f.Su), downE = -(arc.Yz ? f.Ev : f.Eu);
    const double nearest = std::max(downS / rs, downE / re);
    const double bottom =
        (arc.Yz ? arc.Geometry.CentreV : arc.Geometry.CentreU) - std::max(rs, re) * nearest;
    const Decimal below = Decimal::FromUnits(
        static_cast<std::int64_t>(std::floor(bottom * Pow10(scale))), scale);
    return std::min({below, arc.FromZ, arc.ToZ});
  }
  const double r = std::sqrt(std::max(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev));
  const double bottom = (arc.Yz ? arc.Geometry.CentreV : arc.Geometry.CentreU) - r;
  const Decimal below = Decimal::FromUnits(
      static_cast<std::int64_t>(std::floor(bottom * Pow10(scale))), scale);
  return std::min({below, arc.FromZ, arc.ToZ});
}

Motion GeneralRun::WritePlaneArc(const PlaneArc& arc, const Decimal& level) {
  if (arc.Helix) return WritePlaneArcRaised(arc, level);
  if (!arc.Pieces && WritePlaneArcLower(arc, level)) {
    for (const std::string& line : arcLines_) out_.AppendLine(line);
    return Motion::Linear;
  }
  WritePlaneArcPieces(arc, level);
  return Motion::Linear;
}

// A helix, raised as a whole so that its lowest point is at the level: it
// runs over the source's own path in X and Y, everywhere the same height
// above the source, and from one pass to the next that height falls by the
// step between their levels.  Straight up onto it from where the pass
// reaches its start, and down from its end to where the pass goes on.
Motion GeneralRun::WritePlaneArcRaised(const PlaneArc& arc, const Decimal& level) {
  const Decimal lift = level - arc.Lowest;
  const Decimal startZ = arc.FromZ + lift, endZ = arc.ToZ + lift;
  std::string text;
  if (startZ != std::max(arc.FromZ, level)) {
    text = "G01 Z";
    AppendNumber(startZ, text);
    out_.AppendLine(text);
  }
  text.clear();
  if (arc.PlaneWord) text += arc.Yz ? "G19 " : "G18 ";
  text += arc.Ccw ? "G03" : "G02";
  bool wroteZ = false;
  auto z = [&] {
    text += " Z";
    AppendNumber(endZ, text);
    wroteZ = true;
  };
  for (const TWord& w : arc.Words) {
    if (!wroteZ && (w.Letter == 'I' || w.Letter == 'J' || w.Letter == 'K' || w.Letter == 'R' ||
                    w.Letter == 'F'))
      z();
    text += ' ';
    text += w.Letter;
    // With absolute centres the centre's height is raised with the ends.
    AppendNumber(w.Letter == 'K' && arc.CentreAbsolute ? w.Value + lift : w.Value, text);
  }
  if (!wroteZ) z();
  out_.AppendLine(text);
  const Decimal after = std::max(arc.ToZ, level);
  if (after == endZ) return arc.Ccw ? Motion::ArcCcw : Motion::ArcCw;
  text = "G01 Z";
  AppendNumber(after, text);
  out_.AppendLine(text);
  return Motion::Linear;
}

// On the lower half the straight moves may stay up to Gap above the level
// where the arc is below it, and the next pass, held at its own level
// there, would cut that much more than the step between the levels.  So
// the passes of the lower half are tried first, and each is compared with
// the one after it (the last with the arc itself): nowhere may it lie more
// than Max step above it.  Else, or where a pass rises too steeply, every
// pass of the arc is cut in pieces, whose moves stay at most Gap above the
// arc or else at the level, and so follow one another soundly.
void GeneralRun::PlanPlaneArcs(const PassLevels& levels) {
  for (PlaneArc& arc : cut_.Arcs) {
    if (arc.Helix) continue;
    arc.Pieces = !arc.Lower;
    if (arc.Pieces) continue;
    const ArcGeometry& g = arc.Geometry;
    const Frame f = FrameOf(g, arc.Yz);
    const double r2 = std::max(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev);
    const double centreUp = arc.Yz ? g.CentreV : g.CentreU;
    const double centreAcross = arc.Yz ? g.CentreU : g.CentreV;
    const double tolerance = 1e-12 * (1 + std::fabs(cut_.Lowest.ToDouble()));
    // How far the polyline `above` lies above the polyline `below`, at most:
    // at a corner of either.  Both run across in one direction.
    auto higher = [](const std::vector<std::pair<double, double>>& above,
                     const std::vector<std::pair<double, double>>& below) {
      auto height = [](const std::vector<std::pair<double, double>>& p, double x) {
        // The first corner past x, found by halving (the corners run one way).
        const bool up = p.back().first >= p.front().first;
        std::size_t lo = 0, hi = p.size() - 1;
        while (hi - lo > 1) {
          const std::size_t mid = (lo + hi) / 2;
          if (up ? p[mid].first < x : p[mid].first > x) lo = mid; else hi = mid;
        }
        double best = 1e300;
        for (std::size_t i = lo; i + 1 < p.size() && i <= hi + 1; ++i) {
          const auto [a, za] = p[i];
          const auto [b, zb] = p[i + 1];
          if (x < std::min(a, b) || x > std::max(a, b)) continue;
          best = std::min(best, a == b ? std::min(za, zb) : za + (zb - za) * (x - a) / (b - a));
        }
        return best;
      };
      double most = -1e300;
      for (const auto& q : above) most = std::max(most, q.second - height(below, q.first));
      for (const auto& q : below) most = std::max(most, height(above, q.first) - q.second);
      return most;
    };
    std::vector<std::pair<double, double>> before;
    // From the first pass, at level 1: the stock's top before it is Z 0.
    for (std::int64_t j = 1; j < levels.Count() && !arc.Pieces; ++j) {
      const Decimal level = levels.Level(j);
      if (!(arc.Lowest < level)) break;
      if (!WritePlaneArcLower(arc, level) ||
          (!before.empty() && !(higher(before, arcPoints_) <= arc.Limit + tolerance)))
        arc.Pieces = true;
      before = arcPoints_;
    }
    if (arc.Pieces || before.empty()) continue;
    // The last of them against the arc itself, on the circle of the larger
    // radius, the deepest the arc can be: each move is highest above it at
    // an end or where the circle's slope is the move's.
    for (std::size_t i = 0; i + 1 < before.size() && !arc.Pieces; ++i) {
      const auto [a, za] = before[i];
      const auto [b, zb] = before[i + 1];
      if (a == b) continue;
      const double k = (zb - za) / (b - a);
      for (const double x : {a, b, centreAcross + k * std::sqrt(r2) / std::sqrt(1 + k * k)}) {
        if (x < std::min(a, b) || x > std::max(a, b)) continue;
        const double d = x - centreAcross;
        const double arcZ = centreUp - std::sqrt(std::max(0.0, r2 - d * d));
        if (!(za + k * (x - a) - arcZ <= arc.Limit + tolerance)) arc.Pieces = true;
      }
    }
  }
}

bool GeneralRun::WritePlaneArcLower(const PlaneArc& arc, const Decimal& level) {
  arcLines_.clear();
  bool steep = false;
  const ArcGeometry& g = arc.Geometry;
  const Frame f = FrameOf(g, arc.Yz);
  const double unit = Pow10(GridScale());
  // The circle of the smaller radius: where the arc's radius changes along
  // it, that circle lies on or above it.
  const double r2 = std::min(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev);
  const double centreUp = arc.Yz ? g.CentreV : g.CentreU;
  const double centreAcross = arc.Yz ? g.CentreU : g.CentreV;
  const Decimal lo = std::min(arc.FromS, arc.ToS), hi = std::max(arc.FromS, arc.ToS);
  const double r = std::sqrt(r2);
  const double sag = (arc.Gap / 2 - 2 / unit) / 4;
  const char across = arc.Yz ? 'Y' : 'X';
  bool first = true;
  // Each straight move is checked: at most Gap above the circle, or the
  // level where the circle is below it, wherever the move is below Z 0.
  // Both are convex: the gap is largest at an end, where the circle's
  // slope is the move's, or where the circle crosses the level.
  Decimal fromS = arc.FromS, fromZ = std::max(arc.FromZ, level);
  arcPoints_.assign(1, {fromS.ToDouble(), fromZ.ToDouble()});
  auto check = [&](const Decimal& toS, const Decimal& toZ) {
    const double a = fromS.ToDouble(), b = toS.ToDouble();
    const double za = fromZ.ToDouble(), zb = toZ.ToDouble();
    if (std::min(za, zb) >= 0) return;
    double worst = 0;
    auto circle = [&](double x) {
      const double d = x - centreAcross;
      return centreUp - std::sqrt(std::max(0.0, r2 - d * d));
    };
    auto chord = [&](double x) { return a == b ? std::min(za, zb) : za + (zb - za) * (x - a) / (b - a); };
    const double floor = level.ToDouble();
    auto at = [&](double x) {
      if (x >= std::min(a, b) && x <= std::max(a, b))
        worst = std::max(worst, chord(x) - std::max(circle(x), floor));
    };
    at(a);
    at(b);
    if (a != b) {
      const double k = (zb - za) / (b - a);
      at(centreAcross + k * r / std::sqrt(1 + k * k));
    }
    const double depth = centreUp - floor;
    if (depth > 0 && depth < r) {
      const double half = std::sqrt(r2 - depth * depth);
      at(centreAcross - half);
      at(centreAcross + half);
    }
    if (!(worst <= arc.Gap)) steep = true;
  };
  auto move = [&](const Decimal& at, const Decimal& z) {
    check(at, z);
    arcPoints_.push_back({at.ToDouble(), z.ToDouble()});
    fromS = at;
    fromZ = z;
    std::string text;
    if (first && arc.PlaneWord) text += arc.Yz ? "G19 " : "G18 ";
    text += "G01 ";
    text += across;
    AppendNumber(at, text);
    text += " Z";
    AppendNumber(z, text);
    if (first && arc.Feed.Set) {
      text += " F";
      AppendNumber(arc.Feed.Number, text);
    }
    arcLines_.push_back(std::move(text));
    first = false;
  };
  Decimal last = arc.FromS;
  double u = f.Su, v = f.Sv;
  for (int k = 0;; ++k) {
    if (k == kMostPieces)
      Refuse("an arc in the XZ or YZ plane below Z 0 too large for Max step to cut it in "
             "straight moves",
             arc.Text, arc.Number);
    // Turned by an angle whose sagitta, seen straight down where the circle
    // is this steep, is at most `sag`; above Z 0 it may be coarse.
    const double upHere = arc.Yz ? v : u;
    const double steep = std::max(-upHere / r, 1e-6);
    const double angle = centreUp + upHere >= 0
                             ? 0.0436
                             : std::min(0.0436, std::sqrt(8 * sag * steep / r));
    const double t = angle / 2, t2 = t * t;  // tan(angle / 2) > angle / 2: it turns less
    const double c = (1 - t2) / (1 + t2), s = (arc.Ccw ? 2 : -2) * t / (1 + t2);
    const double nu = u * c - v * s, nv = u * s + v * c;
    u = nu;
    v = nv;
    // Past the end: the end lies behind the turned radius.
    const double cross = u * f.Ev - v * f.Eu, dot = u * f.Eu + v * f.Ev;
    if ((arc.Ccw ? cross < 0 : cross > 0) || (cross == 0 && dot > 0)) break;
    const double point = centreAcross + (arc.Yz ? u : v);
    Decimal at = Decimal::FromUnits(static_cast<std::int64_t>(std::llround(point * unit)),
                                    GridScale());
    at = std::clamp(at, lo, hi);
    if (at == last || at == arc.ToS) continue;
    // The height of the circle there, raised onto the grid and one step
    // more, for the rounding of the doubles.
    const double d = at.ToDouble() - centreAcross;
    const double up = centreUp - std::sqrt(std::max(0.0, r2 - d * d));
    const Decimal z = Decimal::FromUnits(static_cast<std::int64_t>(std::ceil(up * unit)) + 1,
                                         GridScale());
    move(at, std::max(z, level));
    last = at;
  }
  move(arc.ToS, std::max(arc.ToZ, level));
  return !steep;
}

// Any other arc: over the upper half of its circle its height is a concave
// function of the position across, and straight moves between points on
// it would cut below it.  The arc is cut in pieces between the points
// where it turns back across (where the circle is vertical), each piece a
// function of the position across:
//
//  - on the lower half, straight moves between points raised onto the
//    grid, as above;
//  - on the upper half, straight moves whose ends lie on or above the
//    tangent at the middle of the stretch between them: each move lies on
//    or above that tangent, and the tangent above the circle;
//  - from one piece to the next, straight up or down at the last point of
//    the grid short of where the arc turns, so that no pass reaches across
//    beyond the arc.  There the arc covers the position twice and cuts as
//    deep as its lower piece: the move stays at or above that.
//
// Every move is checked wherever it is below Z 0: on or above the arc, and
// at most Gap above it or else at the level.
void GeneralRun::WritePlaneArcPieces(const PlaneArc& arc, const Decimal& level) {
  const ArcGeometry& g = arc.Geometry;
  const Frame f = FrameOf(g, arc.Yz);
  const int scale = GridScale();
  const double unit = Pow10(scale);
  const double rs2 = f.Su * f.Su + f.Sv * f.Sv, re2 = f.Eu * f.Eu + f.Ev * f.Ev;
  // Where the radius changes along the arc, it lies between the circles of
  // its smaller and its larger radius.
  const double rMin = std::sqrt(std::min(rs2, re2)), rMax = std::sqrt(std::max(rs2, re2));
  const double centreUp = arc.Yz ? g.CentreV : g.CentreU;
  const double centreAcross = arc.Yz ? g.CentreU : g.CentreV;
  const double sag = (arc.Gap / 2 - 2 / unit) / 4;
  const double floorZ = level.ToDouble();
  const Decimal startZ = std::max(arc.FromZ, level), endZ = std::max(arc.ToZ, level);
  constexpr double kEps = 1e-9;  // far below the grid: the rounding of the doubles

  // The ends of the pieces: the arc's ends, and between them the points
  // where it turns back across, in the order it passes them.
  struct Turn {
    double Ahead;
    int Sign;  // +1 at the far side across, -1 at the near side
  };
  Turn turns[2];
  int turnCount = 0;
  const double start = PseudoAngle(f.Su, f.Sv);
  for (const int sign : {1, -1}) {
    const double du = arc.Yz ? sign : 0, dv = arc.Yz ? 0 : sign;
    if (PassesDirection(f, arc.Ccw, du, dv))
      turns[turnCount++] = {Ahead(start, PseudoAngle(du, dv), arc.Ccw), sign};
  }
  if (turnCount == 2 && turns[1].Ahead < turns[0].Ahead) std::swap(turns[0], turns[1]);
  Decimal bounds[4];
  int boundCount = 0;
  bounds[boundCount++] = arc.FromS;
  for (int i = 0; i < turnCount; ++i) {
    // The last point of the grid inside the circle of the smaller radius,
    // which the arc reaches; not short of the arc's end beside it.
    const double side = centreAcross + turns[i].Sign * rMin;
    const std::int64_t n = static_cast<std::int64_t>(turns[i].Sign > 0 ? std::floor(side * unit)
                                                                       : std::ceil(side * unit));
    Decimal at = Decimal::FromUnits(n, scale);
    const Decimal& end = i == 0 ? arc.FromS : arc.ToS;
    if (turns[i].Sign > 0 ? end > at : end < at) at = end;
    if (turnCount == 1) {
      if (turns[i].Sign > 0 ? arc.ToS > at : arc.ToS < at) at = arc.ToS;
    }
    bounds[boundCount++] = at;
  }
  bounds[boundCount++] = arc.ToS;

  // Moves: each ends at a vertex; Piece is the piece the move follows, or
  // -1 straight up or down over an end, -2 over a turn.
  struct Vertex {
    Decimal S, Z;
    int Piece;
  };
  std::vector<Vertex> path;
  std::vector<Decimal> at;
  std::vector<double> tangentUp, tangentSlope;
  std::vector<bool> upper(boundCount, false);
  auto circle = [&](double r, double sigma, double x) {
    const double d = x - centreAcross;
    return centreUp + sigma * std::sqrt(std::max(0.0, r * r - d * d));
  };
  auto raised = [&](double z) {
    // Over the upper half a tangent next to where the arc turns back can be
    // all but vertical: its height there is out of the grid's range.
    if (!(std::fabs(z * unit) < 0x1p61))
      Refuse("an arc in the XZ or YZ plane below Z 0 too steep for Max step to cut it in "
             "straight moves on the output's grid",
             arc.Text, arc.Number);
    return Decimal::FromUnits(static_cast<std::int64_t>(std::ceil(z * unit)) + 1, scale);
  };
  std::size_t vertices = 0;
  for (int p = 0; p + 1 < boundCount; ++p) {
    const Decimal from = bounds[p], to = bounds[p + 1];
    if (from == to) continue;
    const int dir = to > from ? 1 : -1;
    // G3 in G18 turns from Z toward X, in G19 from Y toward Z.
    upper[p] = (dir > 0) == (arc.Ccw != arc.Yz);
    const double sigma = upper[p] ? 1 : -1;
    const double r = upper[p] ? rMax : rMin;  // the circle on or above the arc
    at.assign(1, from);
    // Points of the grid between, as far apart as the circle's curvature
    // there lets a straight move stay within `sag` of it.
    std::int64_t n = static_cast<std::int64_t>(dir > 0 ? std::floor(from.ToDouble() * unit)
                                                       : std::ceil(from.ToDouble() * unit));
    auto reach = [&](double x) {
      const double d = x - centreAcross, q = r * r - d * d;
      if (!(q > 0)) return 0.0;
      // sqrt(8 sag / curvature), the curvature r^2 / q^1.5
      return std::sqrt(8 * sag) * std::sqrt(q) * std::sqrt(std::sqrt(q)) / r;
    };
    for (;;) {
      const double x = static_cast<double>(n) / unit;
      double step = std::min(reach(x), 0.0436 * r);
      step = std::min(step, reach(x + dir * step));
      n += dir * std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(step * unit)));
      const Decimal next = Decimal::FromUnits(n, scale);
      if (dir > 0 ? next >= to : next <= to) break;
      if (++vertices > static_cast<std::size_t>(kMostPieces))
        Refuse("an arc in the XZ or YZ plane below Z 0 too large for Max step to cut it in "
               "straight moves",
               arc.Text, arc.Number);
      at.push_back(next);
    }
    // Where the arc crosses the level, and Gap below it, a move would rise
    // too far above one or the other: the points of the grid on either side
    // of each crossing, on either circle.
    for (const double height : {floorZ, floorZ - arc.Gap}) {
      for (const double radius : {rMin, rMax}) {
        const double depth = (height - centreUp) * sigma;
        if (!(depth > 0 && depth < radius)) continue;
        const double half = std::sqrt(radius * radius - depth * depth);
        for (const double x : {centreAcross - half, centreAcross + half}) {
          for (const double u : {std::floor(x * unit), std::ceil(x * unit)}) {
            const Decimal c = Decimal::FromUnits(static_cast<std::int64_t>(u), scale);
            if (dir > 0 ? (c > from && c < to) : (c < from && c > to)) at.push_back(c);
          }
        }
      }
    }
    if (dir > 0)
      std::sort(at.begin() + 1, at.end());
    else
      std::sort(at.begin() + 1, at.end(), std::greater<>());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    at.push_back(to);
    // Over the upper half, the tangent at the middle of each stretch.
    tangentUp.clear();
    tangentSlope.clear();
    if (upper[p]) {
      for (std::size_t i = 0; i + 1 < at.size(); ++i) {
        const double m = (at[i].ToDouble() + at[i + 1].ToDouble()) / 2;
        const double d = m - centreAcross, q = std::sqrt(std::max(0.0, r * r - d * d));
        if (!(q > 0))
          Refuse("an arc in the XZ or YZ plane below Z 0 too steep for Max step to cut it in "
                 "straight moves on the output's grid",
                 arc.Text, arc.Number);
        tangentUp.push_back(centreUp + q + (d / q) * m);
        tangentSlope.push_back(-d / q);
      }
    }
    for (std::size_t i = 0; i < at.size(); ++i) {
      const double x = at[i].ToDouble();
      double z = circle(r, sigma, x);
      if (upper[p]) {
        if (i > 0) z = std::max(z, tangentUp[i - 1] + tangentSlope[i - 1] * x);
        if (i + 1 < at.size()) z = std::max(z, tangentUp[i] + tangentSlope[i] * x);
      }
      Decimal height = std::max(raised(z), level);
      // Not below the tool where the arc starts, nor where it ends.
      if (p == 0 && i == 0) height = std::max(height, startZ);
      if (p + 2 == boundCount && i + 1 == at.size()) height = std::max(height, endZ);
      path.push_back({at[i], height, i == 0 ? (p == 0 ? -1 : -2) : p});
    }
  }
  path.push_back({arc.ToS, endZ, -1});

  // Moves held at the level one after another in the same direction are
  // one move.
  std::vector<Vertex> moves;
  Decimal lastS = arc.FromS, lastZ = startZ;
  for (const Vertex& v : path) {
    if (v.S == lastS && v.Z == lastZ) continue;
    if (moves.size() >= 1 && v.Piece >= 0 && v.Z == level && lastZ == level &&
        moves.back().Piece == v.Piece) {
      const Decimal before = moves.size() >= 2 ? moves[moves.size() - 2].S : arc.FromS;
      const Decimal beforeZ = moves.size() >= 2 ? moves[moves.size() - 2].Z : startZ;
      if (beforeZ == level && (lastS > before) == (v.S > lastS) && lastS != before) {
        moves.back() = v;
        lastS = v.S;
        continue;
      }
    }
    moves.push_back(v);
    lastS = v.S;
    lastZ = v.Z;
  }

  auto check = [&](const Decimal& fromS, const Decimal& fromZ, const Vertex& to) {
    const double a = fromS.ToDouble(), b = to.S.ToDouble();
    const double za = fromZ.ToDouble(), zb = to.Z.ToDouble();
    if (std::min(za, zb) >= 0) return;
    if (to.Piece < 0) {
      // Straight up or down: over an end of the arc, not below it; over a
      // turn, not below the lower piece there.
      const Decimal low = std::min(fromZ, to.Z);
      const bool sound =
          (to.Piece == -1 && ((to.S == arc.FromS && low >= arc.FromZ) ||
                              (to.S == arc.ToS && low >= arc.ToZ))) ||
          (to.Piece == -2 && low.ToDouble() >= circle(rMin, -1, a) - kEps);
      if (!sound)
        Refuse("an arc in the XZ or YZ plane below Z 0 whose straight moves on the output's "
               "grid cannot stay on or above it",
               arc.Text, arc.Number);
      return;
    }
    const double sigma = upper[to.Piece] ? 1 : -1;
    const double rOn = upper[to.Piece] ? rMax : rMin, rIn = upper[to.Piece] ? rMin : rMax;
    const double k = (zb - za) / (b - a);
    auto chord = [&](double x) { return za + k * (x - a); };
    auto inside = [&](double x) { return x >= std::min(a, b) && x <= std::max(a, b); };
    // Where the circle's slope is the move's: the move is nearest to it,
    // or farthest from it, there or at an end.
    auto touch = [&](double r) { return centreAcross - sigma * k * r / std::sqrt(1 + k * k); };
    bool sound = true;
    for (const double x : {a, b, touch(rOn)})
      if (inside(x) && chord(x) < circle(rOn, sigma, x) - kEps) sound = false;
    if (!sound)
      Refuse("an arc in the XZ or YZ plane below Z 0 whose straight moves on the output's "
             "grid cannot stay on or above it",
             arc.Text, arc.Number);
    // At most Gap above the arc, or else at the level: then the next pass
    // cuts no more than Max step (at most Gap where this one is above the
    // level, at most the step between the levels where it is at it).
    double worst = -1;
    auto gapAt = [&](double x) {
      if (inside(x))
        worst = std::max(worst, std::min(chord(x) - circle(rIn, sigma, x) - arc.Gap,
                                         chord(x) - floorZ));
    };
    gapAt(a);
    gapAt(b);
    gapAt(touch(rIn));
    for (const double height : {floorZ, floorZ - arc.Gap}) {
      const double depth = (height - centreUp) * sigma;
      if (depth > 0 && depth < rIn) {
        const double half = std::sqrt(rIn * rIn - depth * depth);
        gapAt(centreAcross - half);
        gapAt(centreAcross + half);
      }
    }
    if (!(worst <= 0))
      Refuse("an arc in the XZ or YZ plane below Z 0 too steep for Max step to cut it in "
             "straight moves on the output's grid",
             arc.Text, arc.Number);
  };

  const char across = arc.Yz ? 'Y' : 'X';
  bool first = true;
  Decimal fromS = arc.FromS, fromZ = startZ;
  for (const Vertex& v : moves) {
    check(fromS, fromZ, v);
    fromS = v.S;
    fromZ = v.Z;
    std::string text;
    if (first && arc.PlaneWord) text += arc.Yz ? "G19 " : "G18 ";
    text += "G01 ";
    text += across;
    AppendNumber(v.S, text);
    text += " Z";
    AppendNumber(v.Z, text);
    if (first && arc.Feed.Set) {
      text += " F";
      AppendNumber(arc.Feed.Number, text);
    }
    out_.AppendLine(text);
    first = false;
  }
}

}  // namespace kw
