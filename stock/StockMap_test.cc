/*
 * Tests the height map from two sides: it must not read below the true material top, and it must
 * come close enough to be useful. The first tests use moves whose floor is known by hand and check
 * cells, path heights and clearance against it. The last one cuts random moves and compares the
 * map at random points with ExactSweep, a separate search along each move that shares no grid code
 * with the map.
 */
#include "stock/StockMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kw {
namespace {

constexpr double kPi = 3.141592653589793;
// The result of ExactSweep where a move does not touch the point; taking the minimum with it
// changes nothing.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Derives both end points from the centre, radius and angles, so the geometry agrees with itself.
// A negative sweep runs the other way, and a NaN sweep gives a NaN end point as well.
ArcGeometry Arc(double cx, double cy, double radius, double startAngle, double sweep, double z0,
                double z1) {
  ArcGeometry a;
  a.CentreU = cx;
  a.CentreV = cy;
  a.Radius = radius;
  a.StartAngle = startAngle;
  a.Sweep = sweep;
  a.Start = {cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle), z0};
  a.End = {cx + radius * std::cos(startAngle + sweep), cy + radius * std::sin(startAngle + sweep), z1};
  return a;
}

TEST(StockMap, CellFollowsTheCutterAndTheJob) {
  struct Case {
    double width, height, diameter, cell;
  };
  // In the first row 6 / 32 = 0.1875 beats the job's 300 / 4096, about 0.073; in the second 0.1 /
  // 32 = 0.003125 loses to it. In the third both are below 0.001.
  const Case cases[] = {
      {300, 300, 6, 6.0 / 32},                           // the cutter decides
      {300, 300, 0.1, std::sqrt(300.0 * 300 / 16777216)},  // the job's 2^24 cells decide
      {1, 1, 0.01, 0.001},                               // never below 0.001
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(StockMap::CellFor(c.width, c.height, c.diameter), c.cell);
}

TEST(StockMap, UntouchedStockStandsAtZ0) {
  StockMap map(0.25);
  const Cutter flat = Cutter::Flat(4);
  map.Cut({0, 0, 1}, {10, 0, 0}, flat);  // above Z 0: removes nothing
  EXPECT_EQ(map.TileCount(), 0u);
  EXPECT_EQ(map.At(5, 0), 0);
  EXPECT_EQ(map.HighestAlong({0, 0, 0}, {10, 0, 0}, 2), 0);
  EXPECT_FALSE(map.ClearBelow({0, 0, -0.1}, {10, 0, -0.1}, flat, 0));
  // Untouched stock counts as 0, so a tool at 0.5 leaves 0.1 to spare with a clearance of 0.4 and
  // is 0.1 short with 0.6.
  EXPECT_TRUE(map.ClearBelow({0, 0, 0.5}, {10, 0, 0.5}, flat, 0.4));
  EXPECT_FALSE(map.ClearBelow({0, 0, 0.5}, {10, 0, 0.5}, flat, 0.6));
}

// Where the map cannot follow a move, it cuts nothing and knows nothing.
TEST(StockMap, FarAwayOrNotFiniteIsNotFollowed) {
  StockMap map(0.1);
  const Cutter flat = Cutter::Flat(4);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1e300 is finite but far past the index limit, while the moves after it fail by a NaN in the
  // end point, the height or the sweep.
  map.Cut({0, 0, -1}, {1e300, 0, -1}, flat);
  map.Cut({0, 0, -1}, {nan, 0, -1}, flat);
  map.Cut({0, 0, -1}, {5, 0, nan}, flat);
  map.Cut(Arc(0, 0, 5, 0, nan, -1, -1), flat);
  EXPECT_EQ(map.TileCount(), 0u);
  // A real slot is cut first, so that the refusals below come from the paths that cannot be
  // followed and not from material in the way. The last check shows that the same stretch is clear
  // for a proper path.
  map.Cut({0, 0, -1}, {10, 0, -1}, flat);
  EXPECT_EQ(map.HighestAlong({0, 0, 0}, {nan, 0, 0}, 1), 0);
  EXPECT_FALSE(map.ClearBelow({2, 0, 0}, {8, 0, nan}, Cutter::Flat(1), 0));
  EXPECT_FALSE(map.ClearBelow({2, 0, 0}, {1e300, 0, 0}, Cutter::Flat(1), 0));
  EXPECT_TRUE(map.ClearBelow({2, 0, 0}, {8, 0, 0}, Cutter::Flat(1), 0.5));
}

// How close to the true floor the map reads on a sweep's path, and that it
// never reads below it.
TEST(StockMap, ReadsTheFloorOfASweep) {
  struct Case {
    const char* what;
    Cutter cutter;
    bool arc;
    double floor;  // the true material top on the path's middle
    double within; // how far above it the map may read
  };
  const double cell = 0.125;
  // A flat cutter needs only the float's rounding as allowance. For the others the far corner of a
  // cell can be a diagonal, about 1.41 cells, from the path, which 1.5 cells covers.
  const Case cases[] = {
      {"flat slot", Cutter::Flat(4), false, -2, 1e-6},
      {"ball slot", Cutter::Ball(4), false, -2, Cutter::Ball(4).HeightAt(cell * 1.5)},
      {"V slot", Cutter::V(4, 90), false, -2, 1.5 * cell},
      {"flat groove on an arc", Cutter::Flat(4), true, -2, 1e-6},
      {"ball groove on an arc", Cutter::Ball(4), true, -2, Cutter::Ball(4).HeightAt(cell * 1.5)},
  };
  for (const Case& c : cases) {
    StockMap map(cell);
    if (c.arc)
      map.Cut(Arc(10, 10, 8, 0, kPi, -2, -2), c.cutter);
    else
      map.Cut({2, 3, -2}, {18, 7, -2}, c.cutter);
    for (double t : {0.3, 0.5, 0.7}) {
      const double x = c.arc ? 10 + 8 * std::cos(t * kPi) : 2 + 16 * t;
      const double y = c.arc ? 10 + 8 * std::sin(t * kPi) : 3 + 4 * t;
      EXPECT_GE(map.At(x, y), c.floor) << c.what;
      EXPECT_LE(map.At(x, y), c.floor + c.within) << c.what << " at " << t;
    }
    // The arc's centre is 8 from its path, and (10, 15) is well over the cutter's radius of 2 from
    // the line, so neither point may be lowered.
    EXPECT_EQ(map.At(10, 10 + (c.arc ? 0 : 5)), 0) << c.what << ": beside the sweep";
  }
}

TEST(StockMap, RampsAndPlungesAreCutWhereTheToolIs) {
  StockMap map(0.1);
  const Cutter flat = Cutter::Flat(3);
  // A plunge is taken at its lowest Z over one spot; taken at its highest, like a slope, it would
  // claim no cut at all.
  map.Cut({5, 5, 0}, {5, 5, -4}, flat);  // a plunge
  EXPECT_LE(map.At(5, 5), -4 + 1e-6);
  map.Cut({10, 0, 0}, {20, 0, -1}, flat);  // a ramp: within half a cell of Z of the line
  for (double x : {11.0, 15.0, 19.0}) {
    // The front edge of the tool is 1.5 ahead of its axis, so the deepest cut at x comes when the
    // axis is at x + 1.5, or at the ramp's end. At x = 11 that is axis 12.5 and z -0.25.
    const double z = -(std::min(x + 1.5, 20.0) - 10) / 10;  // the tool ahead covers x
    EXPECT_GE(map.At(x, 0), z);
    // The allowance is half a cell of Z for the stepped ramp, plus the slope of 1 in 10 over one
    // cell.
    EXPECT_LE(map.At(x, 0), z + 0.05 + 0.1 / 10 + 1e-6) << x;
  }
}

TEST(StockMap, QueriesAfterAPocket) {
  StockMap map(StockMap::CellFor(40, 40, 3));
  const Cutter cutter = Cutter::Flat(6);
  // With radius 3 the passes clear y from -3 to 13 and x from -3 to 33; the queries below are
  // chosen against these limits.
  for (double y = 0; y <= 10; y += 2) map.Cut({0, y, -3}, {30, y, -3}, cutter);  // overlapping passes
  // The passes leave no ridge between them.
  for (double y = -2; y <= 12; y += 0.37) EXPECT_LE(map.At(15, y), -3 + 1e-6) << y;
  // Around y = 5 a reach of 7 spans -2 to 12 and stays in the pocket, while 9 spans -4 to 14 and
  // meets untouched stock.
  EXPECT_LE(map.HighestAlong({5, 5, 0}, {25, 5, 0}, 7), -3 + 1e-6);
  EXPECT_EQ(map.HighestAlong({5, 5, 0}, {25, 5, 0}, 9), 0);
  const Cutter small = Cutter::Flat(4);
  EXPECT_TRUE(map.ClearBelow({5, 1, -2}, {25, 9, -2}, small, 0.5));
  EXPECT_FALSE(map.ClearBelow({5, 1, -2}, {25, 9, -2}, small, 1.1));  // within 1.1 of the floor
  // The path ends at -3.5, below the floor, so the clearance has to be judged by the lowest Z.
  EXPECT_FALSE(map.ClearBelow({5, 1, -2}, {25, 9, -3.5}, small, 0.1));
  EXPECT_FALSE(map.ClearBelow({5, 5, -2}, {25, 5, -2}, Cutter::Flat(24), 0));  // wider than the pocket
  EXPECT_TRUE(map.ClearBelow(Arc(15, 5, 3, 0, 2 * kPi, -2, -2), small, 0.5));
  // The circle of radius 9 and the tool's radius of 2 reach 11 from y = 5, past both walls,
  // whereas the circle of radius 3 above stays inside.
  EXPECT_FALSE(map.ClearBelow(Arc(15, 5, 9, 0, 2 * kPi, -2, -2), small, 0.5));
  map.Reset();
  EXPECT_EQ(map.At(15, 5), 0);
}

// The exact material top after the moves, from an exact sweep of each: the
// lowest the tip surface comes over `x`, y along the move (a fine search
// along the path, refined around every local low).
struct Move {
  bool arc;
  Point3 from, to;
  ArcGeometry geometry;
};

// Samples the move evenly, then refines around each sampled low. The result is a height the tool
// really takes at some point of the move, so apart from rounding it cannot be lower than the true
// one. A low missed by the search would therefore show up as a failure and not hide one.
double ExactSweep(const Move& m, const Cutter& cutter, double x, double y) {
  // Nothing within the cutter's reach of the path's box: no cut.
  const double r = cutter.Radius();
  if (m.arc) {
    const double far = std::max(m.geometry.Radius, m.geometry.EndRadius()) + r;
    if (std::fabs(x - m.geometry.CentreU) > far || std::fabs(y - m.geometry.CentreV) > far) return kInf;
  } else if (x < std::min(m.from.X, m.to.X) - r || x > std::max(m.from.X, m.to.X) + r ||
             y < std::min(m.from.Y, m.to.Y) - r || y > std::max(m.from.Y, m.to.Y) + r) {
    return kInf;
  }
  const auto at = [&](double t) {
    double px, py, pz;
    if (m.arc) {
      const PlanePoint p = m.geometry.At(t);
      px = p.U, py = p.V, pz = p.W;
    } else {
      px = m.from.X + t * (m.to.X - m.from.X);
      py = m.from.Y + t * (m.to.Y - m.from.Y);
      pz = m.from.Z + t * (m.to.Z - m.from.Z);
    }
    const double d = std::hypot(x - px, y - py);
    // Beyond the cutter, a penalty rising with the distance keeps the
    // search's function unimodal where the path's distance is.
    return d <= cutter.Radius() ? pz + cutter.HeightAt(d) : 1e6 + d;
  };
  const int n = m.arc ? 240 : 48;
  std::vector<double> f(n + 1);
  for (int k = 0; k <= n; ++k) f[k] = at(static_cast<double>(k) / n);
  double best = kInf;
  for (int k = 0; k <= n; ++k) {
    best = std::min(best, f[k]);
    // Ties count as lows, so a flat stretch is refined too, and the ends of the move need only one
    // neighbour.
    const bool low = (k == 0 || f[k] <= f[k - 1]) && (k == n || f[k] <= f[k + 1]);
    if (!low || f[k] >= 1e6) continue;
    double a = std::max(0, k - 1) / static_cast<double>(n), b = std::min(n, k + 1) / static_cast<double>(n);
    // Each step keeps 0.618 of the bracket, so 80 steps shrink it by a factor of about 1e-17, as
    // fine as doubles can tell apart.
    for (int i = 0; i < 80; ++i) {  // golden-section search
      const double c = b - (b - a) * 0.6180339887498949, d = a + (b - a) * 0.6180339887498949;
      const double fc = at(c), fd = at(d);
      best = std::min({best, fc, fd});
      if (fc < fd) b = d; else a = c;
    }
  }
  return best >= 1e6 ? kInf : best;
}

// Fixed seeds make a failure repeatable. Eight moves per map let sweeps cross and overlap, so
// cells lowered by several moves are checked as well.
TEST(StockMap, NeverBelowAnExactSweepOfTheSameMoves) {
  const Cutter cutters[] = {Cutter::Flat(3), Cutter::Ball(4), Cutter::V(5, 60), Cutter::V(3, 120)};
  for (const Cutter& cutter : cutters) {
    for (unsigned seed : {1u, 2u}) {
      std::mt19937_64 random(seed);
      std::uniform_real_distribution<double> u(0, 1);
      std::vector<Move> moves;
      for (int k = 0; k < 8; ++k) {
        Move m{};
        m.arc = k % 2 == 1;
        // Heights run from -3 to 0.5, so some moves pass partly or wholly above the stock; about
        // three in ten are level.
        const double z0 = -3 + 3.5 * u(random), z1 = u(random) < 0.3 ? z0 : -3 + 3.5 * u(random);
        if (m.arc) {
          // The sweep is between 0.3 and 6.3 radians either way, so it can go slightly past a full
          // circle.
          const double r = 1 + 6 * u(random), sweep = (u(random) < 0.5 ? -1 : 1) * (0.3 + 6 * u(random));
          m.geometry = Arc(4 + 12 * u(random), 4 + 12 * u(random), r, 2 * kPi * u(random), sweep, z0, z1);
        } else {
          m.from = {20 * u(random), 20 * u(random), z0};
          m.to = u(random) < 0.15 ? Point3{m.from.X, m.from.Y, z1}
                                   : Point3{20 * u(random), 20 * u(random), z1};
        }
        moves.push_back(m);
      }
      StockMap map(StockMap::CellFor(20, 20, cutter.Diameter()));
      for (const Move& m : moves) m.arc ? map.Cut(m.geometry, cutter) : map.Cut(m.from, m.to, cutter);
      int below = 0, samples = 0, cut = 0;
      std::mt19937_64 where(seed + 100);
      for (int s = 0; s < 6000; ++s) {
        // Samples go 3 beyond the 20 by 20 area to take in the edges of sweeps, where a cell is
        // only partly covered.
        const double x = -3 + 26 * u(where), y = -3 + 26 * u(where);
        double exact = 0;
        for (const Move& m : moves) exact = std::min(exact, ExactSweep(m, cutter, x, y));
        const double bound = map.At(x, y);
        ++samples;
        if (bound < exact - 1e-9) {
          ++below;
          ADD_FAILURE() << cutter.Text() << " seed " << seed << " at " << x << ", " << y << ": map "
                        << bound << " below the exact " << exact;
        }
        if (bound < 0) ++cut;
      }
      EXPECT_EQ(below, 0);
      // A map that never lowered a cell would pass the check above, so more than 300 of the 6000
      // samples must read as cut.
      EXPECT_GT(cut, samples / 20) << cutter.Text() << ": the map believes almost nothing cut";
    }
  }
}

}  // namespace
}  // namespace kw
