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

// The arc of a move whose start and end are known; nothing for an arc
// whose radius cannot reach between its ends.
std::optional<ArcGeometry> ArcOf(const LineEffect& move);

}  // namespace kw
