// Arcs in the XZ and YZ planes below Z 0 (lead-in and lead-out arcs at
// depth).  Only an arc on the lower half of its circle is taken: there its
// height is a convex function of the position across, so straight moves
// between points on or above it stay on or above it everywhere, and held
// at a pass level they cut no deeper than the level or the source.  The
// last pass is the source's own arc.
//
// The points are found with plain arithmetic and square roots only (no
// sines or arc tangents, which libraries round differently), so that
// every build writes the same bytes.
#include <algorithm>
#include <cmath>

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
  if (g.Start.W != g.End.W) Refuse("a helix in the XZ or YZ plane below Z 0", line);
  // On the lower half of its circle: both ends at or below the centre's
  // height, and the top of the circle not passed.
  const Frame f = FrameOf(g, yz);
  const double startUp = yz ? f.Sv : f.Su, endUp = yz ? f.Ev : f.Eu;
  // Ends in one direction from the centre, or all but, on radii a little
  // apart: the reader takes that for a whole turn (or for none, by a
  // hair's rounding of its angles), not the short way between them.
  const double span = Ahead(PseudoAngle(f.Su, f.Sv), PseudoAngle(f.Eu, f.Ev), ccw);
  const bool closed = (f.Su == f.Eu && f.Sv == f.Ev) || span < 1e-9 || span > 4 - 1e-9;
  // An end at the centre's height, as an R-form centre computes it.
  const double slack = 1e-9 * std::max(1.0, std::fabs(f.Su) + std::fabs(f.Sv));
  if (closed || startUp > slack || endUp > slack || PassesDirection(f, ccw, f.UpU(), f.UpV()))
    Refuse("an arc in the XZ or YZ plane below Z 0 that runs over the upper half of its circle",
           line);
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
  if (!(gap / 2 > 2 / unit))
    Refuse("an arc in the XZ or YZ plane below Z 0 with a Max step too small to cut it in "
           "straight moves on the output's grid",
           line);
  PlaneArc arc;
  arc.Geometry = g;
  arc.Yz = yz;
  arc.Ccw = ccw;
  arc.Gap = gap;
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

void GeneralRun::WritePlaneArc(const PlaneArc& arc, const Decimal& level) {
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
    if (!(worst <= arc.Gap))
      Refuse("an arc in the XZ or YZ plane below Z 0 too steep for Max step to cut it in "
             "straight moves on the output's grid",
             arc.Text, arc.Number);
  };
  auto move = [&](const Decimal& at, const Decimal& z) {
    check(at, z);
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
    out_.AppendLine(text);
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
}

}  // namespace kw
