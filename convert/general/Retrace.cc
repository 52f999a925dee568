// The general rules' use of the retrace memory: a cut that runs along the
// paths of earlier cuts meets material only below them, so its passes start
// from there, not from Z 0; and a rapid that runs wholly at or above such a
// path touches nothing.
//
// What is remembered is what the source's own moves cut: the last pass of
// every cut is the source's lines, so once a cut is written the material is
// as the source leaves it.  A cut's own moves are remembered only after it
// is written, since its earlier passes cut them higher.
#include <algorithm>
#include <cmath>
#include <limits>

#include "convert/general/GeneralRun.h"
#include "convert/general/MoveWords.h"
#include "gcode/ArcGeometry.h"

namespace kw {

using namespace general;

void GeneralRun::NotePath(CutLine& line, const LineEffect& effect) const {
  if (effect.What != Effect::Move) return;
  const Point& a = effect.From;
  const Point& b = effect.To;
  if (!a.X.Known || !a.Y.Known || !b.X.Known || !b.Y.Known || !b.Z.Known) return;
  const double mm = interpreter_.State().Inch ? 25.4 : 1.0;
  XYPath path{a.X.Value.ToDouble() * mm, a.Y.Value.ToDouble() * mm, b.X.Value.ToDouble() * mm,
              b.Y.Value.ToDouble() * mm};
  if (IsArc(effect.Mode)) {
    // An arc in the XZ or YZ plane is no path in X and Y with Z even along it.
    if (effect.ArcPlane != Plane::XY || !a.Z.Known) return;
    const std::optional<ArcGeometry> arc = ArcOf(effect);
    if (!arc) return;
    path.Arc = true;
    path.CentreX = arc->CentreU * mm;
    path.CentreY = arc->CentreV * mm;
    path.Sweep = arc->Sweep;
  }
  line.Path = path;
  line.ToZMm = b.Z.Value.ToDouble() * mm;
  // From a height not known only a plunge straight down starts a cut.
  line.FromZMm = a.Z.Known ? a.Z.Value.ToDouble() * mm : line.ToZMm;
  line.OnPath = true;
}

Decimal GeneralRun::MaterialTop() const {
  double top = -std::numeric_limits<double>::infinity();
  bool cuts = false;
  for (std::size_t i = 0; i < cut_.Moves; ++i) {
    const CutLine& line = cut_.Lines[i];
    if (!line.Moves) continue;
    // Not followed in the memory: the material may be up to Z 0.
    if (line.Arc >= 0 || !line.OnPath) return Decimal();
    const std::optional<RetraceMemory::Heights> cleared = retrace_.Find(line.Path);
    const double atStart = cleared ? std::min(0.0, cleared->AtStart) : 0.0;
    const double atEnd = cleared ? std::min(0.0, cleared->AtEnd) : 0.0;
    // Both even along the path: below the bound somewhere only if at an end.
    if (line.FromZMm < atStart || line.ToZMm < atEnd) {
      cuts = true;
      top = std::max({top, atStart, atEnd});
    }
  }
  if (!cuts) return cut_.Lowest;
  if (!(top < 0)) return Decimal();
  // Onto the cut's grid, rounded up: a bound above the true one only costs
  // depth of the first pass that is not there.
  const bool inch = cut_.StartState.Inch;
  const int scale = inch ? 5 : 3;
  const double units = std::ceil((inch ? top / 25.4 : top) * (inch ? 1e5 : 1e3));
  const Decimal bound = Decimal::FromUnits(static_cast<std::int64_t>(units), scale);
  return std::max(bound, cut_.Lowest);
}

bool GeneralRun::ProvenClear(const LineEffect& effect) const {
  CutLine probe;
  NotePath(probe, effect);
  if (!probe.OnPath || !effect.From.Z.Known) return false;
  const std::optional<RetraceMemory::Heights> cleared = retrace_.Find(probe.Path);
  // The tool at or above where an earlier move had it, at every point of
  // the path, lies within what that tool cleared (or above Z 0).
  return cleared && probe.FromZMm >= cleared->AtStart && probe.ToZMm >= cleared->AtEnd;
}

void GeneralRun::RememberCut() {
  for (std::size_t i = 0; i < cut_.Moves; ++i) {
    const CutLine& line = cut_.Lines[i];
    if (!line.OnPath) continue;
    const XYPath& p = line.Path;
    const bool still = !p.Arc && p.X0 == p.X1 && p.Y0 == p.Y1;
    // A move straight up or down has the tool at its lower end there.
    const double low = std::min(line.FromZMm, line.ToZMm);
    retrace_.Record(p, still ? low : line.FromZMm, still ? low : line.ToZMm);
    if (still) continue;
    // And its ends as points, for a later move straight down onto them.
    retrace_.Record(XYPath{p.X0, p.Y0, p.X0, p.Y0}, line.FromZMm, line.FromZMm);
    retrace_.Record(XYPath{p.X1, p.Y1, p.X1, p.Y1}, line.ToZMm, line.ToZMm);
  }
}

void GeneralRun::ForgetCleared(const LineEffect& effect) {
  // Another tool, another length offset or other coordinates: the paths
  // remembered are no longer where this tool's tip went.  A restored modal
  // state may bring back other coordinates.
  if (effect.FrameChange || effect.ToolChange || effect.ModalSave) retrace_.Clear();
}

}  // namespace kw
