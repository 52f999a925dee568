// The straight moves that cut an arc in the XZ or YZ plane below Z 0 in a
// pass above its lowest point (lead-in and lead-out arcs at depth, the
// concave and convex arcs of 3D contours): points, not text.
//
// The promise, for an arc and a pass level: every straight move between
// the points stays on or above the arc and at or above the level, and at
// most the arc's Gap above the arc or else at the level, wherever it is
// below Z 0; the points lie on the output's grid.  Where that cannot be
// had, the functions say so (LowerHalfPoints) or refuse with ERefused,
// naming the arc's line.
//
// On the lower half of its circle an arc's height is a convex function of
// the position across, so straight moves between points on or above it
// stay on or above it everywhere (LowerHalfPoints).  Any other arc is cut
// in pieces (PiecePoints).  Straight moves would stray sideways from a
// helix's path in X and Y, so a helix is cut as itself, raised
// (RaiseHelix).  The last pass is the source's own arc.
//
// The points are found with plain arithmetic and square roots only (no
// sines or arc tangents, which libraries round differently), so that
// every build writes the same bytes.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "convert/PassLevels.h"
#include "gcode/ArcGeometry.h"
#include "gcode/Block.h"
#include "gcode/Interpreter.h"
#include "number/Decimal.h"

namespace kw::general {

// An arc in the XZ or YZ plane below Z 0: a pass above its lowest point
// cuts it as straight moves that stay on or above it, held at the pass
// level.
struct PlaneArc {
  ArcGeometry Geometry;
  bool Yz = false;              // G19 (Y across, Z up), else G18 (X across, Z up)
  Decimal FromS, ToS, FromZ, ToZ;  // across and up, as the program gives them
  bool Ccw = false;
  double Gap = 0;               // how far above the arc the straight moves may stay
  double Limit = 0;             // Max step, in the program's units
  std::string_view Text;        // the line, for a refusal
  std::size_t Number = 0;
  Value Feed;                   // the line's own F
  bool PlaneWord = false;       // the line sets the plane itself
  Decimal Lowest;               // the lowest point it reaches, on the grid or below
  // Wholly on the lower half of its circle: straight moves between
  // points raised onto the grid.  Else cut piece by piece between the
  // points where it turns back across (PiecePoints).
  bool Lower = true;
  // A helix: cut as itself, raised (RaiseHelix), from its words but Z.
  bool Helix = false;
  std::vector<TWord> Words;
  bool CentreAbsolute = false;  // G90.1: K names the centre's own height
};

// Where a straight move goes: across (X in G18, Y in G19) and up (Z).
struct ArcPoint {
  Decimal S, Z;
};

// 10^scale for the grids of 3 and 5 decimals.
inline double GridUnit(int scale) { return scale == 3 ? 1e3 : 1e5; }

// The ends of an arc, from its centre, in the plane's (u, v): up is +u in
// G18 (u is Z), +v in G19 (v is Z).
struct ArcFrame {
  double Su, Sv, Eu, Ev;
  bool Yz;
  double UpU() const { return Yz ? 0 : 1; }
  double UpV() const { return Yz ? 1 : 0; }
};
ArcFrame ArcFrameOf(const ArcGeometry& g, bool yz);

// Where a direction points, as a number in [0, 4) that grows with its
// angle counter-clockwise from +u: the order of angles without computing
// one.
double PseudoAngle(double u, double v);
// How far `to` lies from `from`, turning the arc's way, in [0, 4).
double Ahead(double from, double to, bool ccw);
// Whether the arc passes the direction (du, dv) strictly between its ends.
bool PassesDirection(const ArcFrame& f, bool ccw, double du, double dv);

// The lowest point of the arc on the grid of `scale` decimals, at or
// below the true one.
Decimal PlaneArcLowest(const PlaneArc& arc, int scale);

// The lower half's straight moves in the pass at `level`: the points they
// go to, the arc's end last.  None where one would rise more than Gap
// above the arc or the level.  Refuses an arc that needs too many.
std::optional<std::vector<ArcPoint>> LowerHalfPoints(const PlaneArc& arc, const Decimal& level,
                                                     int scale);

// The straight moves of any other arc in the pass at `level`, piece by
// piece between where it turns back across: the points they go to, the
// arc's end last.  Refuses an arc whose moves cannot keep the promise.
std::vector<ArcPoint> PiecePoints(const PlaneArc& arc, const Decimal& level, int scale);

// The lower half's straight moves of every pass of `levels` below `top`
// above the arc's lowest point (the material's top before the first at
// `top`), at [j - 1] for pass j; none where every pass cuts the arc in
// pieces: where it is not on the lower half, or where a pass of the lower
// half's moves would lie more than Max step above the one after it (the
// last, above the arc itself).  `cutLowest`: the cut's deepest Z, for the
// rounding allowed.
std::optional<std::vector<std::vector<ArcPoint>>> LowerHalfPasses(const PlaneArc& arc,
                                                                  const Decimal& top,
                                                                  const PassLevels& levels,
                                                                  const Decimal& cutLowest,
                                                                  int scale);

// A helix in the pass at `level`, raised as a whole so that its lowest
// point is at the level.
struct RaisedHelix {
  Decimal Lift;                  // how far above the source it runs
  std::optional<Decimal> Onto;   // straight up to its raised start first, where needed
  Decimal EndZ;                  // its raised end
  std::optional<Decimal> After;  // down from there to where the pass goes on, where needed
};
RaisedHelix RaiseHelix(const PlaneArc& arc, const Decimal& level);

}  // namespace kw::general
