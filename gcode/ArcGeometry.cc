#include "gcode/ArcGeometry.h"

#include <cmath>

namespace kw {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

double D(const Axis& a) { return a.Value.ToDouble(); }
double D(const Value& v) { return v.Set ? v.Number.ToDouble() : 0.0; }

// An angle brought into (0, 2 pi].
double PositiveTurn(double a) {
  while (a <= 0) a += kTwoPi;
  while (a > kTwoPi) a -= kTwoPi;
  return a;
}

}  // namespace

PlanePoint ToPlane(Plane plane, double x, double y, double z) {
  switch (plane) {
    case Plane::XY: return {x, y, z};
    case Plane::XZ: return {z, x, y};
    default: return {y, z, x};
  }
}

void FromPlane(Plane plane, const PlanePoint& p, double& x, double& y, double& z) {
  switch (plane) {
    case Plane::XY: x = p.U; y = p.V; z = p.W; break;
    case Plane::XZ: z = p.U; x = p.V; y = p.W; break;
    default: y = p.U; z = p.V; x = p.W; break;
  }
}

double ArcGeometry::EndRadius() const { return std::hypot(End.U - CentreU, End.V - CentreV); }

PlanePoint ArcGeometry::At(double t) const {
  const double endRadius = EndRadius();
  const double r = Radius + (endRadius - Radius) * t;
  const double a = StartAngle + Sweep * t;
  return {CentreU + r * std::cos(a), CentreV + r * std::sin(a), Start.W + (End.W - Start.W) * t};
}

double ArcGeometry::Lowest(bool alongV) const {
  // The lowest point of the circle in u is at angle pi, in v at -pi/2.
  const double low = alongV ? -kTwoPi / 4 : kTwoPi / 2;
  double lowest = alongV ? std::fmin(Start.V, End.V) : std::fmin(Start.U, End.U);
  const double from = Sweep >= 0 ? StartAngle : StartAngle + Sweep;
  const double span = std::fabs(Sweep);
  double offset = low - from;
  while (offset < 0) offset += kTwoPi;
  while (offset >= kTwoPi) offset -= kTwoPi;
  if (offset <= span) lowest = std::fmin(lowest, alongV ? CentreV - Radius : CentreU - Radius);
  return lowest;
}

std::optional<ArcGeometry> ArcOf(const ArcMove& m) {
  ArcGeometry a;
  const Plane plane = m.ArcPlane;
  a.Start = ToPlane(plane, m.From[0], m.From[1], m.From[2]);
  a.End = ToPlane(plane, m.To[0], m.To[1], m.To[2]);
  const double du = a.End.U - a.Start.U, dv = a.End.V - a.Start.V;
  if (m.HasR) {
    const double r = m.R;
    const double chord = std::sqrt(du * du + dv * dv);  // the same in every library
    if (chord == 0 || chord > 2 * std::fabs(r) * (1 + 1e-12)) return std::nullopt;
    const double h = std::sqrt(std::fmax(0.0, r * r - chord * chord / 4));
    // The centre to the left of the chord for a short counter-clockwise
    // arc; a negative radius asks for the long way round.
    const double side = (m.Ccw ? 1.0 : -1.0) * (r < 0 ? -1.0 : 1.0);
    a.CentreU = a.Start.U + du / 2 - side * h * dv / chord;
    a.CentreV = a.Start.V + dv / 2 + side * h * du / chord;
  } else if (m.CentreAbsolute) {
    // I, J and K name the centre itself; one not given stays at the start.
    const PlanePoint c = ToPlane(plane, m.HasOffset[0] ? m.Offset[0] : m.From[0],
                                 m.HasOffset[1] ? m.Offset[1] : m.From[1],
                                 m.HasOffset[2] ? m.Offset[2] : m.From[2]);
    a.CentreU = c.U;
    a.CentreV = c.V;
  } else {
    // I, J and K are offsets from the start along X, Y and Z.
    const PlanePoint o = ToPlane(plane, m.Offset[0], m.Offset[1], m.Offset[2]);
    a.CentreU = a.Start.U + o.U;
    a.CentreV = a.Start.V + o.V;
  }
  a.Radius = std::hypot(a.Start.U - a.CentreU, a.Start.V - a.CentreV);
  if (a.Radius == 0) return std::nullopt;
  a.StartAngle = std::atan2(a.Start.V - a.CentreV, a.Start.U - a.CentreU);
  const double endAngle = std::atan2(a.End.V - a.CentreV, a.End.U - a.CentreU);
  const bool closed = du == 0 && dv == 0;
  if (m.Ccw) {
    a.Sweep = closed ? kTwoPi : PositiveTurn(endAngle - a.StartAngle);
  } else {
    a.Sweep = closed ? -kTwoPi : -PositiveTurn(a.StartAngle - endAngle);
  }
  return a;
}

std::optional<ArcGeometry> ArcOf(const LineEffect& m) {
  ArcMove a;
  a.ArcPlane = m.ArcPlane;
  a.Ccw = m.Mode == Motion::ArcCcw;
  a.CentreAbsolute = m.ArcCentreAbsolute;
  const Axis* from[3] = {&m.From.X, &m.From.Y, &m.From.Z};
  const Axis* to[3] = {&m.To.X, &m.To.Y, &m.To.Z};
  const Value* offset[3] = {&m.I, &m.J, &m.K};
  for (int i = 0; i < 3; ++i) {
    a.From[i] = D(*from[i]);
    a.To[i] = D(*to[i]);
    a.Offset[i] = D(*offset[i]);
    a.HasOffset[i] = offset[i]->Set;
  }
  a.HasR = m.R.Set;
  a.R = D(m.R);
  return ArcOf(a);
}

bool EndsOnCircle(const ArcGeometry& arc, double mmPerUnit) {
  const double off = std::fabs(arc.EndRadius() - arc.Radius) * mmPerUnit;
  return off <= 0.005 || off <= 0.001 * arc.Radius * mmPerUnit;
}

}  // namespace kw
