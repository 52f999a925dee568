// The circle an arc move runs on, in the coordinates of its plane: u and v
// are the plane's two axes (X, Y for G17; Z, X for G18; Y, Z for G19, so
// that G3 always turns from u toward v) and w the axis across it, along
// which a helix climbs or sinks evenly with the angle.
#pragma once

#include <optional>

#include "gcode/Interpreter.h"

namespace kw {

struct PlanePoint {
  double U, V, W;
};

struct ArcGeometry {
  PlanePoint Start, End;
  double CentreU = 0, CentreV = 0;
  double Radius = 0;      // from the centre to the start
  double StartAngle = 0;  // radians, of the start seen from the centre
  double Sweep = 0;       // radians turned, positive counter-clockwise

  double EndRadius() const;
  // The point at `t` of the way along (0 to 1); the radius changes evenly
  // from the start's to the end's, as controllers do for a slightly
  // inconsistent arc.
  PlanePoint At(double t) const;
  // The lowest value of u or v (whichever `alongV` names) the arc reaches.
  double Lowest(bool alongV) const;
};

PlanePoint ToPlane(Plane plane, double x, double y, double z);
void FromPlane(Plane plane, const PlanePoint& p, double& x, double& y, double& z);

// An arc move in plain numbers: its ends along X, Y and Z, and I, J, K
// or R as the line gives them.
struct ArcMove {
  Plane ArcPlane = Plane::XY;
  bool Ccw = false;
  bool CentreAbsolute = false;  // G90.1
  double From[3] = {}, To[3] = {};
  double Offset[3] = {};
  bool HasOffset[3] = {};
  bool HasR = false;
  double R = 0;
};

// The arc of a move whose start and end are known; nothing for an arc of
// no radius or whose radius cannot reach between its ends.
std::optional<ArcGeometry> ArcOf(const ArcMove& move);
std::optional<ArcGeometry> ArcOf(const LineEffect& move);

// Whether the end lies on the circle, within what controllers allow
// (0.005 mm, or 0.1% of the radius): off it, one refuses the arc and
// another winds a spiral to it, and neither is a path to follow exactly.
bool EndsOnCircle(const ArcGeometry& arc, double mmPerUnit);

}  // namespace kw
