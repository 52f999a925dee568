/*
 * Turns moves into straight pieces and works each piece over a sparse grid of height bounds. Cut
 * hands its pieces to CutPiece, which lowers cells; HighestAlong and ClearBelow hand theirs to
 * HighestNear and ClearOf, which only read. Both sides find the cells to visit with RowSpan and
 * measure from the piece with Distance. The margins lean one way: a cut claims less than the tool
 * removes and a query looks wider than asked, so a changed margin must keep its direction.
 */
#include "stock/StockMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kw {
namespace {

// Stands for "no cut here" as a height, and with its negative for an empty interval in RowSpan.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Cell indices beyond this are not followed (a cut there is dropped, a
// query there answers as if nothing were known).
constexpr double kIndexLimit = 1073741824.0;  // 2^30
// A cap on the pieces of one move. At the cap the pieces get longer and coarser, but each still
// takes its own highest Z, and chords their real distance from the arc, so the bounds hold.
constexpr int kMaxPieces = 1 << 16;

// δ of the header for lengths near `magnitude`.
double Slack(double magnitude) { return 1e-9 + 1e-12 * magnitude; }

// The float at or above `v`.
float Up(double v) {
  // The cast goes to the nearest float, which may lie below v and would then claim too deep a cut.
  // -0.1 becomes -0.1000000015, so it is stepped up to about -0.099999994.
  float f = static_cast<float>(v);
  if (static_cast<double>(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

double Largest(const StockMap::Piece& p) {
  return std::max({std::fabs(p.AX), std::fabs(p.AY), std::fabs(p.BX), std::fabs(p.BY)});
}

// The XY distance from (x, y) to the piece's segment.
double Distance(const StockMap::Piece& p, double x, double y) {
  const double ux = p.BX - p.AX, uy = p.BY - p.AY;
  const double length2 = ux * ux + uy * uy;
  double t = 0;
  // Clamping t puts points beyond an end nearest to that end. For a segment of no length t stays 0
  // and the distance is to A, which is what a plunge needs.
  if (length2 > 0) t = std::clamp(((x - p.AX) * ux + (y - p.AY) * uy) / length2, 0.0, 1.0);
  const double dx = x - (p.AX + t * ux), dy = y - (p.AY + t * uy);
  return std::sqrt(dx * dx + dy * dy);
}

// The x interval where the line at `y` meets the points within `radius` of
// the piece's segment (a convex set, so the hull of the two end disks' and
// the band's intervals); false when it does not meet it.
bool RowSpan(const StockMap::Piece& p, double radius, double y, double& lo, double& hi) {
  // Starts as an empty interval, so a row that meets neither the disks nor the band returns false.
  // With A at (0, 0), B at (10, 0), radius 2 and y 1, the disks give -1.732 to 11.732, and the
  // band's upright sides at 0 and 10 add nothing.
  lo = kInf;
  hi = -kInf;
  for (const auto& [cx, cy] : {std::pair{p.AX, p.AY}, std::pair{p.BX, p.BY}}) {
    const double dy = y - cy;
    if (std::fabs(dy) <= radius) {
      // The product form loses less precision than radius² - dy² near the rim, and the test above
      // keeps it from going negative.
      const double w = std::sqrt((radius - dy) * (radius + dy));
      lo = std::min(lo, cx - w);
      hi = std::max(hi, cx + w);
    }
  }
  const double ux = p.BX - p.AX, uy = p.BY - p.AY;
  const double length = std::sqrt(ux * ux + uy * uy);
  if (length > 0) {
    const double nx = -uy / length * radius, ny = ux / length * radius;
    // The corners go round the band in order, so each corner and the next one form an edge.
    const double corners[4][2] = {{p.AX + nx, p.AY + ny}, {p.BX + nx, p.BY + ny},
                                  {p.BX - nx, p.BY - ny}, {p.AX - nx, p.AY - ny}};
    for (int k = 0; k < 4; ++k) {
      const double* a = corners[k];
      const double* b = corners[(k + 1) % 4];
      // Skips an edge only when both its ends lie strictly on one side of the row; an edge that
      // just touches it still counts.
      if ((a[1] - y) * (b[1] - y) > 0) continue;
      // An edge lying along the row has no single crossing, and the division below would be by
      // zero.
      if (a[1] == b[1]) {
        lo = std::min({lo, a[0], b[0]});
        hi = std::max({hi, a[0], b[0]});
      } else {
        const double x = a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
  }
  return lo <= hi;
}

// The pieces of a straight move.
template <class F>
void LinePieces(const Point3& from, const Point3& to, double cell, F&& each) {
  const double dz = to.Z - from.Z;
  if (!std::isfinite(dz)) {
    // A height not finite: the piece claims no cut and no clearance.
    each(StockMap::Piece{from.X, from.Y, to.X, to.Y, kInf, -kInf, 0});
    return;
  }
  if ((from.X == to.X && from.Y == to.Y) || dz == 0) {
    const double low = std::min(from.Z, to.Z), high = std::max(from.Z, to.Z);
    // A vertical move has its tool at the lowest point, over the same spot.
    each(StockMap::Piece{from.X, from.Y, to.X, to.Y, from.X == to.X && from.Y == to.Y ? low : high,
                         low, 0});
    return;
  }
  // The cap is applied while the count is still a double, so a huge dz cannot overflow the int.
  // With a cell of 0.1, a drop of 1 gives 20 pieces of 0.05 each.
  const int n = static_cast<int>(std::min<double>(kMaxPieces, std::ceil(std::fabs(dz) / (cell / 2))));
  double ax = from.X, ay = from.Y, az = from.Z;
  for (int k = 1; k <= n; ++k) {
    const double t = static_cast<double>(k) / n;
    // The last piece ends on the given end point itself, free of interpolation rounding, and each
    // piece starts where the one before ended, so there are no gaps.
    const double bx = k == n ? to.X : from.X + t * (to.X - from.X);
    const double by = k == n ? to.Y : from.Y + t * (to.Y - from.Y);
    const double bz = k == n ? to.Z : from.Z + t * dz;
    // ZCut takes the upper end so that a cut claims no more than was removed; ZLow takes the lower
    // end so that a clearance check sees the tool at its deepest.
    each(StockMap::Piece{ax, ay, bx, by, std::max(az, bz), std::min(az, bz), 0});
    ax = bx;
    ay = by;
    az = bz;
  }
}

// The chords of an arc, each with its greatest distance from the arc.
template <class F>
void ArcPieces(const ArcGeometry& arc, double cell, F&& each) {
  const double r0 = arc.Radius, r1 = arc.EndRadius();
  const double rMax = std::max(r0, r1), dr = std::fabs(r1 - r0);
  const double sweep = std::fabs(arc.Sweep);
  const double target = cell / 8;
  // The sum is not finite if any term is not. The infinite values then make CutPiece cut nothing,
  // HighestNear answer 0 and ClearOf answer false.
  if (!std::isfinite(sweep + rMax + arc.End.W - arc.Start.W)) {
    each(StockMap::Piece{arc.Start.U, arc.Start.V, arc.End.U, arc.End.V, kInf, -kInf, kInf});
    return;
  }
  // Chords of turn a sit within rMax (1 - cos(a/2)) of a circle; a radius
  // changing by dr/n along the chord adds at most 2 dr/n.
  double n = 1;
  // Solves rMax (1 - cos(a/2)) = target/2 for the turn a; the other half of the target is left for
  // the change of radius. With a cell of 0.125, radius 8 and half a turn, target is 0.015625, a is
  // about 0.0884 and n becomes 36. The condition keeps the acos argument above 0; a smaller arc
  // needs no split for its curvature.
  if (rMax > target / 2) n = std::max(n, std::ceil(sweep / (2 * std::acos(1 - target / 2 / rMax))));
  n = std::max(n, std::ceil(4 * dr / target));
  n = std::max(n, std::ceil(std::fabs(arc.End.W - arc.Start.W) / (cell / 2)));
  const int count = static_cast<int>(std::min<double>(kMaxPieces, n));
  const double turn = sweep / count;
  // Worked out from the count really used, not from the target, so it stays true when the count
  // was capped.
  const double s = rMax * (1 - std::cos(turn / 2)) + 2 * dr / count;
  PlanePoint a = arc.Start;
  for (int k = 1; k <= count; ++k) {
    const PlanePoint b = k == count ? arc.End : arc.At(static_cast<double>(k) / count);
    each(StockMap::Piece{a.U, a.V, b.U, b.V, std::max(a.W, b.W), std::min(a.W, b.W),
                         s + Slack(rMax + std::fabs(arc.CentreU) + std::fabs(arc.CentreV))});
    a = b;
  }
}

// The sum catches NaN and infinity in any coordinate. The limit keeps the later casts to 64-bit
// indices in range, so the callers test this before computing any row or column.
bool Followed(const StockMap::Piece& p, double reach, double cell) {
  return std::isfinite(p.AX + p.AY + p.BX + p.BY + reach) && Largest(p) + reach < kIndexLimit * cell;
}

}  // namespace

double StockMap::CellFor(double width, double height, double diameter) {
  // Each later step can only make the cell larger, so the limits on cell count and size win over
  // the wish for 32 cells across the cutter.
  double cell = diameter / 32;
  const double area = std::fabs(width * height);
  cell = std::max(cell, std::sqrt(area / 16777216.0));
  return std::max(cell, 0.001);
}

StockMap::StockMap(double cell) : cell_(cell) {}

std::size_t StockMap::Bytes() const {
  return tiles_.size() * (sizeof(Tile) + 48) + tiles_.bucket_count() * sizeof(void*);
}

double StockMap::Value(std::int64_t i, std::int64_t j) const {
  // The tile's i index fills the upper half of the key and its j index the lower. j passes through
  // 32 bits first, or the sign bits of a negative j would spill into the upper half. CellRef must
  // build the same key.
  const std::uint64_t key = (static_cast<std::uint64_t>(i >> kTileBits) << 32) ^
                            static_cast<std::uint32_t>(j >> kTileBits);
  const auto found = tiles_.find(key);
  if (found == tiles_.end()) return 0;
  // The shift rounds down and the mask wraps, so negative indices work too: i = -1 lies in tile -1
  // at column 63.
  return found->second->Cells[((j & (kTileSide - 1)) << kTileBits) | (i & (kTileSide - 1))];
}

float* StockMap::CellRef(std::int64_t i, std::int64_t j) {
  const std::uint64_t key = (static_cast<std::uint64_t>(i >> kTileBits) << 32) ^
                            static_cast<std::uint32_t>(j >> kTileBits);
  // Neighbouring cells mostly share a tile, so the last one is remembered to save a lookup. The
  // pointer test is needed because 0 is also the key of a real tile. The pointer stays good when
  // the hash map grows, since the tiles are held by unique_ptr.
  if (!lastTile_ || key != lastKey_) {
    const auto found = tiles_.find(key);
    if (found != tiles_.end()) {
      lastTile_ = found->second.get();
    } else {
      // Returns before the remembered tile is touched, and tiles already made can still be
      // lowered.
      if (tiles_.size() >= kMaxTiles) return nullptr;
      auto tile = std::make_unique<Tile>();
      std::fill(std::begin(tile->Cells), std::end(tile->Cells), 0.0f);
      lastTile_ = tile.get();
      tiles_.emplace(key, std::move(tile));
    }
    lastKey_ = key;
  }
  return &lastTile_->Cells[((j & (kTileSide - 1)) << kTileBits) | (i & (kTileSide - 1))];
}

double StockMap::At(double x, double y) const {
  // The division may round across a whole number, so this is a first guess that the loops below
  // correct.
  std::int64_t i = static_cast<std::int64_t>(std::floor(x / cell_));
  std::int64_t j = static_cast<std::int64_t>(std::floor(y / cell_));
  // The cell whose corners, as Cut computes them, hold the point.
  while (static_cast<double>(i) * cell_ > x) --i;
  while (static_cast<double>(i + 1) * cell_ < x) ++i;
  while (static_cast<double>(j) * cell_ > y) --j;
  while (static_cast<double>(j + 1) * cell_ < y) ++j;
  return Value(i, j);
}

void StockMap::CutPiece(const Piece& p, const Cutter& cutter) {
  const double r = cutter.Radius();
  const double delta = Slack(Largest(p) + r);
  double reach = r - p.Slack - delta;
  // A negative reach means the chord's error is larger than the cutter's radius, so nothing can be
  // claimed. Written as negations, both tests also turn NaN away.
  if (!(reach >= 0) || !(p.ZCut < 0)) return;
  // Only where the tip surface comes below Z 0 does the cut lower anything.
  const double depth = -p.ZCut;
  // Narrows the search to where the tip is below Z 0; it only saves work, as cells beyond it would
  // fail the v < 0 test anyway. For a ball of radius 2 at depth 0.5, within is sqrt(0.5 * 3.5),
  // about 1.323. The margins added afterwards keep rounding from leaving out a vertex that counts.
  if (cutter.Reach() > depth) {
    double within = reach;
    if (cutter.Shape() == CutterShape::V) within = depth / cutter.HeightAt(r) * r;
    if (cutter.Shape() == CutterShape::Ball) within = std::sqrt(depth * (2 * r - depth));
    reach = std::min(reach, within * (1 + 1e-9) + delta + p.Slack);
  }
  if (!Followed(p, reach, cell_)) return;
  const double zDelta = Slack(std::fabs(p.ZCut) + cutter.Reach());
  const std::int64_t j0 = static_cast<std::int64_t>(std::floor((std::min(p.AY, p.BY) - reach) / cell_)) - 1;
  const std::int64_t j1 = static_cast<std::int64_t>(std::ceil((std::max(p.AY, p.BY) + reach) / cell_)) + 1;

  // Vertex rows: S at each vertex of the row, +inf outside the cutter.
  thread_local std::vector<double> previous, current;
  // An empty range, so the first row lowers no cells and whatever an earlier call left in the
  // buffers is not read.
  std::int64_t prevLo = 0, prevHi = -1;
  for (std::int64_t j = j0; j <= j1; ++j) {
    const double y = static_cast<double>(j) * cell_;
    std::int64_t lo = 0, hi = -1;
    double xl, xr;
    current.clear();
    if (RowSpan(p, reach, y, xl, xr)) {
      lo = static_cast<std::int64_t>(std::floor(xl / cell_)) - 1;
      hi = static_cast<std::int64_t>(std::ceil(xr / cell_)) + 1;
      current.resize(static_cast<std::size_t>(hi - lo + 1));
      for (std::int64_t i = lo; i <= hi; ++i) {
        const double x = static_cast<double>(i) * cell_;
        // Lengthening the distance raises the tip surface, or puts the vertex outside the cutter.
        // A flat cutter of radius 2 running along y = 0 therefore does not claim a vertex at y =
        // 2, and with cells of 0.125 the row from 1.875 to 2 keeps its value.
        const double d = Distance(p, x, y) + p.Slack + delta;
        current[static_cast<std::size_t>(i - lo)] =
            d <= r ? p.ZCut + cutter.HeightAt(d) + zDelta : kInf;
      }
    }
    // The cells between the previous row of vertices and this one.
    const std::int64_t from = std::max(lo, prevLo), to = std::min(hi, prevHi) - 1;
    // Cell i needs vertices i and i + 1 in both rows, so the last cell is one short of the smaller
    // upper end.
    for (std::int64_t i = from; i <= to; ++i) {
      const std::size_t c = static_cast<std::size_t>(i - lo), q = static_cast<std::size_t>(i - prevLo);
      const double v = std::max({current[c], current[c + 1], previous[q], previous[q + 1]});
      if (v < 0) {
        // Row j is the upper edge of cell row j - 1. The minimum keeps a deeper cut from an
        // earlier move, and the v < 0 test avoids making tiles that would hold only zeros.
        if (float* cell = CellRef(i, j - 1)) *cell = std::min(*cell, Up(v));
      }
    }
    std::swap(previous, current);
    prevLo = lo;
    prevHi = hi;
  }
}

double StockMap::HighestNear(const Piece& p, double reach) const {
  const double half = cell_ * 0.70710678118654757;  // just above half the diagonal
  // Cells are tested by their centres, so half a diagonal is added to take in any cell that
  // reaches into the path's surroundings with just a corner. It also means that some centre is
  // always found when reach is not negative.
  const double radius = reach + p.Slack + half + Slack(Largest(p) + reach);
  if (!Followed(p, radius, cell_)) return 0;
  double highest = -kInf;
  const std::int64_t j0 = static_cast<std::int64_t>(std::floor((std::min(p.AY, p.BY) - radius) / cell_)) - 1;
  const std::int64_t j1 = static_cast<std::int64_t>(std::ceil((std::max(p.AY, p.BY) + radius) / cell_)) + 1;
  for (std::int64_t j = j0; j <= j1; ++j) {
    const double y = (static_cast<double>(j) + 0.5) * cell_;
    double xl, xr;
    if (!RowSpan(p, radius, y, xl, xr)) continue;
    // The centre of cell i is at (i + 0.5) cells, hence the 0.5 taken off before rounding
    // outwards.
    const std::int64_t lo = static_cast<std::int64_t>(std::floor(xl / cell_ - 0.5)) - 1;
    const std::int64_t hi = static_cast<std::int64_t>(std::ceil(xr / cell_ - 0.5)) + 1;
    for (std::int64_t i = lo; i <= hi; ++i) {
      const double x = (static_cast<double>(i) + 0.5) * cell_;
      if (Distance(p, x, y) > radius) continue;
      highest = std::max(highest, Value(i, j));
      // No cell holds more than 0, so the search can stop here.
      if (highest >= 0) return 0;
    }
  }
  return std::min(highest, 0.0);
}

bool StockMap::ClearOf(const Piece& p, const Cutter& cutter, double clearance) const {
  const double r = cutter.Radius();
  const double half = cell_ * 0.70710678118654757;
  const double delta = Slack(Largest(p) + r + clearance);
  const double radius = r + clearance + p.Slack + half + delta;
  if (!Followed(p, radius, cell_)) return false;
  const double zDelta = Slack(std::fabs(p.ZLow) + cutter.Reach() + clearance);
  const std::int64_t j0 = static_cast<std::int64_t>(std::floor((std::min(p.AY, p.BY) - radius) / cell_)) - 1;
  const std::int64_t j1 = static_cast<std::int64_t>(std::ceil((std::max(p.AY, p.BY) + radius) / cell_)) + 1;
  for (std::int64_t j = j0; j <= j1; ++j) {
    const double y = (static_cast<double>(j) + 0.5) * cell_;
    double xl, xr;
    if (!RowSpan(p, radius, y, xl, xr)) continue;
    const std::int64_t lo = static_cast<std::int64_t>(std::floor(xl / cell_ - 0.5)) - 1;
    const std::int64_t hi = static_cast<std::int64_t>(std::ceil(xr / cell_ - 0.5)) + 1;
    for (std::int64_t i = lo; i <= hi; ++i) {
      const double x = (static_cast<double>(i) + 0.5) * cell_;
      // The nearest the tool's axis comes to any point of the cell, and the
      // lowest the tool's surface is within `clearance` across of it.
      const double nearest = std::max(0.0, Distance(p, x, y) - half - p.Slack - delta);
      if (nearest > r + clearance) continue;
      // The clearance also applies sideways, so the tool is judged where it is up to `clearance`
      // nearer its axis; the tip surface rises outwards, so that is its lowest point in range.
      const double across = std::clamp(nearest - clearance, 0.0, r);
      const double toolLow = p.ZLow + cutter.HeightAt(across) - zDelta;
      // The negated comparison makes a NaN count as not clear. With a floor at -3 and a flat tool
      // at -2, a clearance of 0.5 asks for -3 <= -2.5 and passes, while 1.1 asks for -3 <= -3.1
      // and fails.
      if (!(Value(i, j) <= toolLow - clearance)) return false;
    }
  }
  return true;
}

void StockMap::Cut(const Point3& from, const Point3& to, const Cutter& cutter) {
  LinePieces(from, to, cell_, [&](const Piece& p) { CutPiece(p, cutter); });
}

void StockMap::Cut(const ArcGeometry& arc, const Cutter& cutter) {
  ArcPieces(arc, cell_, [&](const Piece& p) { CutPiece(p, cutter); });
}

double StockMap::HighestAlong(const Point3& from, const Point3& to, double reach) const {
  // The heights are zeros because HighestNear reads only XY and Slack; for the same reason a
  // sloped line needs no splitting here.
  return HighestNear(Piece{from.X, from.Y, to.X, to.Y, 0, 0, 0}, reach);
}

double StockMap::HighestAlong(const ArcGeometry& arc, double reach) const {
  double highest = -kInf;
  ArcPieces(arc, cell_, [&](const Piece& p) { highest = std::max(highest, HighestNear(p, reach)); });
  return highest;
}

bool StockMap::ClearBelow(const Point3& from, const Point3& to, const Cutter& cutter,
                          double clearance) const {
  bool clear = true;
  // Once one piece fails, the && skips the grid search for the pieces that follow.
  LinePieces(from, to, cell_, [&](const Piece& p) { clear = clear && ClearOf(p, cutter, clearance); });
  return clear;
}

bool StockMap::ClearBelow(const ArcGeometry& arc, const Cutter& cutter, double clearance) const {
  bool clear = true;
  ArcPieces(arc, cell_, [&](const Piece& p) { clear = clear && ClearOf(p, cutter, clearance); });
  return clear;
}

}  // namespace kw
