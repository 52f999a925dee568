#include "toolpath/Toolpath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "files/SourceText.h"
#include "gcode/ArcGeometry.h"
#include "gcode/Block.h"
#include "gcode/Interpreter.h"
#include "number/Text.h"

namespace kw {
namespace {

bool Known(const Point& p) { return p.X.Known && p.Y.Known && p.Z.Known; }

class Builder {
 public:
  explicit Builder(Toolpath& path) : path_(path) {}

  // A drawn segment; `length` is the move's own (an arc's, not its chord's).
  void Segment(const double a[3], const double b[3], SegmentKind kind, std::uint32_t line,
               double length = -1) {
    if (length < 0) length = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    (kind == SegmentKind::Rapid ? path_.RapidLength : path_.FeedLength) += length;
    if (kind == SegmentKind::Rapid) path_.RapidMm += path_.Inch ? length * 25.4 : length;
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return;
    for (int i = 0; i < 3; ++i) path_.Points.push_back(static_cast<float>(a[i]));
    for (int i = 0; i < 3; ++i) path_.Points.push_back(static_cast<float>(b[i]));
    path_.Lines.push_back(line);
    path_.Kinds.push_back(kind);
  }

 private:
  Toolpath& path_;
};

void Coords(const Point& p, double out[3]) {
  out[0] = p.X.Value.ToDouble();
  out[1] = p.Y.Value.ToDouble();
  out[2] = p.Z.Value.ToDouble();
}

// Minutes a feed move of `length` takes in the modes in force, or a
// negative number when the program gives no feed that says.
double FeedMinutes(const ModalState& state, double length) {
  if (!state.Feed.Set) return -1;
  const double f = state.Feed.Number.ToDouble();
  if (!(f > 0)) return -1;
  switch (state.FeedMode) {
    case FeedMode::InverseTime:
      return 1 / f;  // inverse time: the move takes 1/F minutes
    case FeedMode::PerRevolution: {
      if (!state.Speed.Set) return -1;
      const double perMinute = f * state.Speed.Number.ToDouble();
      return perMinute > 0 ? length / perMinute : -1;
    }
    default:
      return length / f;
  }
}

// The drilling cycles that dwell at the bottom for P seconds.
bool Dwells(int cycleCode) {
  return cycleCode == 82 || cycleCode == 86 || cycleCode == 88 || cycleCode == 89;
}

}  // namespace

Toolpath ToolpathOf(std::string_view bytes, const std::function<bool(double)>& progress) {
  Toolpath path;
  Builder builder(path);
  const std::string_view text = CutAtNul(bytes);
  LineCursor lines(text);
  Interpreter interpreter;
  TBlock block;
  std::string_view line;
  std::uint32_t number = 0;
  double dwell = 0;  // seconds: the P of the dwelling cycles in force
  // A control reads no further than the closing "%".
  while (!interpreter.Closed() && lines.Next(line)) {
    ++number;
    if (progress && (number & 0xFFFF) == 0 &&
        !progress(static_cast<double>(lines.Position()) / static_cast<double>(text.size()))) {
      path.StopLine = number;
      path.StopReason = "stopped";
      break;
    }
    ReadBlock(line, block, number == 1);
    LineEffect effect;
    std::string_view reason = block.Error;
    if (reason.empty()) reason = interpreter.Apply(block, effect);
    if (!reason.empty()) {
      path.StopLine = number;
      path.StopReason = reason;
      break;
    }
    path.Inch = interpreter.State().Inch;
    // A cycle's P holds from line to line, as its R and Q do.
    if (interpreter.State().Mode != Motion::Cycle) {
      dwell = 0;
    } else if (const TWord* p = block.Find('P'); p && Dwells(interpreter.State().CycleCode)) {
      dwell = p->Value.IsNegative() ? 0 : p->Value.ToDouble();
    }
    // A cycle with neither G98 nor G99 set ends at a height the control
    // decides, R or above: drawn at R, as is the next cycle's start.
    const bool cycle = effect.What == Effect::Cycle && effect.From.X.Known &&
                       effect.From.Y.Known && effect.To.X.Known && effect.To.Y.Known;
    if (!cycle && (!Known(effect.From) || !Known(effect.To))) continue;
    double from[3], to[3];
    Coords(effect.From, from);
    Coords(effect.To, to);
    const double feedBefore = path.FeedLength;
    if (effect.What == Effect::Move) {
      const SegmentKind kind = effect.Mode == Motion::Rapid ? SegmentKind::Rapid : SegmentKind::Feed;
      std::optional<ArcGeometry> arc;
      if (effect.Mode == Motion::ArcCw || effect.Mode == Motion::ArcCcw) arc = ArcOf(effect);
      if (arc) {
        // Chords no further than the tolerance from the circle.
        const double mm = path.Inch ? 25.4 : 1.0;
        const double r = std::fmax(arc->Radius, arc->EndRadius()) * mm;
        double step = r > kArcTolerance ? 2 * std::acos(1 - kArcTolerance / r) : std::numbers::pi;
        step = std::fmin(step, std::numbers::pi / 18);
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(arc->Sweep) / step)));
        // Along the helix: the turn at the mean radius, and the climb.
        const double length = std::hypot(std::fabs(arc->Sweep) * (arc->Radius + arc->EndRadius()) / 2,
                                         arc->End.W - arc->Start.W) / n;
        double last[3] = {from[0], from[1], from[2]};
        for (int i = 1; i <= n; ++i) {
          double next[3];
          if (i == n) {
            next[0] = to[0], next[1] = to[1], next[2] = to[2];
          } else {
            FromPlane(effect.ArcPlane, arc->At(static_cast<double>(i) / n), next[0], next[1],
                      next[2]);
          }
          builder.Segment(last, next, kind, number, length);
          last[0] = next[0], last[1] = next[1], last[2] = next[2];
        }
      } else {
        builder.Segment(from, to, kind, number);
      }
    } else if (effect.What == Effect::Cycle) {
      // Over the hole at the height the tool stands, down to R, drilled to
      // the bottom, and back out to the height the cycle ends at.
      const double r = effect.CycleR.ToDouble(), bottom = effect.CycleBottom.ToDouble();
      if (!effect.From.Z.Known) from[2] = r;
      if (!effect.To.Z.Known) to[2] = r;
      const double over[3] = {to[0], to[1], from[2]};
      const double atR[3] = {to[0], to[1], r};
      const double atBottom[3] = {to[0], to[1], bottom};
      builder.Segment(from, over, SegmentKind::Rapid, number);
      builder.Segment(over, atR, SegmentKind::Rapid, number);
      builder.Segment(atR, atBottom, SegmentKind::Feed, number);
      builder.Segment(atBottom, to, SegmentKind::Rapid, number);
      if (Dwells(effect.CycleCode)) path.DwellMinutes += dwell / 60;
      // G83 goes back up to R after each peck but the last, and down again
      // to the depth reached: 2 k Q for the k-th, undrawn but timed.
      const double q = effect.CycleQ.Set ? effect.CycleQ.Number.ToDouble() : 0;
      if (effect.CycleCode == 83 && q > 0 && r > bottom) {
        const double pecks = std::ceil((r - bottom) / q - 1e-9);
        const double back = q * pecks * (pecks - 1);
        path.RapidMm += path.Inch ? back * 25.4 : back;
      }
    }
    const double fed = path.FeedLength - feedBefore;
    if (fed > 0) {
      const double minutes = FeedMinutes(interpreter.State(), fed);
      if (minutes < 0)
        path.FeedUnknown = true;
      else
        path.FeedMinutes += minutes;
    }
  }
  path.LineCount = number;
  return path;
}

}  // namespace kw

namespace kw {

MachiningTime MachiningTimeOf(const Toolpath& path, double rapidRate) {
  return {path.FeedMinutes + path.DwellMinutes + path.RapidMm / rapidRate, path.FeedUnknown};
}

std::string DurationText(const MachiningTime& time) {
  const auto seconds = static_cast<long long>(std::llround(time.Minutes * 60));
  const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  auto two = [](long long v) {
    std::string t = std::to_string(v);
    if (v < 10) t.insert(t.begin(), '0');
    return t;
  };
  std::string text = time.AtLeast ? "at least " : "";
  if (h) return text + std::to_string(h) + " h " + two(m) + " min " + two(s) + " s";
  if (m) return text + std::to_string(m) + " min " + two(s) + " s";
  return text + std::to_string(s) + " s";
}

std::string RateText(double rapidRate) { return ShortestText(rapidRate); }

std::string MachiningTimes(const MachiningTime& source, const MachiningTime& output,
                           double rapidRate) {
  return "time at the programmed feeds, rapids at " + RateText(rapidRate) +
         " mm/min: source " + DurationText(source) + ", output " + DurationText(output);
}

}  // namespace kw
