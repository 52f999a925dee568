#include "tests/toolpath/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/SourceText.h"
#include "gcode/ArcGeometry.h"
#include "gcode/Block.h"
#include "gcode/Interpreter.h"

namespace kw::test {
namespace {

constexpr double kTolerance = 1e-9;  // mm: decimal text read as doubles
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
  static std::uint64_t KeyOf(std::int64_t ix, std::int64_t iy) {
    return (static_cast<std::uint64_t>(ix) << 32) ^ static_cast<std::uint32_t>(iy);
  }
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
  Walk(const ModelOptions& o, bool checkSteps, bool checkRapids, MachineStates& states,
       bool isSource)
      : options_(o),
        material_(o.CellMm),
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

 private:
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
    if (n == 0) return Fail(std::string(kTooLongToJudge));
    samples_.clear();
    samples_.push_back(a);
    for (std::size_t i = 1; i < n; ++i) {
      double x, y, z;
      FromPlane(e.ArcPlane, arc->At(static_cast<double>(i) / static_cast<double>(n)), x, y, z);
      samples_.push_back({x * scale_, y * scale_, z * scale_});
    }
    samples_.push_back(b);
    if (e.ArcPlane != Plane::XY &&
        (!CellCrossings(e.ArcPlane, *arc) || !HelixCrossings(e.ArcPlane, *arc)))
      return Fail(std::string(kTooLongToJudge));
    return Apply(e.Mode == Motion::Rapid);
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
    const bool pecks = (e.CycleCode == 73 || e.CycleCode == 83) && e.CycleQ.Set &&
                       e.CycleQ.Number.ToDouble() > 0;
    const double q = pecks ? e.CycleQ.Number.ToDouble() * scale_ : r - bottom;
    double depth = r;
    if (pecks && r - q > 0) {  // pecks in the air above the stock cut nothing
      depth = std::fmod(r, q);
      if (!Segment({x, y, r}, {x, y, depth}, false)) return false;
    }
    for (; depth > bottom;) {
      const double next = std::max(depth - q, bottom);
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
    for (const P3& s : samples_) {
      const std::uint64_t key = material_.Key(s.X, s.Y);
      const double top = material_.Top(key);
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
    for (const P3& s : samples_)
      material_.ForEachCell(s.X, s.Y, [&](std::uint64_t k) { material_.Cut(k, s.Z); });
    return true;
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

  const ModelOptions& options_;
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
};

}  // namespace

std::string Mm(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

std::string CheckToolpath(std::string_view source, std::string_view output,
                          const ModelOptions& options) {
  MachineStates states;
  Walk before(options, false, false, states, true);
  if (!before.Run(source)) return "source " + before.Problem();
  Walk after(options, true, !before.RapidIntoMaterial(), states, false);
  if (!after.Run(output)) return "output " + after.Problem();

  const auto& src = before.Left().Cells();
  const auto& out = after.Left().Cells();
  // The cells in no set order: of those cut too deep, the first by X, then
  // Y, is named, so that every build names the same.
  bool deeper = false, less = false;
  std::pair<std::int32_t, std::int32_t> first{};
  double firstTop = 0, firstWant = 0;
  for (const auto& [key, top] : out) {
    const double want = before.Left().Top(key);
    if (top > want + kTolerance) less = true;
    if (!(top < want - kTolerance)) continue;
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
           Mm(firstWant) + ", in the cell at X" + Mm(first.first * options.CellMm) + " Y" +
           Mm(first.second * options.CellMm) + " mm";
  if (less) return "the output leaves material the source cuts away";
  for (const auto& [key, top] : src)
    if (after.Left().Top(key) > top + kTolerance)
      return "the output leaves material the source cuts away";
  return {};
}

}  // namespace kw::test
