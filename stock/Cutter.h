// The cutter's shape, as far as the material model needs it: a solid of
// revolution about the tool's axis, given by the height of its tip surface
// above the tip at each distance r from the axis, up to its radius.
//
//   flat:D       0 for r <= D/2
//   ball:D       R - sqrt(R^2 - r^2) for r <= R = D/2
//   v:D:ANGLE    r / tan(ANGLE/2) for r <= D/2 (ANGLE the included angle)
//
// The model takes the cutter to remove everything above that surface within
// its radius: what the tool body above the cutting part holds is air after
// the move, as in any program that does not drive a shank into the work.
// Cutters that cut under a narrower neck (lollipop, T-slot, dovetail, thread
// mills) are not of this kind and have no Cutter.
//
// A model cutter is a safe stand-in for a real one when it lies inside it
// (the same tip, never wider at any height): then every tool position of the
// model removes no more than the real tool does.  Inside one another, for one
// diameter D: v:D:A (A <= 90) inside ball:D inside a bull nose of D inside
// flat:D; and a cutter of the same shape and a smaller diameter lies inside
// (Scaled rounds that way).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

enum class CutterShape : std::uint8_t { Flat, Ball, V };

class Cutter {
 public:
  // Diameter > 0 and finite; for V, 0 < angle < 180 degrees.  The
  // constructors assume valid values: ReadCutter checks what a user gives.
  static Cutter Flat(double diameter) { return Cutter(CutterShape::Flat, diameter, 0); }
  static Cutter Ball(double diameter) { return Cutter(CutterShape::Ball, diameter, 0); }
  static Cutter V(double diameter, double angleDegrees) {
    return Cutter(CutterShape::V, diameter, angleDegrees);
  }

  CutterShape Shape() const { return shape_; }
  double Diameter() const { return diameter_; }
  double Radius() const { return diameter_ / 2; }
  double Angle() const { return angle_; }  // degrees, included; 0 but for V

  // The tip surface's height above the tip at `r` from the axis, for
  // 0 <= r <= Radius(); +infinity beyond the radius (no cutter there).
  double HeightAt(double r) const;
  // The largest height within the radius: HeightAt(Radius()).
  double Reach() const { return HeightAt(Radius()); }

  // The same cutter with its lengths times `factor` (for the program's
  // units), rounded to the smaller cutter so that the result lies inside the
  // exact product.
  Cutter Scaled(double factor) const;

  // "flat:6", "ball:3.175", "v:6.35:60": the form ReadCutter reads.
  std::string Text() const;

  friend bool operator==(const Cutter&, const Cutter&) = default;

 private:
  Cutter(CutterShape shape, double diameter, double angle);
  CutterShape shape_;
  double diameter_;
  double angle_;
  double slope_;  // V: 1 / tan(angle / 2)
};

// The --cutter option: a cutter the user gives, or "program" (each tool as
// the program's comments name it).
struct CutterOption {
  bool FromProgram = false;
  std::optional<Cutter> Given;
};

// Reads "flat:D", "ball:D", "v:D:ANGLE" (millimetres and degrees, numbers in
// the program's number syntax, so "0,5" is no number) or "program"; the
// shape names in any case.  Nothing, with `error` set to a sentence naming
// the fault, for any other text.
std::optional<CutterOption> ReadCutterOption(std::string_view text, std::string& error);

}  // namespace kw
