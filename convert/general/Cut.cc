#include "convert/general/GeneralRun.h"

#include <algorithm>
#include <cmath>

#include "convert/StepLimit.h"
#include "convert/general/MoveWords.h"
#include "gcode/ArcGeometry.h"

namespace kw {

using namespace general;

std::optional<ArcGeometry> GeneralRun::CheckArc(std::string_view line, const LineEffect& effect) {
  if (effect.What != Effect::Move || !IsArc(effect.Mode)) return std::nullopt;
  const bool xy = effect.From.X.Known && effect.From.Y.Known && effect.To.X.Known &&
                  effect.To.Y.Known;
  const bool z = effect.From.Z.Known && effect.To.Z.Known;
  if (!xy || !z) {
    if (effect.ArcPlane != Plane::XY)
      Refuse("an arc in the XZ or YZ plane from or to an unknown position", line);
    if (!xy) return std::nullopt;
  }
  // The circle of an arc in the XY plane lies in X and Y alone: a height
  // not yet known does not change it.
  LineEffect flat = effect;
  if (!z) flat.From.Z = flat.To.Z = Axis{Decimal(), true};
  const std::optional<ArcGeometry> arc = ArcOf(flat);
  if (!arc) Refuse("an arc of no radius, or whose radius does not reach between its ends", line);
  if (!EndsOnCircle(*arc, interpreter_.State().Inch ? 25.4 : 1.0))
    Refuse("an arc whose end is not on its circle", line);
  return arc;
}

bool GeneralRun::CheckArcAbove(std::string_view line, const LineEffect& effect) {
  const std::optional<ArcGeometry> arc = CheckArc(line, effect);
  if (!arc || effect.ArcPlane == Plane::XY) return false;
  // Z is the plane's u in G18, its v in G19.  An arc that dips below the
  // surface by no more than Max step is cut in one pass, as any cut that
  // shallow needs no more.
  const double lowest = arc->Lowest(effect.ArcPlane == Plane::YZ);
  if (!(lowest < 0)) return false;
  const bool inch = interpreter_.State().Inch;
  if (-lowest > StepLimit(maxStep_, inch).Units())
    Refuse("an arc in the XZ or YZ plane that dips below Z 0 by more than Max step", line);
  // A cut of its own, of one pass.
  ++report_.Cuts;
  ++report_.Passes;
  const double unit = inch ? 1e5 : 1e3;
  NoteDepth(Decimal::FromUnits(static_cast<std::int64_t>(std::ceil(-lowest * unit)), inch ? 5 : 3),
            inch);
  return true;
}

void GeneralRun::Record(CutLine& c, std::string_view line, const LineEffect& effect,
                        std::int32_t arc) const {
  const ModalState& s = interpreter_.State();
  c.Text = line;
  c.Number = lineNumber_;
  c.Mode = s.Mode;
  c.CycleCode = s.CycleCode;
  c.ExplicitMotion = effect.MotionWord != nullptr;
  c.Moves = MovesInMode(effect);
  c.Incremental = s.Incremental;
  c.HasFeed = effect.FeedWord != nullptr;
  if (effect.ZWord) {
    c.HasZ = true;
    c.ZAt = effect.ZWord->NumberAt;
    c.ZEnd = effect.ZWord->NumberEnd;
  }
  c.FromZ = effect.From.Z;
  c.ToZ = effect.To.Z;
  c.InsertAt = InsertAt();
  c.Arc = arc;
  NotePath(c, effect);
  c.Plain = true;
  for (const TWord& w : block_.Words) {
    switch (w.Letter) {
      case 'X': case 'Y': case 'Z': case 'I': case 'J': case 'K': case 'R': case 'F': case 'N':
        continue;
      case 'G':
        if (&w == effect.MotionWord && effect.Mode != Motion::Cycle) continue;
        break;
      default:
        break;
    }
    c.Plain = false;
    break;
  }
  c.FromX = effect.From.X;
  c.FromY = effect.From.Y;
  c.ToX = effect.To.X;
  c.ToY = effect.To.Y;
  c.FeedAfter = s.Feed;
  c.PerMinute = s.FeedMode == FeedMode::PerMinute;
}

void GeneralRun::StartCut(std::string_view line, const ModalState& before,
                          const LineEffect& effect) {
  // Down onto what an earlier cut cleared, it touches nothing.
  if (effect.Mode == Motion::Rapid && !ProvenClear(effect))
    RefuseRapid("a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z up)", line);
  if (ChangesSpindle(before, effect) || effect.ToolChange || effect.ProgramEnd)
    Refuse("a spindle, tool change or end command on the line that starts a cut", line);
  // The passes are planned in the units of the cut's own numbers; the
  // modes set back between passes are those before this line.
  if (before.Inch != interpreter_.State().Inch)
    Refuse("a change of units on the line that starts a cut", line);
  if (effect.RotaryFirst) Refuse("a rotary axis (A, B, C) first named inside a cut", line);
  // From a height not known (after a tool change, say) the first pass
  // comes down from wherever the tool is; the further passes need only a
  // height the program is known to travel at, and come down from there.
  const Axis travel = TravelHeight();
  if (!effect.From.Z.Known && !travel.Known)
    Refuse("a cut below Z 0 that starts from an unknown height", line);
  // A ramp's path depends on the height it starts from: only a plunge
  // straight down is the same path from any height.
  if (!effect.From.Z.Known && (IsArc(effect.Mode) || !SameXY(effect.From, effect.To)))
    Refuse("a cut below Z 0 that starts from an unknown height moving in X or Y", line);
  inCut_ = true;
  // A fresh cut, in the room the last one took.
  std::vector<CutLine> lines = std::move(cut_.Lines);
  lines.clear();
  cut_ = Cut{};
  cut_.Lines = std::move(lines);
  const std::int32_t arc = CheckCutLine(line, effect);
  cut_.Start = effect.From;
  cut_.StartState = before;
  cut_.Travel = !effect.From.Z.Known ? travel.Value
                : travel_.Known && travel_.Value > effect.From.Z.Value ? travel_.Value
                                                                        : effect.From.Z.Value;
  cut_.Lowest = effect.To.Z.Value;
  Record(cut_.Lines.emplace_back(), line, effect, arc);
  if (arc >= 0) cut_.Lowest = std::min(cut_.Lowest, cut_.Arcs[arc].Lowest);
  cut_.Moves = 1;
  cut_.MovesX = block_.Find('X') != nullptr;
  cut_.MovesY = block_.Find('Y') != nullptr;
  cut_.End = effect.To;
  cut_.Slanted = Slants(effect);
  cut_.EndState = interpreter_.State();
  cut_.FirstState = interpreter_.State();
}

std::int32_t GeneralRun::CheckCutLine(std::string_view line, const LineEffect& effect) {
  const ModalState& s = interpreter_.State();
  if (effect.FrameChange) Refuse("a change of coordinates or tool offset inside a cut", line);
  // Repeated in every pass, or left out of all but one: neither is sure
  // to be what the code is for.
  if (effect.UnknownM) Refuse("an M code this reader does not know, inside a cut", line);
  // Each pass would save or restore again what another pass left.
  if (effect.ModalSave) Refuse("M70 to M73 (saving or restoring the modal state) inside a cut", line);
  // The first pass would turn the axis there, the others not.
  if (effect.RotaryFirst) Refuse("a rotary axis (A, B, C) first named inside a cut", line);
  if (s.CutterComp) Refuse("cutter compensation inside a cut", line);
  if (s.FeedMode == FeedMode::InverseTime) Refuse("inverse time feed inside a cut", line);
  if (effect.What == Effect::Home || effect.What == Effect::MachineMove)
    Refuse("a return home or a move in machine coordinates inside a cut", line);
  if (effect.What == Effect::Cycle) Refuse("a drilling cycle inside a cut", line);
  if (effect.What != Effect::Move) return -1;
  if (IsArc(effect.Mode) && effect.ArcPlane != Plane::XY) return CheckPlaneArc(line, effect);
  CheckArc(line, effect);
  return -1;
}

bool GeneralRun::AddToCut(std::string_view line, const ModalState& before,
                          const LineEffect& effect) {
  // The state after the last move, before a line that is no move, or that
  // ends the cut without belonging to it, changes it.
  const bool stops = ChangesSpindle(before, effect) || effect.ToolChange || effect.ProgramEnd;
  // A lift straight out of the cut that changes a setting (G0 Z5 M9): the
  // setting takes effect on that line, after the cut.
  const bool settingLift = effect.Settings && RisesStraightUp(effect) &&
                           !effect.To.Z.Value.IsNegative() &&
                           !SameSettings(before, interpreter_.State());
  const bool endsEarly = stops || settingLift || LiftsToMachineTop(effect, block_);
  if (cut_.EndPending && (effect.What != Effect::Move || endsEarly)) {
    cut_.EndState = before;
    cut_.EndPending = false;
  }
  if (stops) {
    // The cut ends where the program stops cutting; what follows is no
    // part of any pass.
    WriteCut();
    stranded_ = true;
    return false;
  }
  // Out to the top of travel: the cut ends before the lift, which is
  // written once, after the last pass.
  if (LiftsToMachineTop(effect, block_)) {
    WriteCut();
    return false;
  }
  const std::int32_t arc = CheckCutLine(line, effect);
  // So is a lift that changes a setting: the passes before the last rise
  // by the way back between passes, in the settings they cut in, and only
  // the source's own lift, after the last pass, changes it.
  if (settingLift) {
    WriteCut();
    return false;
  }
  // A setting restated at the value in force (CamBam writes S1000 again)
  // changes nothing: each pass may repeat it.
  if (effect.Settings && !SameSettings(before, interpreter_.State())) CheckMachineSetting(line);
  if (effect.What == Effect::Move && effect.Mode == Motion::Rapid && !RisesStraightUp(effect) &&
      !ProvenClear(effect))
    RefuseRapid("a rapid move below Z 0 that is not straight up", line);
  Record(cut_.Lines.emplace_back(), line, effect, arc);
  if (arc >= 0) cut_.Lowest = std::min(cut_.Lowest, cut_.Arcs[arc].Lowest);
  if (effect.What != Effect::Move) return true;
  cut_.MovesX |= block_.Find('X') != nullptr;
  cut_.MovesY |= block_.Find('Y') != nullptr;
  cut_.Moves = cut_.Lines.size();
  cut_.End = effect.To;
  cut_.Slanted |= Slants(effect);
  cut_.EndPending = true;
  if (effect.To.Z.Value < cut_.Lowest) cut_.Lowest = effect.To.Z.Value;
  if (effect.To.Z.Value.IsNegative()) return true;
  inCut_ = false;  // back at Z 0 or above: the cut is complete
  cut_.EndState = interpreter_.State();
  cut_.EndPending = false;
  WriteCut();
  TrackTravel(effect);
  return true;
}

}  // namespace kw
