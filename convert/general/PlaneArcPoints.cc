#include "convert/general/PlaneArcPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "convert/Refusal.h"

namespace kw::general {

namespace {

// More straight moves than this for one arc: Max step is too small for it.
constexpr int kMostPieces = 20000;

[[noreturn]] void Refuse(std::string_view reason, const PlaneArc& arc) {
  throw ERefused(arc.Number, reason, arc.Text);
}

}  // namespace

double PseudoAngle(double u, double v) {
  const double p = v / (std::fabs(u) + std::fabs(v));  // -1 .. 1
  return u >= 0 ? (p < 0 ? 4 + p : p) : 2 - p;
}

double Ahead(double from, double to, bool ccw) {
  double d = ccw ? to - from : from - to;
  while (d < 0) d += 4;
  while (d >= 4) d -= 4;
  return d;
}

bool PassesDirection(const ArcFrame& f, bool ccw, double du, double dv) {
  const double start = PseudoAngle(f.Su, f.Sv);
  const double span = Ahead(start, PseudoAngle(f.Eu, f.Ev), ccw);
  const double at = Ahead(start, PseudoAngle(du, dv), ccw);
  return at > 0 && at < span;
}

ArcFrame ArcFrameOf(const ArcGeometry& g, bool yz) {
  return {g.Start.U - g.CentreU, g.Start.V - g.CentreV, g.End.U - g.CentreU,
          g.End.V - g.CentreV, yz};
}

Decimal PlaneArcLowest(const PlaneArc& arc, int scale) {
  const ArcFrame f = ArcFrameOf(arc.Geometry, arc.Yz);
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
        static_cast<std::int64_t>(std::floor(bottom * GridUnit(scale))), scale);
    return std::min({below, arc.FromZ, arc.ToZ});
  }
  const double r = std::sqrt(std::max(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev));
  const double bottom = (arc.Yz ? arc.Geometry.CentreV : arc.Geometry.CentreU) - r;
  const Decimal below = Decimal::FromUnits(
      static_cast<std::int64_t>(std::floor(bottom * GridUnit(scale))), scale);
  return std::min({below, arc.FromZ, arc.ToZ});
}

// On the lower half the straight moves may stay up to Gap above the level
// where the arc is below it, and the next pass, held at its own level
// there, would cut that much more than the step between the levels.  So
// the passes of the lower half are tried first, and each is compared with
// the one after it (the last with the arc itself): nowhere may it lie more
// than Max step above it.  Else, or where a pass rises too steeply, every
// pass of the arc is cut in pieces, whose moves stay at most Gap above the
// arc or else at the level, and so follow one another soundly.
std::optional<std::vector<std::vector<ArcPoint>>> LowerHalfPasses(const PlaneArc& arc,
                                                                  const Decimal& top,
                                                                  const PassLevels& levels,
                                                                  const Decimal& cutLowest,
                                                                  int scale) {
  if (!arc.Lower) return std::nullopt;
  bool pieces = false;
  std::vector<std::vector<ArcPoint>> passes;
  const ArcGeometry& g = arc.Geometry;
  const ArcFrame f = ArcFrameOf(g, arc.Yz);
  const double r2 = std::max(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev);
  const double centreUp = arc.Yz ? g.CentreV : g.CentreU;
  const double centreAcross = arc.Yz ? g.CentreU : g.CentreV;
  const double tolerance = 1e-12 * (1 + std::fabs(cutLowest.ToDouble()));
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
  // From the first pass, at level 1: the material's top before it is `top`.
  for (std::int64_t j = 1; j < levels.Count() && !pieces; ++j) {
    const Decimal level = top + levels.Level(j);
    if (!(arc.Lowest < level)) break;
    const std::optional<std::vector<ArcPoint>> moves = LowerHalfPoints(arc, level, scale);
    // The polyline of the pass, from where it meets the arc.
    std::vector<std::pair<double, double>> points;
    points.push_back({arc.FromS.ToDouble(), std::max(arc.FromZ, level).ToDouble()});
    if (moves)
      for (const ArcPoint& p : *moves) points.push_back({p.S.ToDouble(), p.Z.ToDouble()});
    if (!moves || (!before.empty() && !(higher(before, points) <= arc.Limit + tolerance)))
      pieces = true;
    before = std::move(points);
    if (moves) passes.push_back(std::move(*moves));
  }
  if (pieces) return std::nullopt;
  if (before.empty()) return passes;
  // The last of them against the arc itself, on the circle of the larger
  // radius, the deepest the arc can be: each move is highest above it at
  // an end or where the circle's slope is the move's.
  for (std::size_t i = 0; i + 1 < before.size() && !pieces; ++i) {
    const auto [a, za] = before[i];
    const auto [b, zb] = before[i + 1];
    if (a == b) continue;
    const double k = (zb - za) / (b - a);
    for (const double x : {a, b, centreAcross + k * std::sqrt(r2) / std::sqrt(1 + k * k)}) {
      if (x < std::min(a, b) || x > std::max(a, b)) continue;
      const double d = x - centreAcross;
      const double arcZ = centreUp - std::sqrt(std::max(0.0, r2 - d * d));
      if (!(za + k * (x - a) - arcZ <= arc.Limit + tolerance)) pieces = true;
    }
  }
  if (pieces) return std::nullopt;
  return passes;
}

std::optional<std::vector<ArcPoint>> LowerHalfPoints(const PlaneArc& arc, const Decimal& level,
                                                     int scale) {
  std::vector<ArcPoint> points;
  bool steep = false;
  const ArcGeometry& g = arc.Geometry;
  const ArcFrame f = ArcFrameOf(g, arc.Yz);
  const double unit = GridUnit(scale);
  // The circle of the smaller radius: where the arc's radius changes along
  // it, that circle lies on or above it.
  const double r2 = std::min(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev);
  const double centreUp = arc.Yz ? g.CentreV : g.CentreU;
  const double centreAcross = arc.Yz ? g.CentreU : g.CentreV;
  const Decimal lo = std::min(arc.FromS, arc.ToS), hi = std::max(arc.FromS, arc.ToS);
  const double r = std::sqrt(r2);
  const double sag = (arc.Gap / 2 - 2 / unit) / 4;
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
    if (!(worst <= arc.Gap)) steep = true;
  };
  auto move = [&](const Decimal& at, const Decimal& z) {
    check(at, z);
    fromS = at;
    fromZ = z;
    points.push_back({at, z});
  };
  Decimal last = arc.FromS;
  double u = f.Su, v = f.Sv;
  for (int k = 0;; ++k) {
    if (k == kMostPieces)
      Refuse("an arc in the XZ or YZ plane below Z 0 too large for Max step to cut it in "
             "straight moves",
             arc);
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
                                    scale);
    at = std::clamp(at, lo, hi);
    if (at == last || at == arc.ToS) continue;
    // The height of the circle there, raised onto the grid and one step
    // more, for the rounding of the doubles.
    const double d = at.ToDouble() - centreAcross;
    const double up = centreUp - std::sqrt(std::max(0.0, r2 - d * d));
    const Decimal z = Decimal::FromUnits(static_cast<std::int64_t>(std::ceil(up * unit)) + 1,
                                         scale);
    move(at, std::max(z, level));
    last = at;
  }
  move(arc.ToS, std::max(arc.ToZ, level));
  if (steep) return std::nullopt;
  return points;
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
std::vector<ArcPoint> PiecePoints(const PlaneArc& arc, const Decimal& level, int scale) {
  const ArcGeometry& g = arc.Geometry;
  const ArcFrame f = ArcFrameOf(g, arc.Yz);
  const double unit = GridUnit(scale);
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
             arc);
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
               arc);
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
                 arc);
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
               arc);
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
             arc);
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
             arc);
  };

  std::vector<ArcPoint> points;
  points.reserve(moves.size());
  Decimal fromS = arc.FromS, fromZ = startZ;
  for (const Vertex& v : moves) {
    check(fromS, fromZ, v);
    fromS = v.S;
    fromZ = v.Z;
    points.push_back({v.S, v.Z});
  }
  return points;
}

// A helix, raised as a whole so that its lowest point is at the level: it
// runs over the source's own path in X and Y, everywhere the same height
// above the source, and from one pass to the next that height falls by the
// step between their levels.  Straight up onto it from where the pass
// reaches its start, and down from its end to where the pass goes on.
RaisedHelix RaiseHelix(const PlaneArc& arc, const Decimal& level) {
  RaisedHelix h;
  h.Lift = level - arc.Lowest;
  const Decimal startZ = arc.FromZ + h.Lift;
  h.EndZ = arc.ToZ + h.Lift;
  if (startZ != std::max(arc.FromZ, level)) h.Onto = startZ;
  const Decimal after = std::max(arc.ToZ, level);
  if (after != h.EndZ) h.After = after;
  return h;
}

}  // namespace kw::general
