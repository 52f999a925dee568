#include "tests/toolpath/Model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/SourceText.h"
#include "gcode/ArcGeometry.h"
#include "gcode/Block.h"
#include "gcode/Interpreter.h"

namespace kw::test {
namespace {

constexpr double kTolerance = 1e-9;  // mm: decimal text read as doubles
// mm, with a cutter: ten times the most an arc's chords stray from it (a
// helix's slope turns that into height), and below any machine's resolution.
constexpr double kCutterTolerance = 1e-3;
constexpr double kPeckClearanceMm = 0.254;

struct P3 {
  double X, Y, Z;
};

// An arc as the model reads it.  An R-form arc takes its chord from the
// decimal difference of its ends, exactly: copies of one arc at other
// heights (a pass raised by a level) then share one centre across and one
// radius.  From the doubles of the ends a chord that is the diameter comes
// out a hair over or under it, and the centre moves across by the square
// root of that, 1.5e-8 of the radius: enough for one copy's side point to
// fall short of a cell edge that the next copy's reaches.
std::optional<ArcGeometry> ModelArcOf(const LineEffect& e) {
  std::optional<ArcGeometry> arc = ArcOf(e);
  if (!arc || !e.R.Set) return arc;
  PlanePoint d;
  try {
    d = ToPlane(e.ArcPlane, (e.To.X.Value - e.From.X.Value).ToDouble(),
                (e.To.Y.Value - e.From.Y.Value).ToDouble(),
                (e.To.Z.Value - e.From.Z.Value).ToDouble());
  } catch (const EDecimalRange&) {
    return arc;
  }
  const double r = e.R.Number.ToDouble();
  const double chord = std::sqrt(d.U * d.U + d.V * d.V);
  if (chord == 0) return arc;
  const double h = std::sqrt(std::fmax(0.0, r * r - chord * chord / 4));
  const bool ccw = e.Mode == Motion::ArcCcw;
  const double side = (ccw ? 1.0 : -1.0) * (r < 0 ? -1.0 : 1.0);
  ArcGeometry& a = *arc;
  a.CentreU = a.Start.U + d.U / 2 - side * h * d.V / chord;
  a.CentreV = a.Start.V + d.V / 2 + side * h * d.U / chord;
  a.Radius = std::hypot(a.Start.U - a.CentreU, a.Start.V - a.CentreV);
  if (a.Radius == 0) return std::nullopt;
  a.StartAngle = std::atan2(a.Start.V - a.CentreV, a.Start.U - a.CentreU);
  const double endAngle = std::atan2(a.End.V - a.CentreV, a.End.U - a.CentreU);
  constexpr double kTwoPi = 6.283185307179586476925286766559;
  double turn = ccw ? endAngle - a.StartAngle : a.StartAngle - endAngle;
  while (turn <= 0) turn += kTwoPi;
  while (turn > kTwoPi) turn -= kTwoPi;
  a.Sweep = ccw ? turn : -turn;
  return arc;
}

class Material {
 public:
  explicit Material(double cell) : cell_(cell) {}

  std::uint64_t Key(double x, double y) const { return KeyOf(Index(x), Index(y)); }
  // A key's cell, by its indices along X and Y.
  static std::pair<std::int32_t, std::int32_t> CellOf(std::uint64_t key) {
    return {static_cast<std::int32_t>(key >> 32), static_cast<std::int32_t>(key & 0xffffffffu)};
  }
  double Top(std::uint64_t key) const {
    const auto it = top_.find(key);
    return it == top_.end() ? 0.0 : it->second;
  }
  void Cut(std::uint64_t key, double z) {
    if (z >= 0) return;
    auto [it, fresh] = top_.try_emplace(key, z);
    if (!fresh && z < it->second) it->second = z;
  }
  const std::unordered_map<std::uint64_t, double>& Cells() const { return top_; }
  double CellSize() const { return cell_; }
  static std::uint64_t KeyOf(std::int64_t ix, std::int64_t iy) {
    return (static_cast<std::uint64_t>(ix) << 32) ^ static_cast<std::uint32_t>(iy);
  }

  // The cell of a point and, where it lies on a cell edge to within the
  // rounding of its coordinates, the cell across that edge too.  Two
  // reckonings of one point fall a hair either side of an edge: an arc's
  // side point on an edge, once from the source's numbers and once from a
  // pass's, raised by a level, reaches 1e-15 mm into the next cell or not.
  template <typename F>
  void ForEachCell(double x, double y, F&& f) const {
    std::int64_t xs[2], ys[2];
    const int nx = Near(x, xs), ny = Near(y, ys);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) f(KeyOf(xs[i], ys[j]));
  }

 private:
  int Near(double v, std::int64_t cells[2]) const {
    cells[0] = Index(v);
    const double rounding = 1e-14 * (1 + std::fabs(v));
    for (const double w : {v - rounding, v + rounding}) {
      if (Index(w) != cells[0]) {
        cells[1] = Index(w);
        return 2;
      }
    }
    return 1;
  }

  // Far-off points share the outermost cells rather than overflow.
  std::int64_t Index(double v) const {
    const double i = std::floor(v / cell_);
    constexpr double kFar = 4.0e18;
    return static_cast<std::int64_t>(i < -kFar ? -kFar : i > kFar ? kFar : i);
  }

  double cell_;
  std::unordered_map<std::uint64_t, double> top_;
};

// The lowest the cutter's surface comes over the point (cx, cy) while its
// tip moves straight from a to b; nothing where the cutter never covers the
// point.  The distance squared from the axis to the point along the move is
// q(t) = A t^2 + B t + C; where it is within the radius the height over the
// point is the tip's, linear in t, plus the tip surface's at sqrt(q(t)),
// convex in t for each shape: its least is at an end of that stretch, at
// the point nearest the axis, or where its slope is 0 (a quadratic in t).
// The stretch of a move where the cutter covers a point, as fractions of
// the move, and the least its tip surface stands above the tip over the
// point there (at the point's nearest to the axis).
struct CoverSpan {
  double From = 0, To = 1, Lift = 0;
};

// `cover`, where given: the stretch where the cutter covers the point.
std::optional<double> LowestOver(const ModelCutter& cutter, double cx, double cy, const P3& a,
                                 const P3& b, CoverSpan* cover = nullptr) {
  const double R = cutter.Radius();
  const double wx = a.X - cx, wy = a.Y - cy, dx = b.X - a.X, dy = b.Y - a.Y, dz = b.Z - a.Z;
  const double A = dx * dx + dy * dy, B = 2 * (wx * dx + wy * dy), C = wx * wx + wy * wy;
  double t0 = 0, t1 = 1;
  if (A == 0) {
    if (C > R * R) return std::nullopt;
  } else if (cutter.Kind == ModelCutter::Shape::Flat && dz == 0) {
    // Level and flat: the tip's height, wherever the point is in reach.
    const double t = std::clamp(-B / (2 * A), 0.0, 1.0);
    if ((A * t + B) * t + C > R * R) return std::nullopt;
    if (cover) {
      const double root = std::sqrt(std::fmax(0.0, B * B - 4 * A * (C - R * R)));
      *cover = {std::clamp((-B - root) / (2 * A), 0.0, t),
                std::clamp((-B + root) / (2 * A), t, 1.0), 0};
    }
    return a.Z;
  } else {
    const double disc = B * B - 4 * A * (C - R * R);
    if (disc < 0) return std::nullopt;
    const double root = std::sqrt(disc);
    t0 = std::max(0.0, (-B - root) / (2 * A));
    t1 = std::min(1.0, (-B + root) / (2 * A));
    if (t0 > t1) return std::nullopt;
  }
  if (cover) {
    *cover = {t0, t1, 0};
    if (cutter.Kind != ModelCutter::Shape::Flat) {
      const double t = A == 0 ? t0 : std::clamp(-B / (2 * A), t0, t1);
      cover->Lift = cutter.HeightAt(std::min(R, std::sqrt(std::fmax(0.0, (A * t + B) * t + C))));
    }
  }
  const auto at = [&](double t) {
    const double r = std::min(R, std::sqrt(std::fmax(0.0, (A * t + B) * t + C)));
    return a.Z + dz * t + cutter.HeightAt(r);
  };
  double lowest = std::min(at(t0), at(t1));
  if (cutter.Kind == ModelCutter::Shape::Flat || A == 0) return lowest;
  const auto consider = [&](double t) {
    if (t > t0 && t < t1) lowest = std::min(lowest, at(t));
  };
  consider(-B / (2 * A));
  // The slope's zeros, squared out: for a ball dz + q'/(2 sqrt(R^2 - q)),
  // for a V dz + k q'/(2 sqrt q) with k its surface's slope.
  double a2, a1, a0;
  if (cutter.Kind == ModelCutter::Shape::Ball) {
    a2 = A * (A + dz * dz);
    a1 = B * (A + dz * dz);
    a0 = B * B / 4 - dz * dz * (R * R - C);
  } else {
    const double k = cutter.HeightAt(1);
    a2 = A * (k * k * A - dz * dz);
    a1 = B * (k * k * A - dz * dz);
    a0 = k * k * B * B / 4 - dz * dz * C;
  }
  if (a2 != 0) {
    const double disc = a1 * a1 - 4 * a2 * a0;
    if (disc >= 0) {
      const double root = std::sqrt(disc);
      consider((-a1 - root) / (2 * a2));
      consider((-a1 + root) / (2 * a2));
    }
  }
  return lowest;
}

// The machine states a program cuts in (spindle, speed, coolant), each
// with a number of its own, shared by the source and its conversion; and
// for each cell of the source the states it is cut in there, as bits.
class MachineStates {
 public:
  int Of(const ModalState& s) {
    key_ = s.SpindleDir == Spindle::Clockwise          ? "M3"
           : s.SpindleDir == Spindle::CounterClockwise ? "M4"
           : s.SpindleDir == Spindle::Stopped          ? "M5"
                                                       : "spindle not set";
    key_ += s.Speed.Set ? " S" + s.Speed.Number.Text() : " no S";
    // A coolant the program has not switched on is off.
    const bool mist = s.Mist == Switch::On, flood = s.Flood == Switch::On;
    key_ += mist && flood ? " M7 M8" : mist ? " M7" : flood ? " M8" : " coolant off";
    const auto [it, fresh] = ids_.try_emplace(key_, static_cast<int>(ids_.size()));
    // Beyond 63 states the last bit stands for them all: coarser, never wrong
    // the other way.
    return it->second < 63 ? it->second : 63;
  }
  std::string Name(int id) const {
    for (const auto& [key, i] : ids_)
      if (i == id) return key;
    return "many";
  }
  std::unordered_map<std::uint64_t, std::uint64_t>& SourceCuts() { return sourceCuts_; }

 private:
  std::string key_;
  std::unordered_map<std::string, int> ids_;
  std::unordered_map<std::uint64_t, std::uint64_t> sourceCuts_;
};

// One program through the model.
class Walk {
 public:
  // `source`, for a conversion's walk with a cutter: the source's, run
  // before it, whose final material and rapids into material it is held to.
  Walk(const ModelOptions& o, bool checkSteps, bool checkRapids, MachineStates& states,
       bool isSource, const Walk* source = nullptr)
      : options_(WithCells(o)),
        cutter_(o.Cutter),
        source_(source),
        material_(options_.CellMm),
        checkSteps_(checkSteps),
        checkRapids_(checkRapids),
        states_(states),
        isSource_(isSource) {}

  // False, with Problem() set, where the program cannot be read or a check fails.
  bool Run(std::string_view program) {
    LineCursor lines(CutAtNul(program));
    std::string_view line;
    // A control reads no further than the closing "%".
    while (!interpreter_.Closed() && lines.Next(line)) {
      ++lineNumber_;
      ReadBlock(line, block_, lineNumber_ == 1);
      LineEffect e;
      const std::string_view reason = interpreter_.Apply(block_, e);
      if (!reason.empty()) return Fail(std::string("cannot be read: ") + std::string(reason));
      scale_ = interpreter_.State().Inch ? 25.4 : 1.0;
      if (!interpreter_.State().SameMachine(machine_)) {
        machine_ = interpreter_.State();
        stateBit_ = std::uint64_t{1} << states_.Of(machine_);
      }
      if (!Line(e)) return false;
    }
    return true;
  }

  const std::string& Problem() const { return problem_; }
  const Material& Left() const { return material_; }
  bool RapidIntoMaterial() const { return rapidIntoMaterial_; }
  const AirMeasure& Air() const { return air_; }

 private:
  static ModelOptions WithCells(const ModelOptions& o) {
    ModelOptions own = o;
    if (o.Cutter) own.CellMm = o.Cutter->CellMm();
    return own;
  }

  bool Fail(const std::string& what) {
    problem_ = "line " + std::to_string(lineNumber_) + ": " + what;
    return false;
  }

  std::optional<P3> Mm(const Point& p) const {
    if (!p.X.Known || !p.Y.Known || !p.Z.Known) return std::nullopt;
    return P3{p.X.Value.ToDouble() * scale_, p.Y.Value.ToDouble() * scale_,
              p.Z.Value.ToDouble() * scale_};
  }

  bool Line(const LineEffect& e) {
    switch (e.What) {
      case Effect::Move: {
        // From a height the program has not named, the tool comes from
        // above the stock; from or to a point it has not named, it moves
        // in the air.
        Point from = e.From;
        if (!from.Z.Known && e.To.Z.Known) {
          from.Z = e.To.Z;
          if (from.Z.Value.IsNegative()) from.Z.Value = Decimal();
        }
        const auto a = Mm(from), b = Mm(e.To);
        if (!a || !b) return true;
        if (e.Mode == Motion::ArcCw || e.Mode == Motion::ArcCcw) return Arc(e, *a, *b);
        return Segment(*a, *b, e.Mode == Motion::Rapid);
      }
      case Effect::Home: {
        const auto a = Mm(e.From), b = Mm(e.To);
        return !a || !b || Segment(*a, *b, true);
      }
      case Effect::Cycle:
        return Cycle(e);
      default:
        return true;
    }
  }

  bool Segment(const P3& a, const P3& b, bool rapid) {
    if (a.Z >= 0 && b.Z >= 0) return true;  // above the stock
    if (cutter_) {
      moveCuts_.clear();
      covers_.clear();
      arcCovers_.clear();
      measuring_ = !rapid;
      chords_ = false;
      moveMm_ = Distance(a, b);
      moveBelowZeroMm_ = moveMm_ * ShareBelowZero(a.Z, b.Z);
      return Sweep(a, b, 0, 1) && ApplyCutter(rapid);
    }
    const double length = std::hypot(b.X - a.X, b.Y - a.Y);
    const std::size_t n = Samples(length);
    if (n == 0) return Fail(std::string(kTooLongToJudge));
    samples_.clear();
    // The ends exactly, so that the next move starts in the very cell this
    // one ended in.
    samples_.push_back(a);
    for (std::size_t i = 1; i < n; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(n);
      samples_.push_back({a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t});
    }
    samples_.push_back(b);
    along_ = samples_.size();
    if (!EdgeCrossings(a, b)) return Fail(std::string(kTooLongToJudge));
    return Apply(rapid);
  }

  // Calls f(t) at the fractions of the way from `from` to `to` (mm along
  // one axis) just inside each cell edge passed; false, calling nothing,
  // where there are more edges than the most samples a move may have.
  template <typename F>
  bool ForEachEdgeCrossing(double from, double to, F&& f) const {
    if (from == to) return true;
    const double cell = options_.CellMm;
    const double first = std::ceil(std::min(from, to) / cell);
    const double last = std::floor(std::max(from, to) / cell);
    if (!(last - first < MostSamples())) return false;
    for (double k = first; k <= last; ++k) {
      for (const double s : {k * cell - cell * 1e-9, k * cell + cell * 1e-9}) {
        const double t = (s - from) / (to - from);
        if (t > 0 && t < 1) f(t);
      }
    }
    return true;
  }

  // The points just inside each cell edge a move crosses: with its ends,
  // every cell it passes through, corners clipped included, is cut exactly
  // as deep as the move goes in it, not only as deep as the samples along
  // it happen to reach.  (A steep pass ending at a cell edge would else read
  // shallower there than it cuts, and a pass at its level miss a corner
  // that the source's ramp along the same line is read to cut.)  False
  // where there are more than the most samples a move may have.
  bool EdgeCrossings(const P3& a, const P3& b) {
    for (const bool alongX : {true, false}) {
      if (!ForEachEdgeCrossing(alongX ? a.X : a.Y, alongX ? b.X : b.Y, [&](double t) {
            samples_.push_back(
                {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t});
          }))
        return false;
    }
    return true;
  }

  bool Arc(const LineEffect& e, const P3& a, const P3& b) {
    const std::optional<ArcGeometry> arc = ModelArcOf(e);
    if (!arc) return Fail("an arc whose radius does not reach between its ends");
    if (e.ArcPlane == Plane::XY && a.Z >= 0 && b.Z >= 0) return true;
    // In the XZ and YZ planes a helix's track in X and Y is longer than its
    // turn: it also moves along the third axis.
    const double turn = std::fabs(arc->Sweep) * arc->Radius;
    const std::size_t n = Samples(
        (e.ArcPlane == Plane::XY ? turn : std::hypot(turn, arc->End.W - arc->Start.W)) * scale_);
    if (cutter_) return ArcChords(e.ArcPlane, *arc, e.Mode == Motion::Rapid);
    if (n == 0) return Fail(std::string(kTooLongToJudge));
    samples_.clear();
    samples_.push_back(a);
    for (std::size_t i = 1; i < n; ++i) {
      double x, y, z;
      FromPlane(e.ArcPlane, arc->At(static_cast<double>(i) / static_cast<double>(n)), x, y, z);
      samples_.push_back({x * scale_, y * scale_, z * scale_});
    }
    samples_.push_back(b);
    along_ = samples_.size();
    if (e.ArcPlane != Plane::XY &&
        (!CellCrossings(e.ArcPlane, *arc) || !HelixCrossings(e.ArcPlane, *arc)))
      return Fail(std::string(kTooLongToJudge));
    return Apply(e.Mode == Motion::Rapid);
  }

  // With a cutter an arc is swept as chords, each turning so little that it
  // lies within 1e-4 mm of the arc: each straight one is swept whole.
  bool ArcChords(Plane plane, const ArcGeometry& arc, bool rapid) {
    if (plane == Plane::XY && arc.Start.W == arc.End.W) return LevelArc(arc, rapid);
    constexpr double kSagittaMm = 1e-4, kPi = 3.14159265358979323846;
    const double radius = std::max(arc.Radius, arc.EndRadius()) * scale_;
    const double most = radius > kSagittaMm ? 2 * std::acos(1 - kSagittaMm / radius) : kPi / 4;
    const double chords = std::max(1.0, std::ceil(std::fabs(arc.Sweep) / most));
    if (!(chords < MostSamples())) return Fail(std::string(kTooLongToJudge));
    const std::size_t count = static_cast<std::size_t>(chords);
    const auto vertex = [&](std::size_t i) {
      const PlanePoint p = arc.At(static_cast<double>(i) / chords);
      double x, y, z;
      FromPlane(plane, p, x, y, z);
      return P3{x * scale_, y * scale_, z * scale_};
    };
    moveCuts_.clear();
    covers_.clear();
    arcCovers_.clear();
    measuring_ = !rapid;
    chords_ = true;
    moveMm_ = moveBelowZeroMm_ = 0;
    P3 from = vertex(0);
    for (std::size_t i = 1; i <= count; ++i) {
      const P3 to = vertex(i);
      const double length = Distance(from, to);
      moveMm_ += length;
      moveBelowZeroMm_ += length * ShareBelowZero(from.Z, to.Z);
      if ((from.Z < 0 || to.Z < 0) &&
          !Sweep(from, to, static_cast<double>(i - 1) / chords, 1 / chords))
        return false;
      from = to;
    }
    OnceEach();
    return ApplyCutter(rapid);
  }

  // An arc in the XZ or YZ plane can be steep: the points where it crosses
  // the edges of the cells across its way, and just before them, so that
  // each cell is cut as deep as the arc goes in it, not only as deep as the
  // samples along it happen to reach.
  bool CellCrossings(Plane plane, const ArcGeometry& arc) {
    const bool yz = plane == Plane::YZ;
    const double centre = yz ? arc.CentreU : arc.CentreV;
    const double r0 = arc.Radius, r1 = arc.EndRadius();
    if (!(r0 > 0) || arc.Sweep == 0) return true;
    const double r = std::max(r0, r1);
    const double cell = options_.CellMm / scale_;  // in program units
    constexpr double kPi = 3.14159265358979323846;
    // The edges within the arc's own reach across: its ends, and the sides
    // of its circle that it passes (a large circle's whole width would be
    // too many edges), a cell more on each side.
    const double startAcross = yz ? arc.Start.U : arc.Start.V;
    const double endAcross = yz ? arc.End.U : arc.End.V;
    double lo = std::min(startAcross, endAcross), hi = std::max(startAcross, endAcross);
    for (const double side : {1.0, -1.0}) {
      // +r across at angle 0 in YZ (u is across), at pi/2 in XZ (v is).
      const double angle = (yz ? 0 : kPi / 2) + (side > 0 ? 0 : kPi);
      double off = arc.Sweep >= 0 ? angle - arc.StartAngle : arc.StartAngle - angle;
      while (off < 0) off += 2 * kPi;
      while (off >= 2 * kPi) off -= 2 * kPi;
      if (off <= std::fabs(arc.Sweep)) (side > 0 ? hi : lo) = centre + side * r;
    }
    lo = std::max(lo - cell, centre - r);
    hi = std::min(hi + cell, centre + r);
    const double first = std::ceil(lo / cell), last = std::floor(hi / cell);
    if (!(last - first < MostSamples())) return false;
    for (double k = first; k <= last; ++k) {
      const double edge = k * cell;
      // Just inside each cell: by more than the angles can tell apart on a
      // large circle, or a point just outside an end would read as the end.
      const double margin = cell * 1e-9 + r * 1e-14;
      for (const double s : {edge - margin, edge + margin}) {
        for (const int branch : {0, 1}) {
          // The radius changes along an arc whose end is a little off its
          // circle: the angle is found again for the radius there, and only
          // then is the point judged on the arc or off it (by the start's
          // radius a point near the end can seem past it; meanwhile a point
          // past an end is taken at that end).
          double radius = r0, t = -1;
          bool on = false, beyond = false;
          for (int round = 0; round < 40; ++round) {
            // Beyond the circle's reach across: its side point, if the arc
            // passes it.
            const double q = std::clamp((s - centre) / radius, -1.0, 1.0);
            beyond = q != (s - centre) / radius;
            const double a1 = yz ? std::acos(q) : std::asin(q);
            const double a = branch == 0 ? a1 : yz ? -a1 : kPi - a1;
            double off = arc.Sweep >= 0 ? a - arc.StartAngle : arc.StartAngle - a;
            while (off < 0) off += 2 * kPi;
            while (off >= 2 * kPi) off -= 2 * kPi;
            const double sweep = std::fabs(arc.Sweep);
            on = off <= sweep;
            const double before = t;
            t = on ? off / sweep : off - sweep < 2 * kPi - off ? 1.0 : 0.0;
            radius = r0 + (r1 - r0) * t;
            if (t == before) break;
          }
          if (!on) continue;
          double x, y, z;
          FromPlane(plane, arc.At(t), x, y, z);
          // Across, the edge's own side: the point computed back from the
          // angle can stray over it by more than the margin where the arc
          // is steep and its radius changes.
          if (!beyond) (yz ? y : x) = s;
          samples_.push_back({x * scale_, y * scale_, z * scale_});
        }
      }
    }
    return true;
  }

  // A helix in the XZ or YZ plane moves evenly along its third axis, which
  // lies in X and Y: the points just inside each cell edge it crosses there,
  // as for a straight move.
  bool HelixCrossings(Plane plane, const ArcGeometry& arc) {
    return ForEachEdgeCrossing(arc.Start.W * scale_, arc.End.W * scale_, [&](double t) {
      double x, y, z;
      FromPlane(plane, arc.At(t), x, y, z);
      samples_.push_back({x * scale_, y * scale_, z * scale_});
    });
  }

  bool Cycle(const LineEffect& e) {
    if (!e.To.X.Known || !e.To.Y.Known) return true;
    const double r = e.CycleR.ToDouble() * scale_, bottom = e.CycleBottom.ToDouble() * scale_;
    const double x = e.To.X.Value.ToDouble() * scale_, y = e.To.Y.Value.ToDouble() * scale_;
    const auto from = Mm(e.From);
    // Up to R where below it, across, down to R.
    if (from) {
      const double travel = std::max(from->Z, r);
      if (from->Z < r && !Segment(*from, {from->X, from->Y, r}, true)) return false;
      if (!Segment({from->X, from->Y, travel}, {x, y, travel}, true)) return false;
      if (!Segment({x, y, travel}, {x, y, r}, true)) return false;
    }
    const bool pecks =
        (e.CycleCode == 73 || e.CycleCode == 83) && e.CycleQ.Set && e.CycleQ.Number.ToDouble() > 0;
    const double q = pecks ? e.CycleQ.Number.ToDouble() * scale_ : r - bottom;
    double depth = r;
    if (pecks && r - q > 0) {  // pecks in the air above the stock cut nothing
      depth = std::fmod(r, q);
      if (!Segment({x, y, r}, {x, y, depth}, false)) return false;
    }
    for (; depth > bottom;) {
      // Without pecks straight to the bottom: R less the bottom, taken from
      // R again, can stop a hair short of it and peck once more.
      const double next = pecks ? std::max(depth - q, bottom) : bottom;
      const double entry = depth == r ? r : depth + kPeckClearanceMm;
      if (depth != r && !Segment({x, y, e.CycleCode == 73 ? entry : r}, {x, y, entry}, true))
        return false;
      if (!Segment({x, y, entry}, {x, y, next}, false)) return false;
      if (next > bottom &&
          !Segment({x, y, next}, {x, y, e.CycleCode == 73 ? next + kPeckClearanceMm : r}, true))
        return false;
      depth = next;
    }
    // Out of the hole to where the cycle ends, or at least to R.
    const double out = e.To.Z.Known ? e.To.Z.Value.ToDouble() * scale_ : r;
    return Segment({x, y, bottom}, {x, y, out}, true);
  }

  // Two samples a cell along the move; 0 past the most a move may have.
  // Sampled coarser than its cells, a pass could skip cells that the
  // source's own move, or an arc after it, cuts: the model would read the
  // next move as cutting the whole depth there at once.
  std::size_t Samples(double lengthMm) const {
    const double n = std::ceil(lengthMm / (options_.CellMm / 2));
    if (!(n >= 1)) return 1;
    return n > MostSamples() ? 0 : static_cast<std::size_t>(n);
  }
  double MostSamples() const { return static_cast<double>(options_.MaxSamplesPerMove); }

  // Checks the move's samples against the material as it stands, then cuts.
  bool Apply(bool rapid) {
    sampleTops_.clear();
    for (const P3& s : samples_) {
      const std::uint64_t key = material_.Key(s.X, s.Y);
      const double top = material_.Top(key);
      if (sampleTops_.size() < along_) sampleTops_.push_back(top);
      // Where the tool takes material away, the machine must be in a state
      // the source cuts that place in.
      if (s.Z < top - kTolerance) {
        auto& cuts = states_.SourceCuts();
        if (isSource_) {
          material_.ForEachCell(s.X, s.Y, [&](std::uint64_t k) { cuts[k] |= stateBit_; });
        } else if (const auto it = cuts.find(key); it != cuts.end() && !(it->second & stateBit_)) {
          return Fail("a move cuts in " + states_.Name(Bit(stateBit_)) +
                      ", where the source never cuts so");
        }
      }
      if (rapid && s.Z < top - kTolerance) {
        rapidIntoMaterial_ = true;
        if (checkRapids_) return Fail("a rapid move into material at Z" + Text(s.Z));
      }
      if (!rapid && checkSteps_ && s.Z < top - options_.MaxStepMm - options_.StepSlackMm &&
          s.Z < StepTop(s, top) - options_.MaxStepMm - options_.StepSlackMm)
        return Fail("a feed move cuts " + Text(top - s.Z) + " mm at once, more than Max step");
    }
    if (!rapid) MeasureSamples();
    for (const P3& s : samples_)
      material_.ForEachCell(s.X, s.Y, [&](std::uint64_t k) { material_.Cut(k, s.Z); });
    return true;
  }

  // With a cutter: the lowest its surface comes over each cell as its tip
  // goes straight from a to b, into moveCuts_.  Row by row, the cells
  // within the radius of the stretch of the move that comes within the
  // radius of the row.  While measuring, the stretch where the cutter
  // covers each cell into covers_, as fractions of the whole move: this
  // move is the stretch from `from` to `from + span` of it.
  bool Sweep(const P3& a, const P3& b, double from, double span) {
    const double R = cutter_->Radius(), cell = options_.CellMm;
    const double loY = std::min(a.Y, b.Y) - R, hiY = std::max(a.Y, b.Y) + R;
    const auto first = [&](double v) { return std::ceil(v / cell - 0.5); };
    const auto last = [&](double v) { return std::floor(v / cell - 0.5); };
    const double rows = last(hiY) - first(loY) + 1;
    if (!(rows < MostSamples())) return Fail(std::string(kTooLongToJudge));
    for (double iy = first(loY); iy <= last(hiY); ++iy) {
      const double cy = (iy + 0.5) * cell;
      double t0 = 0, t1 = 1;
      if (b.Y != a.Y) {
        const double u = (cy - R - a.Y) / (b.Y - a.Y), v = (cy + R - a.Y) / (b.Y - a.Y);
        t0 = std::max(0.0, std::min(u, v));
        t1 = std::min(1.0, std::max(u, v));
        if (t0 > t1) continue;
      }
      const double x0 = a.X + (b.X - a.X) * t0, x1 = a.X + (b.X - a.X) * t1;
      const double fromX = first(std::min(x0, x1) - R), toX = last(std::max(x0, x1) + R);
      if (!(toX - fromX < MostSamples())) return Fail(std::string(kTooLongToJudge));
      for (double ix = fromX; ix <= toX; ++ix) {
        CoverSpan cover;
        const std::optional<double> z =
            LowestOver(*cutter_, (ix + 0.5) * cell, cy, a, b, measuring_ ? &cover : nullptr);
        if (!z || *z >= 0) continue;
        const std::uint64_t key =
            Material::KeyOf(static_cast<std::int64_t>(ix), static_cast<std::int64_t>(iy));
        moveCuts_.emplace_back(key, *z);
        if (measuring_)
          covers_.push_back({key, moveCuts_.size() - 1, *z, from + span * cover.From,
                             from + span * cover.To, a.Z + (b.Z - a.Z) * cover.From + cover.Lift,
                             a.Z + (b.Z - a.Z) * cover.To + cover.Lift});
      }
    }
    return true;
  }

  // A level arc in XY, swept whole: over a cell the cutter comes lowest
  // where the arc comes nearest the cell's centre.  Row by row, the cells
  // of the ring the cutter sweeps, within the arc's reach.
  bool LevelArc(const ArcGeometry& arc, bool rapid) {
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    const double R = cutter_->Radius(), cell = options_.CellMm, z = arc.Start.W * scale_;
    const double ou = arc.CentreU * scale_, ov = arc.CentreV * scale_;
    const double r0 = arc.Radius * scale_, r1 = arc.EndRadius() * scale_;
    const double su = arc.Start.U * scale_, sv = arc.Start.V * scale_;
    const double eu = arc.End.U * scale_, ev = arc.End.V * scale_;
    // The arc's reach: its ends and the sides of its circle it passes.
    double loX = std::min(su, eu), hiX = std::max(su, eu);
    double loY = std::min(sv, ev), hiY = std::max(sv, ev);
    const double outer = std::max(r0, r1);
    for (int side = 0; side < 4; ++side) {
      const double angle = side * (kTwoPi / 4);
      double off = arc.Sweep >= 0 ? angle - arc.StartAngle : arc.StartAngle - angle;
      off -= kTwoPi * std::floor(off / kTwoPi);
      if (off > std::fabs(arc.Sweep)) continue;
      if (side == 0) hiX = ou + outer;
      if (side == 1) hiY = ov + outer;
      if (side == 2) loX = ou - outer;
      if (side == 3) loY = ov - outer;
    }
    const auto first = [&](double v) { return std::ceil(v / cell - 0.5); };
    const auto last = [&](double v) { return std::floor(v / cell - 0.5); };
    if (!(last(hiY + R) - first(loY - R) < MostSamples()) ||
        !(last(hiX + R) - first(loX - R) < MostSamples()))
      return Fail(std::string(kTooLongToJudge));
    const double inner = std::min(r0, r1) - R, ring = outer + R;
    const double sweep = std::fabs(arc.Sweep);
    moveCuts_.clear();
    covers_.clear();
    arcCovers_.clear();
    measuring_ = !rapid;
    moveMm_ = moveBelowZeroMm_ = sweep * (r0 + r1) / 2;
    levelArc_ = {ou, ov, r0, r1, sweep};
    const auto at = [&](double ix, double iy) {
      const double cx = (ix + 0.5) * cell, cy = (iy + 0.5) * cell;
      double d = std::min(std::hypot(cx - su, cy - sv), std::hypot(cx - eu, cy - ev));
      const double angle = std::atan2(cy - ov, cx - ou);
      double off = arc.Sweep >= 0 ? angle - arc.StartAngle : arc.StartAngle - angle;
      off -= kTwoPi * std::floor(off / kTwoPi);
      if (off <= std::fabs(arc.Sweep)) {
        const double radius = r0 + (r1 - r0) * (off / std::fabs(arc.Sweep));
        d = std::min(d, std::fabs(std::hypot(cx - ou, cy - ov) - radius));
      }
      if (d > R) return;
      const double lowest = z + cutter_->HeightAt(d);
      if (lowest >= 0) return;
      moveCuts_.emplace_back(
          Material::KeyOf(static_cast<std::int64_t>(ix), static_cast<std::int64_t>(iy)), lowest);
      if (measuring_) arcCovers_.push_back({moveCuts_.size() - 1, off});
    };
    for (double iy = first(loY - R); iy <= last(hiY + R); ++iy) {
      const double dy = (iy + 0.5) * cell - ov;
      if (std::fabs(dy) > ring) continue;
      const double across = std::sqrt(ring * ring - dy * dy);
      const double hole = inner > std::fabs(dy) ? std::sqrt(inner * inner - dy * dy) : 0;
      const double fromX = first(std::max(loX - R, ou - across));
      const double toX = last(std::min(hiX + R, ou + across));
      for (double ix = fromX; ix <= toX; ++ix) {
        const double cx = (ix + 0.5) * cell;
        if (hole > 0 && std::fabs(cx - ou) < hole) {
          ix = std::max(ix, last(ou + hole));  // across the hole
          continue;
        }
        at(ix, iy);
      }
    }
    return ApplyCutter(rapid);
  }

  // A cell swept by several chords of a move, once, at the lowest: on a
  // grid over the cells the move sweeps where that is small enough, else
  // in order.
  void OnceEach() {
    if (moveCuts_.empty()) return;
    std::int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (const auto& [key, z] : moveCuts_) {
      const auto [ix, iy] = Material::CellOf(key);
      x0 = std::min(x0, ix), x1 = std::max(x1, ix), y0 = std::min(y0, iy), y1 = std::max(y1, iy);
    }
    const std::int64_t w = std::int64_t{x1} - x0 + 1, h = std::int64_t{y1} - y0 + 1;
    cutsSorted_ = w * h > (std::int64_t{1} << 22);
    if (cutsSorted_) {
      std::sort(moveCuts_.begin(), moveCuts_.end());
      std::size_t kept = 0;
      for (std::size_t i = 0; i < moveCuts_.size(); ++i)
        if (kept == 0 || moveCuts_[kept - 1].first != moveCuts_[i].first)
          moveCuts_[kept++] = moveCuts_[i];
      moveCuts_.resize(kept);
      return;
    }
    constexpr double kNone = 1;  // above the stock: no cut
    lowest_.assign(static_cast<std::size_t>(w * h), kNone);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < moveCuts_.size(); ++i) {
      const auto [ix, iy] = Material::CellOf(moveCuts_[i].first);
      double& z = lowest_[static_cast<std::size_t>((ix - x0) * h + (iy - y0))];
      if (z == kNone) moveCuts_[kept++] = moveCuts_[i];
      z = std::min(z, moveCuts_[i].second);
    }
    moveCuts_.resize(kept);
    for (auto& [key, z] : moveCuts_) {
      const auto [ix, iy] = Material::CellOf(key);
      z = lowest_[static_cast<std::size_t>((ix - x0) * h + (iy - y0))];
    }
    if (!measuring_) return;
    // Where each cell is kept, for the stretches the chords cover it in.
    cutsX0_ = x0, cutsY0_ = y0, cutsH_ = h;
    cutAt_.resize(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < moveCuts_.size(); ++i) {
      const auto [ix, iy] = Material::CellOf(moveCuts_[i].first);
      cutAt_[static_cast<std::size_t>((ix - x0) * h + (iy - y0))] = static_cast<std::uint32_t>(i);
    }
  }

  // After OnceEach: a cell's entry in moveCuts_.
  std::size_t CutOf(std::uint64_t key) const {
    if (cutsSorted_)
      return static_cast<std::size_t>(
          std::lower_bound(moveCuts_.begin(), moveCuts_.end(), std::pair{key, -HUGE_VAL}) -
          moveCuts_.begin());
    const auto [ix, iy] = Material::CellOf(key);
    return cutAt_[static_cast<std::size_t>((ix - cutsX0_) * cutsH_ + (iy - cutsY0_))];
  }

  // With a cutter: checks the cells the move sweeps against the material as
  // it stands, then cuts them.  Of the cells at fault the worst is named,
  // the first by X, then Y, among equals, so that every build names the same.
  bool ApplyCutter(bool rapid) {
    struct Worst {
      bool Found = false;
      double By = 0;
      std::uint64_t Key = 0;
      double Top = 0, Z = 0;
      void Take(double by, std::uint64_t key, double top, double z) {
        if (Found && (by < By || (by == By && Material::CellOf(key) > Material::CellOf(Key))))
          return;
        *this = {true, by, key, top, z};
      }
    } state, deeper, intoMaterial, step;
    auto& cuts = states_.SourceCuts();
    tops_.clear();
    for (const auto& [key, z] : moveCuts_) {
      const double top = material_.Top(key);
      if (!rapid) tops_.push_back(top);
      if (!(z < top - kCutterTolerance)) continue;
      if (isSource_) {
        cuts[key] |= stateBit_;
        if (rapid) rapidCells_.insert(key);
      } else {
        if (const auto it = cuts.find(key); it != cuts.end() && !(it->second & stateBit_))
          state.Take(0, key, top, z);
        if (source_) {
          const double want = source_->Left().Top(key);
          if (z < want - kCutterTolerance) deeper.Take(want - z, key, want, z);
        }
        if (rapid && checkRapids_ && (!source_ || !source_->rapidCells_.count(key)))
          intoMaterial.Take(top - z, key, top, z);
      }
      if (rapid) rapidIntoMaterial_ = true;
      if (!rapid && checkSteps_ &&
          top - z > options_.MaxStepMm + options_.StepSlackMm + kCutterTolerance)
        step.Take(top - z, key, top, z);
    }
    const auto where = [&](const Worst& w) {
      const auto [ix, iy] = Material::CellOf(w.Key);
      return "in the cell at X" + Text(ix * options_.CellMm) + " Y" + Text(iy * options_.CellMm) +
             " mm";
    };
    if (state.Found)
      return Fail("a move cuts in " + states_.Name(Bit(stateBit_)) +
                  ", where the source never cuts so, " + where(state));
    if (deeper.Found)
      return Fail("a move cuts deeper than the source: Z" + Text(deeper.Z) +
                  " where the source leaves Z" + Text(deeper.Top) + ", " + where(deeper));
    if (intoMaterial.Found)
      return Fail("a rapid move into material: the cutter at Z" + Text(intoMaterial.Z) +
                  " below its top at Z" + Text(intoMaterial.Top) + ", " + where(intoMaterial));
    if (step.Found)
      return Fail("a feed move cuts " + Text(step.By) + " mm at once, more than Max step, " +
                  where(step));
    if (!rapid) MeasureCovers();
    for (const auto& [key, z] : moveCuts_) material_.Cut(key, z);
    return true;
  }

  // With a cutter: the move's air, from the stretches where it covers a
  // cell it lowers, with its tip, raised by the least its surface stands
  // above it over the cell there, below that cell's top.
  void MeasureCovers() {
    stretches_.clear();
    // Of a stretch from t0 to t1 where the cutter covers a cell it lowers,
    // the part where the tip, raised, is below `top`.
    // Neighbouring cells' stretches mostly overlap: each is joined to the
    // one before where they do, and the rest sorted.
    const auto add = [&](double t0, double t1) {
      if (!stretches_.empty()) {
        auto& [from, to] = stretches_.back();
        if (t0 <= to && t1 >= from) {
          from = std::min(from, t0), to = std::max(to, t1);
          return;
        }
      }
      stretches_.emplace_back(t0, t1);
    };
    for (const Cover& c : covers_) {
      const double top = tops_[chords_ ? CutOf(c.Key) : c.Cut] - kCutterTolerance;
      if (!(c.Lowest < top)) continue;
      const double u = c.TipFrom - top, v = c.TipTo - top;
      if (u >= 0 && v >= 0) continue;
      double t0 = c.From, t1 = c.To;
      if (u >= 0) t0 = t1 - (t1 - t0) * (-v / (u - v));
      if (v >= 0) t1 = t0 + (t1 - t0) * (-u / (v - u));
      add(t0, t1);
    }
    const double cell = options_.CellMm;
    // A level arc: where the arc comes within the radius of the cell's
    // centre, a distance rho from the arc's, the cutter covers it.
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    const LevelArcSpan& arc = levelArc_;
    const double R = arcCovers_.empty() ? 0 : cutter_->Radius();
    for (const ArcCover& c : arcCovers_) {
      const auto& [key, lowest] = moveCuts_[c.Cut];
      if (!(lowest < tops_[c.Cut] - kCutterTolerance)) continue;
      const auto [ix, iy] = Material::CellOf(key);
      const double rho =
          std::hypot((ix + 0.5) * cell - arc.CentreX, (iy + 0.5) * cell - arc.CentreY);
      const double radius = arc.From + (arc.To - arc.From) * std::min(1.0, c.Off / arc.Sweep);
      const double cosine =
          rho * radius > 0 ? (rho * rho + radius * radius - R * R) / (2 * rho * radius) : -1;
      const double half = cosine <= -1 ? kTwoPi : cosine >= 1 ? 0 : std::acos(cosine);
      for (const double centre : {c.Off, c.Off - kTwoPi}) {
        const double t0 = std::max(0.0, centre - half), t1 = std::min(arc.Sweep, centre + half);
        if (t0 <= t1) add(t0 / arc.Sweep, t1 / arc.Sweep);
      }
    }
    std::sort(stretches_.begin(), stretches_.end());
    double cutting = 0, reached = 0;
    for (const auto& [t0, t1] : stretches_) {
      if (t1 <= reached) continue;
      cutting += t1 - std::max(t0, reached);
      reached = t1;
    }
    Count(moveMm_, moveBelowZeroMm_, moveMm_ * cutting);
  }

  // The point tool: the move's air, along its samples in order.
  void MeasureSamples() {
    double length = 0, belowZero = 0, cutting = 0;
    for (std::size_t i = 1; i < along_; ++i) {
      const P3 &p = samples_[i - 1], &q = samples_[i];
      const double l = Distance(p, q);
      length += l;
      belowZero += l * ShareBelowZero(p.Z, q.Z);
      cutting += l * ShareBelowZero(p.Z - (sampleTops_[i - 1] - kTolerance),
                                    q.Z - (sampleTops_[i] - kTolerance));
    }
    Count(length, belowZero, cutting);
  }

  void Count(double lengthMm, double belowZeroMm, double cuttingMm) {
    const double air = std::max(0.0, belowZeroMm - cuttingMm);
    air_.BelowZeroMm += belowZeroMm;
    air_.AirMm += air;
    if (air > 0) {
      if (air_.Lines.empty() || air_.Lines.back().first != lineNumber_)
        air_.Lines.emplace_back(lineNumber_, 0.0);
      air_.Lines.back().second += air;
    }
    if (air > 0 && lengthMm > 0) air_.AirMinutes += Minutes(lengthMm) * (air / lengthMm);
  }

  // A feed move's time at the programmed feed; 0 where it has none.
  double Minutes(double lengthMm) const {
    const ModalState& s = interpreter_.State();
    const double f = s.Feed.Set ? s.Feed.Number.ToDouble() : 0;
    if (!(f > 0)) return 0;
    switch (s.FeedMode) {
      case FeedMode::PerMinute:
        return lengthMm / (f * scale_);
      case FeedMode::InverseTime:
        return 1 / f;
      case FeedMode::PerRevolution: {
        const double speed = s.Speed.Set ? s.Speed.Number.ToDouble() : 0;
        return speed > 0 ? lengthMm / (f * scale_ * speed) : 0;
      }
    }
    return 0;
  }

  static double Distance(const P3& a, const P3& b) {
    return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y) +
                     (b.Z - a.Z) * (b.Z - a.Z));
  }

  // The share of a straight stretch where a height that goes straight
  // from u at one end to v at the other is below 0.
  static double ShareBelowZero(double u, double v) {
    if (u >= 0 && v >= 0) return 0;
    if (u < 0 && v < 0) return 1;
    return -std::min(u, v) / std::fabs(u - v);
  }

  // A cutter is never finer than a few hundredths of a millimetre: for the
  // step, a point within 0.01 mm of its cell's edge is measured against the
  // material across that edge too.  Between the last grid point a pass can
  // reach and an arc's side point just beyond it, and where an arc a little
  // off its circle spirals out across past both its ends, lies a sliver
  // that only the arc, in the last pass, goes into; a point tool would read
  // it as cut at once, a cutter has cut it with the passes beside it.
  double StepTop(const P3& s, double top) const {
    constexpr double kReachMm = 0.01;
    for (const double dx : {-kReachMm, 0.0, kReachMm})
      for (const double dy : {-kReachMm, 0.0, kReachMm})
        top = std::min(top, material_.Top(material_.Key(s.X + dx, s.Y + dy)));
    return top;
  }

  static int Bit(std::uint64_t b) {
    int i = 0;
    while (b > 1) {
      b >>= 1;
      ++i;
    }
    return i;
  }

  static std::string Text(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
  }

  const ModelOptions options_;
  const std::optional<ModelCutter> cutter_;
  const Walk* source_;
  Material material_;
  bool checkSteps_, checkRapids_;
  MachineStates& states_;
  bool isSource_;
  ModalState machine_;
  std::uint64_t stateBit_ = std::uint64_t{1} << states_.Of(machine_);
  bool rapidIntoMaterial_ = false;
  Interpreter interpreter_;
  TBlock block_;
  double scale_ = 1;
  std::size_t lineNumber_ = 0;
  std::vector<P3> samples_;
  std::string problem_;
  // With a cutter: the lowest it comes over each cell in the move at hand,
  // each cell once, and the cells where the program's rapids go into
  // material.
  std::vector<std::pair<std::uint64_t, double>> moveCuts_;
  std::vector<double> lowest_;
  std::unordered_set<std::uint64_t> rapidCells_;
  // The air measured so far; for the move at hand, the samples in order
  // along it (the point tool), or the stretches where the cutter covers
  // each cell, its length and its length below Z 0 (a cutter).
  struct Cover {
    std::uint64_t Key;
    std::size_t Cut;  // its entry in moveCuts_, before OnceEach
    double Lowest;    // the lowest the cutter comes over the cell there
    double From, To;  // the stretch, as fractions of the move
    // The tip's height at the stretch's ends, raised by the least the
    // surface stands above it over the cell there: never above the surface.
    double TipFrom, TipTo;
  };
  AirMeasure air_;
  std::size_t along_ = 0;
  std::vector<double> sampleTops_;  // the material's top at each of them
  bool measuring_ = false;
  std::vector<Cover> covers_;
  // A level arc's cells, each by its entry in moveCuts_ and its angle from
  // the arc's start; the stretches are found for the cells it lowers only.
  struct ArcCover {
    std::size_t Cut;
    double Off;
  };
  struct LevelArcSpan {
    double CentreX = 0, CentreY = 0, From = 0, To = 0, Sweep = 1;  // mm, radians
  };
  std::vector<ArcCover> arcCovers_;
  LevelArcSpan levelArc_;
  // After OnceEach, where each cell's entry in moveCuts_ is: sorted by
  // cell, or on a grid from (cutsX0_, cutsY0_), cutsH_ cells high.
  bool cutsSorted_ = false;
  std::int32_t cutsX0_ = 0, cutsY0_ = 0;
  std::int64_t cutsH_ = 0;
  std::vector<std::uint32_t> cutAt_;
  bool chords_ = false;       // the move at hand is an arc's chords, kept once each
  std::vector<double> tops_;  // the material's top at each of moveCuts_
  std::vector<std::pair<double, double>> stretches_;
  double moveMm_ = 0, moveBelowZeroMm_ = 0;
};

}  // namespace

std::string Mm(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

namespace {

// The final maps compared: empty where they agree.
std::string Judge(const Walk& before, const Walk& after, const ModelOptions& options) {
  const auto& src = before.Left().Cells();
  const auto& out = after.Left().Cells();
  // The cells in no set order: of those cut too deep, the first by X, then
  // Y, is named, so that every build names the same.
  const double tolerance = options.Cutter ? kCutterTolerance : kTolerance;
  const double cell = before.Left().CellSize();
  bool deeper = false, less = false;
  std::pair<std::int32_t, std::int32_t> first{};
  double firstTop = 0, firstWant = 0;
  for (const auto& [key, top] : out) {
    const double want = before.Left().Top(key);
    if (top > want + tolerance) less = true;
    if (!(top < want - tolerance)) continue;
    const std::pair<std::int32_t, std::int32_t> at = Material::CellOf(key);
    if (!deeper || at < first) {
      first = at;
      firstTop = top;
      firstWant = want;
    }
    deeper = true;
  }
  if (deeper)
    return "the output cuts deeper than the source: Z" + Mm(firstTop) + " where the source cuts Z" +
           Mm(firstWant) + ", in the cell at X" + Mm(first.first * cell) + " Y" +
           Mm(first.second * cell) + " mm";
  if (less) return "the output leaves material the source cuts away";
  for (const auto& [key, top] : src)
    if (after.Left().Top(key) > top + tolerance)
      return "the output leaves material the source cuts away";
  return {};
}

}  // namespace

std::string CheckToolpath(std::string_view source, std::string_view output,
                          const ModelOptions& options) {
  return RunToolpathModel(source, output, options).Problem;
}

ModelResult RunToolpathModel(std::string_view source, std::string_view output,
                             const ModelOptions& options) {
  ModelResult result;
  MachineStates states;
  Walk before(options, false, false, states, true);
  const bool sourceRead = before.Run(source);
  result.Source = before.Air();
  if (!sourceRead) {
    result.Problem = "source " + before.Problem();
    return result;
  }
  // With a cutter the source's rapids into material excuse the output's at
  // those cells only.
  Walk after(options, true, options.Cutter || !before.RapidIntoMaterial(), states, false,
             options.Cutter ? &before : nullptr);
  const bool outputRead = after.Run(output);
  result.Output = after.Air();
  if (!outputRead) {
    result.Problem = "output " + after.Problem();
    return result;
  }
  result.Problem = Judge(before, after, options);
  return result;
}

}  // namespace kw::test

namespace kw::test {

double ModelCutter::HeightAt(double r) const {
  switch (Kind) {
    case Shape::Flat:
      return 0;
    case Shape::Ball: {
      const double R = Radius();
      return R - std::sqrt(std::fmax(0.0, R * R - r * r));
    }
    case Shape::V:
      return r / std::tan(AngleDegrees * (3.14159265358979323846 / 360));
  }
  return 0;
}

std::optional<ModelCutter> ReadModelCutter(std::string_view text) {
  std::string t(text);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ModelCutter cutter;
  std::string_view rest;
  for (const auto& [name, kind] :
       {std::pair{"flat:", ModelCutter::Shape::Flat}, std::pair{"ball:", ModelCutter::Shape::Ball},
        std::pair{"v:", ModelCutter::Shape::V}}) {
    if (std::string_view(t).substr(0, std::string_view(name).size()) == name) {
      cutter.Kind = kind;
      rest = std::string_view(t).substr(std::string_view(name).size());
    }
  }
  if (rest.empty()) return std::nullopt;
  const auto number = [](std::string_view v, double& out) {
    const std::string s(v);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(out) && out > 0;
  };
  const std::size_t colon = rest.find(':');
  const bool v = cutter.Kind == ModelCutter::Shape::V;
  if (v != (colon != std::string_view::npos)) return std::nullopt;
  if (!number(rest.substr(0, colon), cutter.DiameterMm)) return std::nullopt;
  if (v && (!number(rest.substr(colon + 1), cutter.AngleDegrees) || cutter.AngleDegrees >= 180))
    return std::nullopt;
  return cutter;
}

}  // namespace kw::test
