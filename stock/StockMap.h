// A height map of the material top, for a known cutter: where the program
// has cut, how high the material can still stand.
//
// The promise.  The map is a grid of square cells of side Cell() in the
// program's XY units; each cell holds a value that is an upper bound of the
// material top anywhere in its closed square.  It starts, and after Reset()
// stands, at Z 0 everywhere: the model's premise is that no material stands
// above Z 0, and it never lowers anything there by believing it (Z 0 is the
// highest value a cell ever holds).  Cut() lowers cells for one move of a
// Cutter; a move whose cutter is not known is simply not given to it, and
// clears nothing.  So the map may believe material is still there where it
// is gone (a wasted pass), never the reverse.
//
// Why Cut() keeps it.  One straight move at one height z with a cutter of
// tip surface h leaves the material at any point x no higher than
//     S(x) = z + h(d(x)),   d(x) the XY distance from x to the segment,
// and S is convex in x (d is convex, h is convex and rising).  A convex
// function's highest value over a square is at a corner, so lowering a cell
// to the highest S over its four corners (and only when all four lie under
// the cutter) keeps the cell an upper bound.  Every move is reduced to such
// pieces, each claiming no more than the move removes:
//   - a sloped line is cut in pieces of at most half a cell of Z each, each
//     at the highest Z along it (a vertical move: at its lowest, the tool is
//     there);
//   - an arc or helix is cut in chords.  A chord lies inside the arc, so its
//     sweep would reach material inside the arc that the arc never touches;
//     so along a chord the cutter is eroded by the chord's greatest distance
//     s from the arc (at most an eighth of a cell; h(d + s) in place of
//     h(d)): every eroded tool position is then inside a true one, within s
//     of it and no lower (each chord at the highest Z of its part of the
//     arc).
// Values are computed in doubles, with distances taken δ longer and heights
// δ higher, δ = 1e-9 + 1e-12 × the piece's largest coordinate, which covers
// the rounding of the dozen operations behind each by a thousandfold; then
// stored as the float at or above the value (round up).  The float costs at
// most 2^-24 of the depth (0.6 µm at 10 mm).
//
// The queries read the map the same way round: HighestAlong is the highest
// value of any cell near the path (an upper bound of the material there),
// ClearBelow says the path is clear only when every cell is provably below
// the tool by the clearance.
//
// Resolution.  CellFor: a cell is the smallest cutter's diameter / 32, but at
// least sqrt(job area / 2^24) and 0.001 units, so a fully cut job holds at
// most 2^24 cells (64 MiB) and the cutter spans about 32 cells.  Along the
// edge of every sweep the map keeps up to one cell (plus the chords' s) that
// the cutter has cut: a cell is lowered only by a single move covering it
// whole.  Two neighbouring sweeps leave no ridge between them when they
// overlap by a cell or more.  On a slot's floor the map reads the floor
// exactly for a flat cutter, within the tip surface's rise over a cell's
// diagonal for ball and V cutters, plus half a cell of Z along ramps.
//
// Memory.  Sparse tiles of 64 × 64 cells, 4 bytes each: 16 KiB a tile,
// made only where a cut reaches below Z 0.  For 300 × 300 mm fully cut with
// a 6 mm cutter, cells are 0.1875 mm: 1600 × 1600 cells inside the box, 729
// tiles with the sweeps' reach past it, 11.4 MiB.  (At 0.1 mm the same job
// would need 36 MB.)  The map survives tool changes; the caller calls
// Reset() on any change of coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "gcode/ArcGeometry.h"
#include "stock/Cutter.h"

namespace kw {

struct Point3 {
  double X = 0, Y = 0, Z = 0;
};

class StockMap {
 public:
  static constexpr int kTileBits = 6;
  static constexpr int kTileSide = 1 << kTileBits;
  // At most 8192 tiles (128 MiB); past that a cut lowers no cell in a new
  // tile (it stays at Z 0), which only a job far larger than the extent its
  // cell was chosen for reaches.
  static constexpr std::size_t kMaxTiles = 8192;

  // The cell for a job `width` × `height` in XY whose smallest cutter has
  // `diameter`, all in the program's units (see Resolution above).
  static double CellFor(double width, double height, double diameter);

  explicit StockMap(double cell);
  double Cell() const { return cell_; }

  // The cutter's sweep along a straight move, Z changing evenly.
  void Cut(const Point3& from, const Point3& to, const Cutter& cutter);
  // Along an arc or helix in the XY plane (U, V, W = X, Y, Z).
  void Cut(const ArcGeometry& arc, const Cutter& cutter);

  // An upper bound of the material top anywhere within `reach` (in XY) of
  // the path: for a tool, its radius plus a clearance.  At most 0.
  double HighestAlong(const Point3& from, const Point3& to, double reach) const;
  double HighestAlong(const ArcGeometry& arc, double reach) const;

  // Whether the cutter's run along the path (Z changing evenly) provably
  // meets no material: all the map allows lies at least `clearance` below
  // the tool's surface within `clearance` of it across.  False when the map
  // cannot tell.
  bool ClearBelow(const Point3& from, const Point3& to, const Cutter& cutter,
                  double clearance) const;
  bool ClearBelow(const ArcGeometry& arc, const Cutter& cutter, double clearance) const;

  // The bound of a cell holding (x, y).
  double At(double x, double y) const;

  void Reset() { tiles_.clear(); lastTile_ = nullptr; }
  std::size_t TileCount() const { return tiles_.size(); }
  // The memory the tiles take, with the hash map's nodes.
  std::size_t Bytes() const;

  // A straight piece of a move: the path lies within Slack of the segment
  // A to B everywhere; the tool is nowhere along it above ZCut's claim
  // (see the header) nor below ZLow.
  struct Piece {
    double AX, AY, BX, BY, ZCut, ZLow, Slack;
  };

 private:
  struct Tile {
    float Cells[kTileSide * kTileSide];
  };
  void CutPiece(const Piece& piece, const Cutter& cutter);
  double HighestNear(const Piece& piece, double reach) const;
  bool ClearOf(const Piece& piece, const Cutter& cutter, double clearance) const;
  // The value of cell (i, j); 0 where no tile is.
  double Value(std::int64_t i, std::int64_t j) const;
  float* CellRef(std::int64_t i, std::int64_t j);  // nothing once kMaxTiles are made

  double cell_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Tile>> tiles_;
  std::uint64_t lastKey_ = 0;
  Tile* lastTile_ = nullptr;
};

}  // namespace kw
