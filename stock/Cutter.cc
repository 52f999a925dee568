#include "stock/Cutter.h"

#include <cmath>
#include <limits>

#include "number/Decimal.h"
#include "number/NumberSyntax.h"

namespace kw {
namespace {

constexpr double kPi = 3.141592653589793238462643383279;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The value of `text` as the program reads numbers, or nothing with `error`
// set.
std::optional<double> ReadPart(std::string_view text, std::string_view what, std::string& error) {
  const std::optional<Extended> value = ReadNumber(text);
  double d = 0;
  if (value) {
    try {
      d = StoreDouble(*value);
    } catch (const EOverflow&) {
      error = "the cutter's " + std::string(what) + " is too large: \"" + std::string(text) + "\"";
      return std::nullopt;
    }
  }
  if (!value || std::isnan(d)) {
    error = "the cutter's " + std::string(what) + " is not a number: \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  return d;
}

}  // namespace

Cutter::Cutter(CutterShape shape, double diameter, double angle)
    : shape_(shape), diameter_(diameter), angle_(angle),
      slope_(shape == CutterShape::V ? 1 / std::tan(angle * kPi / 360) : 0) {}

double Cutter::HeightAt(double r) const {
  const double radius = Radius();
  if (!(r <= radius)) return std::numeric_limits<double>::infinity();
  if (r < 0) r = 0;
  switch (shape_) {
    case CutterShape::Flat: return 0;
    // R - sqrt(R^2 - r^2) without the cancellation near the axis.
    case CutterShape::Ball: return r * r / (radius + std::sqrt((radius - r) * (radius + r)));
    case CutterShape::V: return r * slope_;
  }
  return 0;
}

Cutter Cutter::Scaled(double factor) const {
  double d = diameter_ * factor;
  // One step toward 0: the rounded product may exceed the exact one by up to
  // half a step, never by a whole one.
  d = std::nextafter(d, 0.0);
  return Cutter(shape_, d, angle_);
}

std::string Cutter::Text() const {
  const auto number = [](double v) { return ShortestDecimal(v).Text(); };
  switch (shape_) {
    case CutterShape::Flat: return "flat:" + number(diameter_);
    case CutterShape::Ball: return "ball:" + number(diameter_);
    case CutterShape::V: return "v:" + number(diameter_) + ":" + number(angle_);
  }
  return {};
}

std::optional<CutterOption> ReadCutterOption(std::string_view text, std::string& error) {
  const std::string lower = Lower(text);
  if (lower == "program") return CutterOption{true, std::nullopt};
  const std::size_t colon = lower.find(':');
  const std::string name = lower.substr(0, colon);
  const bool v = name == "v";
  if (colon == std::string::npos || (name != "flat" && name != "ball" && !v)) {
    error = "a cutter is flat:D, ball:D or v:D:ANGLE (D in mm, ANGLE in degrees), or program";
    return std::nullopt;
  }
  std::string_view rest = text.substr(colon + 1);
  std::string_view diameterText = rest, angleText;
  const std::size_t second = rest.find(':');
  if (v != (second != std::string_view::npos)) {
    error = v ? "a V cutter is v:D:ANGLE: its diameter and its included angle"
              : "a " + name + " cutter is " + name + ":D, its diameter alone";
    return std::nullopt;
  }
  if (v) {
    diameterText = rest.substr(0, second);
    angleText = rest.substr(second + 1);
  }
  const std::optional<double> diameter = ReadPart(diameterText, "diameter", error);
  if (!diameter) return std::nullopt;
  if (!(*diameter > 0)) {
    error = "the cutter's diameter must be greater than 0";
    return std::nullopt;
  }
  if (!v) {
    return CutterOption{false, name == "flat" ? Cutter::Flat(*diameter) : Cutter::Ball(*diameter)};
  }
  const std::optional<double> angle = ReadPart(angleText, "angle", error);
  if (!angle) return std::nullopt;
  if (!(*angle > 0 && *angle < 180)) {
    error = "the V cutter's angle must lie between 0 and 180 degrees";
    return std::nullopt;
  }
  return CutterOption{false, Cutter::V(*diameter, *angle)};
}

}  // namespace kw
