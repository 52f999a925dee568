#include "convert/general/PlaneArcPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "convert/Refusal.h"
#include "convert/StepLimit.h"

namespace kw::general {
namespace {

Decimal Mm(std::int64_t thousandths) { return Decimal::FromUnits(thousandths, 3); }

// An arc in millimetres, across (X in G18, Y in G19) and up (Z), its
// centre given as it sits: what the reader records for a line below Z 0.
PlaneArc Arc(bool yz, bool ccw, std::int64_t fromS, std::int64_t fromZ, std::int64_t toS,
             std::int64_t toZ, std::int64_t centreS, std::int64_t centreZ, double maxStep) {
  ArcMove m;
  m.ArcPlane = yz ? Plane::YZ : Plane::XZ;
  m.Ccw = ccw;
  const int s = yz ? 1 : 0;
  m.From[s] = fromS / 1e3;
  m.From[2] = fromZ / 1e3;
  m.To[s] = toS / 1e3;
  m.To[2] = toZ / 1e3;
  m.Offset[s] = (centreS - fromS) / 1e3;
  m.Offset[2] = (centreZ - fromZ) / 1e3;
  m.HasOffset[s] = m.HasOffset[2] = true;
  PlaneArc arc;
  arc.Geometry = *ArcOf(m);
  arc.Yz = yz;
  arc.Ccw = ccw;
  arc.FromS = Mm(fromS);
  arc.ToS = Mm(toS);
  arc.FromZ = Mm(fromZ);
  arc.ToZ = Mm(toZ);
  arc.Limit = StepLimit(maxStep, false).Units();
  arc.Gap = 0.9 * arc.Limit;
  arc.Lowest = PlaneArcLowest(arc, 3);
  // On the lower half: nowhere above its centre.
  arc.Lower = true;
  for (int i = 0; i <= 1000; ++i) {
    const PlanePoint p = arc.Geometry.At(i / 1000.0);
    const double up = yz ? p.V - arc.Geometry.CentreV : p.U - arc.Geometry.CentreU;
    if (up > 1e-9) arc.Lower = false;
  }
  return arc;
}

// The heights at which the source arc passes the position across `s`.
std::vector<double> SourceHeights(const PlaneArc& arc, double s) {
  const ArcGeometry& g = arc.Geometry;
  const double centreS = arc.Yz ? g.CentreU : g.CentreV, centreZ = arc.Yz ? g.CentreV : g.CentreU;
  const double d = s - centreS, q = g.Radius * g.Radius - d * d;
  std::vector<double> heights;
  if (q < 0) return heights;
  for (const double z : {centreZ - std::sqrt(q), centreZ + std::sqrt(q)}) {
    const double u = arc.Yz ? s : z, v = arc.Yz ? z : s;
    double turned = std::atan2(v - g.CentreV, u - g.CentreU) - g.StartAngle;
    if (g.Sweep < 0) turned = -turned;
    turned = std::fmod(turned + 4 * std::numbers::pi, 2 * std::numbers::pi);
    if (turned <= std::fabs(g.Sweep) + 1e-9) heights.push_back(z);
  }
  return heights;
}

// Every straight move below Z 0, from where the pass meets the arc through
// `points`: no deeper than the source where it passes, not below the level,
// and on the lower half at most Gap above the arc or the level; points on
// the grid, the last the arc's end.
void ExpectSound(const PlaneArc& arc, const Decimal& level, const std::vector<ArcPoint>& points,
                 const std::string& what) {
  ASSERT_FALSE(points.empty()) << what;
  EXPECT_EQ(points.back().S, arc.ToS) << what;
  EXPECT_EQ(points.back().Z, std::max(arc.ToZ, level)) << what;
  double s = arc.FromS.ToDouble(), z = std::max(arc.FromZ, level).ToDouble();
  for (const ArcPoint& p : points) {
    EXPECT_LE(p.S.Scale(), 3) << what;
    EXPECT_LE(p.Z.Scale(), 3) << what;
    EXPECT_GE(p.Z, level) << what;
    const double toS = p.S.ToDouble(), toZ = p.Z.ToDouble();
    for (int i = 0; i <= 50; ++i) {
      const double at = s + (toS - s) * i / 50, atZ = z + (toZ - z) * i / 50;
      if (atZ >= 0) continue;
      const std::vector<double> heights = SourceHeights(arc, at);
      if (heights.empty()) continue;
      const double lowest = *std::min_element(heights.begin(), heights.end());
      EXPECT_GE(atZ, lowest - 1e-9) << what << " at " << at;
      if (arc.Lower)
        EXPECT_LE(atZ, std::max(lowest, level.ToDouble()) + arc.Gap + 1e-9) << what << " at " << at;
    }
    s = toS;
    z = toZ;
  }
}

TEST(PlaneArcPoints, TheMovesOfAPassStayOnOrAboveTheArcAndTheLevel) {
  const struct {
    const char* what;
    PlaneArc arc;
    std::int64_t level;
  } cases[] = {
      {"G18, under its centre", Arc(false, false, -4000, -3000, 4000, -3000, 0, 0, 2), -1000},
      {"G18, the other way", Arc(false, true, 4000, -3000, -4000, -3000, 0, 0, 2), -2500},
      {"G19, a quarter down to the bottom", Arc(true, true, -5000, 0, 0, -5000, 0, 0, 1), -400},
      {"G19, below the level all the way", Arc(true, true, -3000, -6000, 3000, -6000, 0, -2000, 1),
       -3000},
      {"G18, over the top of its circle", Arc(false, true, -4000, -9000, 4000, -9000, 0, -6000, 2),
       -5000},
      {"G19, a bump from the bottom up and over",
       Arc(true, true, 0, -7000, -3000, -4000, 0, -4000, 0.5), -6500},
      {"G18, a fine Max step", Arc(false, false, -20000, -1000, 20000, -1000, 0, 30000, 0.1), -500},
  };
  for (const auto& c : cases) {
    const Decimal level = Mm(c.level);
    ASSERT_LT(c.arc.Lowest, level) << c.what;
    if (c.arc.Lower) {
      const std::optional<std::vector<ArcPoint>> lower = LowerHalfPoints(c.arc, level, 3);
      ASSERT_TRUE(lower) << c.what;
      ExpectSound(c.arc, level, *lower, std::string(c.what) + ", lower half");
    }
    try {
      ExpectSound(c.arc, level, PiecePoints(c.arc, level, 3), std::string(c.what) + ", pieces");
    } catch (const ERefused& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
    }
  }
}

TEST(PlaneArcPoints, AnArcTooLargeForMaxStepIsRefused) {
  const PlaneArc arc =
      Arc(false, false, -40000000000, -1000, 40000000000, -1000, 0, 91651513000, 0.05);
  EXPECT_THROW(LowerHalfPoints(arc, Mm(-500), 3), ERefused);
}

TEST(PlaneArcPoints, AHelixIsRaisedSoThatItsLowestPointIsAtTheLevel) {
  const struct {
    std::int64_t fromZ, toZ, lowest, level;
    std::optional<std::int64_t> onto;
    std::int64_t endZ;
    std::optional<std::int64_t> after;
  } cases[] = {
      {-1000, -3000, -3000, -1000, 1000, -1000, std::nullopt},  // down: up onto it first
      {-3000, -1000, -3000, -2000, std::nullopt, 0, -1000},     // up: down from its end after
      {-2000, -2000, -2500, -1000, -500, -500, -1000},          // dips below both ends
      {0, -2000, -2000, -500, 1500, -500, std::nullopt},
  };
  for (const auto& c : cases) {
    PlaneArc arc;
    arc.FromZ = Mm(c.fromZ);
    arc.ToZ = Mm(c.toZ);
    arc.Lowest = Mm(c.lowest);
    const RaisedHelix h = RaiseHelix(arc, Mm(c.level));
    EXPECT_EQ(h.Lift, Mm(c.level - c.lowest));
    EXPECT_EQ(h.Onto, c.onto ? std::optional(Mm(*c.onto)) : std::nullopt) << c.fromZ;
    EXPECT_EQ(h.EndZ, Mm(c.endZ)) << c.fromZ;
    EXPECT_EQ(h.After, c.after ? std::optional(Mm(*c.after)) : std::nullopt) << c.fromZ;
  }
}

}  // namespace
}  // namespace kw::general
