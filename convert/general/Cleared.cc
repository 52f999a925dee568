// What earlier cuts cleared, as the general rules use it.  The retrace
// memory, always: a cut that runs along the paths of earlier cuts meets
// material only below them, so its passes start from there, not from Z 0;
// and a rapid that runs wholly at or above such a path touches nothing.
// With a known cutter also the height map: the passes start from the
// highest material anywhere under the tool along the cut, and a rapid the
// map proves clear by a clearance is taken.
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
#include "convert/Refusal.h"
#include "gcode/ArcGeometry.h"
#include "number/Text.h"

namespace kw {

using namespace general;

void GeneralRun::NotePath(CutLine& line, const LineEffect& effect) const {
  if (effect.What != Effect::Move) return;
  const Point& a = effect.From;
  const Point& b = effect.To;
  if (!a.X.Known || !a.Y.Known || !b.X.Known || !b.Y.Known || !b.Z.Known) return;
  // Wholly at or above Z 0 (Z even along it) it meets and clears nothing.
  if (!b.Z.Value.IsNegative() && (!a.Z.Known || !a.Z.Value.IsNegative())) {
    line.Above = true;
    return;
  }
  const double mm = interpreter_.State().Inch ? 25.4 : 1.0;
  XYPath path{a.X.Value.ToDouble() * mm, a.Y.Value.ToDouble() * mm, b.X.Value.ToDouble() * mm,
              b.Y.Value.ToDouble() * mm};
  if (IsArc(effect.Mode)) {
    // An arc in the XZ or YZ plane is no path in X and Y with Z even along
    // it.  One wholly on the lower half of its circle (not a helix) runs
    // one way along its straight path in X and Y, never above the higher
    // of its ends: it is looked up there, and noted as at that height all
    // along (RememberCut).
    if (effect.ArcPlane != Plane::XY || !a.Z.Known) {
      if (line.Arc >= 0 && a.Z.Known && cut_.Arcs[line.Arc].Lower && !cut_.Arcs[line.Arc].Helix) {
        line.Key = retrace_.KeyFor(path);
        line.ToZMm = b.Z.Value.ToDouble() * mm;
        line.FromZMm = a.Z.Value.ToDouble() * mm;
      }
      return;
    }
    path.Arc = true;
    // Its turn matters to the path's key only in its sense and whether it
    // is a whole one: the ends, the centre and the sense give the rest.
    const bool whole = a.X.Value == b.X.Value && a.Y.Value == b.Y.Value;
    const double turn = whole ? 6.283185307179586 : 3.141592653589793;
    path.Sweep = effect.Mode == Motion::ArcCcw ? turn : -turn;
    if (!effect.R.Set && !effect.ArcCentreAbsolute && !report_.CutterGiven) {
      // The centre as written, offset from the start: no geometry needed.
      path.CentreX = path.X0 + (effect.I.Set ? effect.I.Number.ToDouble() * mm : 0.0);
      path.CentreY = path.Y0 + (effect.J.Set ? effect.J.Number.ToDouble() * mm : 0.0);
    } else {
      const std::optional<ArcGeometry> arc = ArcOf(effect);
      if (!arc) return;
      path.CentreX = arc->CentreU * mm;
      path.CentreY = arc->CentreV * mm;
      if (report_.CutterGiven) line.XYArc = arc;
    }
  }
  line.Still = !path.Arc && path.X0 == path.X1 && path.Y0 == path.Y1;
  line.Key = retrace_.KeyFor(path);
  line.ToZMm = b.Z.Value.ToDouble() * mm;
  // From a height not known only a plunge straight down starts a cut.
  line.FromZMm = a.Z.Known ? a.Z.Value.ToDouble() * mm : line.ToZMm;
  line.OnPath = true;
}

Decimal GeneralRun::MaterialTop() const {
  if (retrace_.Size() == 0 && !map_) return Decimal();
  double top = -std::numeric_limits<double>::infinity();
  bool cuts = false;
  for (std::size_t i = 0; i < cut_.Moves; ++i) {
    const CutLine& line = cut_.Lines[i];
    if (!line.Moves || line.Above) continue;
    if (line.Arc >= 0) {
      // An arc in the XZ or YZ plane, below the higher of the heights an
      // earlier move had at its ends somewhere if its lowest point is.
      const std::optional<RetraceMemory::Heights> cleared =
          line.Key ? retrace_.Find(*line.Key) : std::nullopt;
      if (!cleared) return Decimal();
      const double bound = std::min(0.0, std::max(cleared->AtStart, cleared->AtEnd));
      const double mm = cut_.StartState.Inch ? 25.4 : 1.0;
      if (cut_.Arcs[line.Arc].Lowest.ToDouble() * mm < bound) {
        cuts = true;
        top = std::max(top, bound);
      }
      continue;
    }
    // Not followed in the memory: the material may be up to Z 0.
    if (!line.OnPath) return Decimal();
    const std::optional<RetraceMemory::Heights> cleared =
        line.Key ? retrace_.Find(*line.Key) : std::nullopt;
    const double atStart = cleared ? std::min(0.0, cleared->AtStart) : 0.0;
    const double atEnd = cleared ? std::min(0.0, cleared->AtEnd) : 0.0;
    // Both even along the path: below the bound somewhere only if at an
    // end.  Under the map's bound only where its lowest point is.
    const double mapTop = MapTop(line);
    if ((line.FromZMm < atStart || line.ToZMm < atEnd) &&
        std::min(line.FromZMm, line.ToZMm) < mapTop) {
      cuts = true;
      top = std::max(top, std::min(mapTop, std::max(atStart, atEnd)));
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

std::optional<Decimal> GeneralRun::LineTop(const CutLine& line) const {
  if (!line.OnPath) return std::nullopt;
  const std::optional<RetraceMemory::Heights> cleared =
      line.Key ? retrace_.Find(*line.Key) : std::nullopt;
  const double retraced = cleared ? std::min(0.0, std::max(cleared->AtStart, cleared->AtEnd)) : 0.0;
  const double top = std::min(MapTop(line), retraced);
  const bool inch = cut_.StartState.Inch;
  const double units = std::ceil((inch ? top / 25.4 : top) * (inch ? 1e5 : 1e3));
  return Decimal::FromUnits(static_cast<std::int64_t>(units), inch ? 5 : 3);
}

bool GeneralRun::ProvenClear(const LineEffect& effect) {
  CurrentCutter();
  CutLine probe;
  NotePath(probe, effect);
  if (!probe.OnPath || !effect.From.Z.Known) return false;
  const std::optional<RetraceMemory::Heights> cleared =
      probe.Key ? retrace_.Find(*probe.Key) : std::nullopt;
  // The tool at or above where an earlier move had it, at every point of
  // the path, lies within what that tool cleared (or above Z 0).
  const bool clear = (cleared && probe.FromZMm >= cleared->AtStart &&
                      probe.ToZMm >= cleared->AtEnd) ||
                     MapClear(effect);
  if (clear) ++report_.RapidsIntoCleared;
  return clear;
}

namespace {

Point3 At(const Axis& x, const Axis& y, const Axis& z, const Axis& zOr) {
  return {x.Value.ToDouble(), y.Value.ToDouble(), (z.Known ? z : zOr).Value.ToDouble()};
}

// How far the map must prove the tool clear of what may stand there: what
// controllers and fixtures are off by, well under the 0.3 mm CAM keeps.
constexpr double kMapClearanceMm = 0.1;

}  // namespace

double GeneralRun::MapTop(const CutLine& line) const {
  if (!map_ || !cutter_ || !line.OnPath) return 0;
  const double mm = cut_.StartState.Inch ? 25.4 : 1.0;
  const double reach = cutter_->Radius();
  const double top = line.XYArc ? map_->HighestAlong(*line.XYArc, reach)
                                : map_->HighestAlong(At(line.FromX, line.FromY, line.FromZ, line.ToZ),
                                                     At(line.ToX, line.ToY, line.ToZ, line.ToZ),
                                                     reach);
  return std::min(0.0, top * mm);
}

bool GeneralRun::MapClear(const LineEffect& effect) const {
  // A rapid is straight: no arc.
  if (!map_ || !cutter_ || IsArc(effect.Mode)) return false;
  const Point& a = effect.From;
  const Point& b = effect.To;
  if (!a.X.Known || !a.Y.Known || !a.Z.Known || !b.X.Known || !b.Y.Known || !b.Z.Known)
    return false;
  const double clearance = kMapClearanceMm / (interpreter_.State().Inch ? 25.4 : 1.0);
  return map_->ClearBelow(At(a.X, a.Y, a.Z, a.Z), At(b.X, b.Y, b.Z, b.Z), *cutter_, clearance);
}

const Cutter* GeneralRun::CurrentCutter() {
  if (cutterLooked_) return cutter_ ? &*cutter_ : nullptr;
  cutterLooked_ = true;
  cutter_.reset();
  RunReport::CutterUse use;
  use.Tool = tool_;
  std::optional<Cutter> mm;
  if (cutterOption_.Given) {
    mm = cutterOption_.Given;
    use.From = "--cutter";
  } else if (cutterOption_.FromProgram) {
    // The tool an M6 loaded, by its number; before any M6, the one tool
    // the comments name, if they name only one.
    const StatedTool* found = nullptr;
    int count = 0;
    for (const StatedTool& t : named_) {
      if (!t.AsCutter()) continue;
      ++count;
      if (toolChanged_ ? t.Number == tool_ : true) found = &t;
    }
    if (!toolChanged_ && count != 1) found = nullptr;
    if (toolChanged_ && tool_ < 0) found = nullptr;
    if (found) {
      mm = found->AsCutter();
      use.From = "--cutter program, line " + std::to_string(found->Line);
    }
  }
  if (!mm) return nullptr;
  cutter_ = interpreter_.State().Inch ? mm->Scaled(1 / 25.4) : *mm;
  if (!map_) {
    const double extent = frame_.Extent > 0 ? frame_.Extent : cutter_->Diameter();
    map_ = std::make_unique<StockMap>(StockMap::CellFor(extent, extent, cutter_->Diameter()));
  }
  use.Shape = mm->Shape() == CutterShape::Flat ? "flat" : mm->Shape() == CutterShape::Ball ? "ball" : "v";
  use.DiameterMm = mm->Diameter();
  use.AngleDeg = mm->Angle();
  bool listed = false;
  for (const auto& u : report_.Cutters)
    listed |= u.Tool == use.Tool && u.Shape == use.Shape && u.DiameterMm == use.DiameterMm &&
              u.AngleDeg == use.AngleDeg;
  if (!listed) report_.Cutters.push_back(use);
  return &*cutter_;
}

void GeneralRun::RememberCut() {
  const Cutter* cutter = CurrentCutter();
  for (std::size_t i = 0; i < cut_.Moves; ++i) {
    const CutLine& line = cut_.Lines[i];
    if (line.Arc >= 0 && line.Key) {
      const double high = std::max(line.FromZMm, line.ToZMm);
      if (high < 0) retrace_.Record(*line.Key, high, high);
      continue;
    }
    if (!line.OnPath) continue;
    if (cutter && map_) {
      if (line.XYArc)
        map_->Cut(*line.XYArc, *cutter);
      else
        map_->Cut(At(line.FromX, line.FromY, line.FromZ, line.ToZ),
                  At(line.ToX, line.ToY, line.ToZ, line.ToZ), *cutter);
    }
    // Wholly above Z 0 it cleared nothing there is.
    if (!(line.FromZMm < 0) && !(line.ToZMm < 0)) continue;
    const bool still = line.Still;
    // A move straight up or down has the tool at its lower end there.
    const double low = std::min(line.FromZMm, line.ToZMm);
    // (A plunge and a lift straight up or down are points: a later move
    // straight down there finds them.)
    if (line.Key) retrace_.Record(*line.Key, still ? low : line.FromZMm, still ? low : line.ToZMm);
  }
}

void GeneralRun::ForgetCleared(const LineEffect& effect) {
  // Another tool, another length offset or other coordinates: the paths
  // remembered are no longer where this tool's tip went.  A restored modal
  // state may bring back other coordinates.
  if (effect.FrameChange || effect.ToolChange || effect.ModalSave) retrace_.Clear();
  // The map holds where the material is, whatever the tool; in other
  // coordinates it is somewhere else.
  if (map_ && (effect.CoordinateChange || effect.ModalSave)) map_->Reset();
  // The tool in the spindle matters only for a cutter.
  if (!report_.CutterGiven) return;
  if (const TWord* t = block_.Find('T'); t && t->Value.Scale() == 0) {
    selected_ = static_cast<int>(t->Value.Units());
  }
  if (effect.ToolChange) {
    toolChanged_ = true;
    tool_ = selected_;
    cutterLooked_ = false;
  }
}

void GeneralRun::RefuseRapid(std::string_view reason, std::string_view line) const {
  // Only after some cut: the first rapid into the stock stays refused.
  if (!report_.CutterGiven && report_.Cuts > 0) {
    const ProgramFrame frame = FrameOf(text_);
    for (const StatedTool& t : ToolsNamed(text_, frame)) {
      const std::optional<Cutter> c = t.AsCutter();
      if (!c) continue;
      const char* shape = c->Shape() == CutterShape::Flat   ? "flat end mill"
                          : c->Shape() == CutterShape::Ball ? "ball end mill"
                                                            : "V cutter";
      std::string hint = "the program names a " + ShortestText(c->Diameter()) + " mm " + shape +
                         " (line " + std::to_string(t.Line) +
                         "): --cutter program lets Kestrow check this rapid against what it "
                         "cleared";
      throw ERefused(lineNumber_, reason, line, hint);
    }
  }
  Refuse(reason, line);
}

}  // namespace kw
