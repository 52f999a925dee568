// Arcs in the XZ and YZ planes below Z 0 (lead-in and lead-out arcs at
// depth).  Only an arc on the lower half of its circle is taken: there its
// height is a convex function of the position across, so straight moves
// between points on or above it stay on or above it everywhere, and held
// at a pass level they cut no deeper than the level or the source.  The
// last pass is the source's own arc.
#include <algorithm>
#include <cmath>

#include "convert/general/GeneralRun.h"
#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

namespace {

constexpr double kPi = 3.14159265358979323846;

double Pow10(int scale) { return scale == 3 ? 1e3 : 1e5; }

// The height and the position across of a point of the plane.
double Up(const PlanePoint& p, bool yz) { return yz ? p.V : p.U; }
double Across(const PlanePoint& p, bool yz) { return yz ? p.U : p.V; }

// Whether the arc passes the angle `a` (radians) strictly between its ends.
bool Passes(const ArcGeometry& g, double a) {
  const double from = g.Sweep >= 0 ? g.StartAngle : g.StartAngle + g.Sweep;
  double offset = a - from;
  while (offset < 0) offset += 2 * kPi;
  while (offset >= 2 * kPi) offset -= 2 * kPi;
  return offset > 0 && offset < std::fabs(g.Sweep);
}

}  // namespace

std::int32_t GeneralRun::CheckPlaneArc(std::string_view line, const LineEffect& effect) {
  if (interpreter_.State().Incremental)
    Refuse("an arc in the XZ or YZ plane below Z 0 in incremental distance mode", line);
  const std::optional<ArcGeometry> geometry = CheckArc(line, effect);
  if (!geometry) Refuse("an arc in the XZ or YZ plane from or to an unknown position", line);
  const bool yz = effect.ArcPlane == Plane::YZ;
  const ArcGeometry& g = *geometry;
  if (g.Start.W != g.End.W) Refuse("a helix in the XZ or YZ plane below Z 0", line);
  // On the lower half of its circle: both ends at or below the centre's
  // height, and the top of the circle not passed.
  const double centreUp = yz ? g.CentreV : g.CentreU;
  const double slack = 1e-9 * std::max(1.0, std::fabs(centreUp));
  if (Up(g.Start, yz) > centreUp + slack || Up(g.End, yz) > centreUp + slack ||
      Passes(g, yz ? kPi / 2 : 0.0) || std::fabs(g.Sweep) >= 2 * kPi)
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
  PlaneArc arc;
  arc.Geometry = g;
  arc.Yz = yz;
  arc.FromS = yz ? effect.From.Y.Value : effect.From.X.Value;
  arc.ToS = yz ? effect.To.Y.Value : effect.To.X.Value;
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
  const ArcGeometry& g = arc.Geometry;
  const double lowest = g.Lowest(arc.Yz);
  const double radius = std::max(g.Radius, g.EndRadius());
  const double bottom = std::min(lowest, (arc.Yz ? g.CentreV : g.CentreU) -
                                             (Passes(g, arc.Yz ? -kPi / 2 : kPi) ? radius : 0.0));
  // An end that is the lowest point is its own number, exactly.
  const Decimal fromZ = Decimal::FromUnits(
      static_cast<std::int64_t>(std::llround(Up(g.Start, arc.Yz) * Pow10(scale))), scale);
  const Decimal ends = std::min(arc.ToZ, fromZ);
  if (std::fabs(bottom - ends.ToDouble()) < 1e-9 && !Passes(g, arc.Yz ? -kPi / 2 : kPi))
    return ends;
  return Decimal::FromUnits(static_cast<std::int64_t>(std::floor(bottom * Pow10(scale))), scale);
}

void GeneralRun::WritePlaneArc(const PlaneArc& arc, const Decimal& level) {
  const ArcGeometry& g = arc.Geometry;
  const int scale = GridScale();
  const double unit = Pow10(scale);
  // The smaller radius: where the arc's radius changes along it, the
  // circle of the smaller one lies on or above it.
  const double r = std::min(g.Radius, g.EndRadius());
  const double centreUp = arc.Yz ? g.CentreV : g.CentreU;
  const double centreAcross = arc.Yz ? g.CentreU : g.CentreV;
  const Decimal lo = std::min(arc.FromS, arc.ToS), hi = std::max(arc.FromS, arc.ToS);
  const int pieces = std::max(2, static_cast<int>(std::ceil(std::fabs(g.Sweep) / (kPi / 36))));
  const char across = arc.Yz ? 'Y' : 'X';
  bool first = true;
  auto move = [&](const Decimal& s, const Decimal& z) {
    std::string text;
    if (first && arc.PlaneWord) text += arc.Yz ? "G19 " : "G18 ";
    text += "G01 ";
    text += across;
    AppendNumber(s, text);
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
  for (int k = 1; k < pieces; ++k) {
    const double a = g.StartAngle + g.Sweep * k / pieces;
    const double s = centreAcross + r * (arc.Yz ? std::cos(a) : std::sin(a));
    Decimal at = Decimal::FromUnits(static_cast<std::int64_t>(std::llround(s * unit)), scale);
    at = std::clamp(at, lo, hi);
    if (at == last || at == arc.ToS) continue;
    // The height of the circle there, raised onto the grid and one step
    // more, for the rounding of the doubles.
    const double d = at.ToDouble() - centreAcross;
    const double up = centreUp - std::sqrt(std::max(0.0, r * r - d * d));
    const Decimal z = Decimal::FromUnits(
        static_cast<std::int64_t>(std::ceil(up * unit)) + 1, scale);
    move(at, std::max(z, level));
    last = at;
  }
  move(arc.ToS, std::max(arc.ToZ, level));
}

}  // namespace kw
