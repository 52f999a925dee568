#include "convert/general/GeneralRun.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "convert/PassCount.h"
#include "convert/PassLevels.h"
#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

void GeneralRun::WriteCut() {
  inCut_ = false;
  const CutLine& first = cut_.Lines.front();
  // From a point not known the way back is known only if the cut never
  // left it (in incremental mode two unknown points need not be one).
  if ((cut_.MovesX && !cut_.Start.X.Known) || (cut_.MovesY && !cut_.Start.Y.Known))
    Refuse("a cut that starts where the program has not said where the tool is", first.Text,
           first.Number);
  const Decimal depth = -cut_.Lowest;
  // The passes run from the top of the material the cut meets down to its
  // deepest point; one that nowhere takes more than Max step is its own
  // lines.
  CurrentCutter();
  cut_.Top = MaterialTop();
  const Decimal span = cut_.Top - cut_.Lowest;
  const StepLimit limit(maxStep_, cut_.StartState.Inch);
  std::optional<PassLevels> levels;
  if (span > Decimal()) {
    const Passes passes = PassesFor(span.ToDouble(), limit.Units());
    levels = PassLevels::Plan(span, passes.Count, cut_.StartState.Inch ? 5 : 3, limit);
  }
  const std::int64_t count = levels ? levels->Count() : 1;
  auto level = [&](std::int64_t j) { return cut_.Top + levels->Level(j); };

  // Find out now whether the passes fit in memory, not after filling it.
  std::size_t perPass = 160;  // the moves between passes
  for (std::size_t i = 0; i < cut_.Moves; ++i) perPass += cut_.Lines[i].Text.size() + 32;
  const auto passCount = static_cast<std::size_t>(count) + 1;
  if (perPass > SIZE_MAX / passCount) throw std::bad_alloc();
  out_.ExpectGrowth(perPass * passCount);

  cutText_.clear();
  cutOffsets_.clear();
  returnText_.clear();
  for (std::size_t i = 0; i < cut_.Moves; ++i) {
    cutOffsets_.push_back(cutText_.size());
    cutText_ += cut_.Lines[i].Text;
    cutText_ += "\r\n";
  }
  cutOffsets_.push_back(cutText_.size());
  // Only a cut that meets material up to Z 0 holds such arcs.
  if (!cut_.Arcs.empty()) PlanPlaneArcs(*levels);
  // No pass at the top: the first is at most Max step below it.
  // The last pass, the source's own lines, leaves nothing out.
  const Stretch whole{0, cut_.Moves - 1};
  passLast_.reset();
  for (std::int64_t j = 1; j <= count; ++j) {
    const Decimal previous = j == 1 ? cut_.Top : level(j - 1);
    const Stretch need = j == count ? whole : NeededLines(previous);
    if (j > 1) WriteReturn(previous, need);
    const Decimal at = j == count ? Decimal() : level(j);
    WritePass(j == count ? nullptr : &at, previous, need);
  }
  for (std::size_t i = cut_.Moves; i < cut_.Lines.size(); ++i)
    if (!WriteCutLine(cut_.Lines[i], nullptr)) out_.AppendLine(cut_.Lines[i].Text);

  RememberCut();
  ++report_.Cuts;
  report_.Passes += count;
  if (count > 1) report_.Rewritten = true;
  NoteDepth(depth, cut_.StartState.Inch);
}

void GeneralRun::WritePass(const Decimal* level, const Decimal& previous, const Stretch& need) {
  report_.LinesLeftOut += static_cast<std::int64_t>(need.First + (cut_.Moves - 1 - need.Last));
  // The first pass comes to its first needed line from where the cut
  // starts; later ones by the way back (BuildReturn).
  // (Only the first pass is below the top itself.)
  if (need.First > 0 && previous == cut_.Top) {
    std::string bridge;
    Decimal z = cut_.Start.Z.Value;
    BridgeAcross(need.First, z, cut_.Start, bridge);
    BridgeDown(need.First, z, bridge);
    out_.Append(bridge);
  }
  std::size_t run = cutOffsets_[need.First];  // the unchanged lines from here on are not written yet
  for (std::size_t i = need.First; i <= need.Last; ++i) {
    const std::size_t at = cutOffsets_[i];
    // Peek whether the line needs a change, writing the run before it first.
    const CutLine& line = cut_.Lines[i];
    if (NeedsPrefix(line) || (level && BelowLevel(line, *level))) {
      out_.Append(std::string_view(cutText_).substr(run, at - run));
      if (!WriteCutLine(line, level)) out_.AppendLine(line.Text);
      run = cutOffsets_[i + 1];
    } else if (line.ExplicitMotion) {
      outMode_ = line.Mode;
      outCycle_ = line.CycleCode;
    }
  }
  out_.Append(std::string_view(cutText_).substr(run, cutOffsets_[need.Last + 1] - run));
  if (need.Last + 1 < cut_.Moves) {
    passLast_ = need.Last;
  } else {
    passLast_.reset();
  }
}

GeneralRun::Stretch GeneralRun::NeededLines(const Decimal& previous) const {
  const Stretch whole{0, cut_.Moves - 1};
  // Only where every position is absolute and each line's heights are its
  // Z words: no arc in the XZ or YZ plane, no incremental move.
  if (!cut_.Arcs.empty() || cut_.StartState.Incremental || !cut_.Start.Z.Known ||
      !cut_.Start.X.Known || !cut_.Start.Y.Known)
    return whole;
  // At or above the pass before's level at both ends, a line runs at its
  // own heights in both passes: the pass before had the tool there.
  auto air = [&](const CutLine& line, bool leading) {
    if (!line.Plain || line.Incremental) return false;
    if (!line.Moves) return true;
    if (!leading && line.HasFeed) return false;  // the feed the next pass starts in
    return line.FromZ.Known && line.ToZ.Known && line.FromX.Known && line.FromY.Known &&
           line.ToX.Known && line.ToY.Known && !(line.FromZ.Value < previous) &&
           !(line.ToZ.Value < previous);
  };
  Stretch need = whole;
  while (need.First < cut_.Moves && air(cut_.Lines[need.First], true)) ++need.First;
  if (need.First >= cut_.Moves) return whole;
  // The line the pass starts at needs the feed in force before it.
  if (need.First > 0 && !cut_.Lines[need.First - 1].FeedAfter.Set) need.First = 0;
  while (need.Last > need.First && air(cut_.Lines[need.Last], false)) --need.Last;
  return need;
}

void GeneralRun::BridgeAcross(std::size_t first, Decimal& z, const Point& from,
                              std::string& text) const {
  const CutLine& line = cut_.Lines[first];
  if (from.X.Value == line.FromX.Value && from.Y.Value == line.FromY.Value) return;
  if (z < cut_.Travel) {
    text += "G00 Z";
    AppendNumber(cut_.Travel, text);
    text += "\r\n";
    z = cut_.Travel;
  }
  text += "G00 X";
  AppendNumber(line.FromX.Value, text);
  text += " Y";
  AppendNumber(line.FromY.Value, text);
  text += "\r\n";
}

void GeneralRun::BridgeDown(std::size_t first, const Decimal& z, std::string& text) {
  const CutLine& line = cut_.Lines[first];
  // Straight down onto where the pass before had the tool: nothing there
  // but what it cleared.  A rapid to a little above it, then at the feed.
  const Decimal target = line.FromZ.Value;
  const Decimal clearance = cut_.StartState.Inch ? Decimal::FromUnits(4, 2) : Decimal::Whole(1);
  if (target + clearance < z) {
    text += "G00 Z";
    AppendNumber(target + clearance, text);
    text += "\r\n";
  }
  text += "G01 Z";
  AppendNumber(target, text);
  text += " F";
  AppendNumber(cut_.Lines[first - 1].FeedAfter.Number, text);
  text += "\r\n";
  outMode_ = Motion::Linear;
}

bool GeneralRun::NeedsPrefix(const CutLine& line) const {
  return NeedsMotionWord(line.Moves, line.ExplicitMotion, line.Mode, line.CycleCode);
}

bool GeneralRun::WriteCutLine(const CutLine& line, const Decimal* level) {
  if (line.Arc >= 0 && level && BelowLevel(line, *level)) {
    outMode_ = WritePlaneArc(cut_.Arcs[line.Arc], *level);
    return true;
  }
  Edit edits[2];
  int n = 0;
  const std::string prefix =
      NeedsPrefix(line) ? ModeWord(line.Mode, line.CycleCode) + " " : std::string();
  if (!prefix.empty()) edits[n++] = {line.InsertAt, line.InsertAt, prefix};
  if (level && BelowLevel(line, *level)) {
    // Hold the depth at the pass level: only a Z below it changes.
    if (!line.Incremental) {
      if (line.ToZ.Value < *level) edits[n++] = {line.ZAt, line.ZEnd, Number(*level)};
    } else {
      const Decimal to = std::max(line.ToZ.Value, *level);
      const Decimal from = std::max(line.FromZ.Value, *level);
      const Decimal step = to - from;
      if (step != line.ToZ.Value - line.FromZ.Value) edits[n++] = {line.ZAt, line.ZEnd, Number(step)};
    }
  }
  if (line.ExplicitMotion || !prefix.empty()) {
    outMode_ = line.Mode;
    outCycle_ = line.CycleCode;
  }
  if (n == 0) return false;
  WriteEdited(line.Text, edits, n);
  return true;
}

void GeneralRun::WriteReturn(const Decimal& previousLevel, const Stretch& next) {
  // Out of a cut that ends at or above Z 0 in absolute distance mode the
  // way back is the same after every pass that runs the whole cut.
  const bool same = !cut_.EndState.Incremental && !cut_.End.Z.Value.IsNegative() && !passLast_ &&
                    next.First == 0;
  if (!same || returnText_.empty()) BuildReturn(previousLevel, next);
  out_.Append(returnText_);
  if (returnMoves_) outMode_ = Motion::Rapid;
  if (next.First > 0) outMode_ = Motion::Linear;
  if (!same) returnText_.clear();
}

void GeneralRun::BuildReturn(const Decimal& previousLevel, const Stretch& next) {
  const ModalState& end = cut_.EndState;
  const bool incremental = end.Incremental;
  // Where the pass ended: the cut's end, or the end of the last line it
  // needed (in absolute distance mode only).
  Point stop = cut_.End;
  if (passLast_) {
    const CutLine& last = cut_.Lines[*passLast_];
    stop = Point{last.ToX, last.ToY, last.ToZ};
  }
  Decimal z = std::max(stop.Z.Value, previousLevel);
  std::string& text = returnText_;
  text.clear();
  returnMoves_ = false;
  auto moveZ = [&](Decimal target) {
    text += "G00 Z";
    AppendNumber(incremental ? target - z : target, text);
    text += "\r\n";
    z = target;
    returnMoves_ = true;
  };
  if (next.First > 0) {
    // Up out of the cut (straight up from where a tool stands touches
    // nothing) and on to the next pass's first needed line.
    BridgeAcross(next.First, z, stop, text);
    SetBackModes(text);
    BridgeDown(next.First, z, text);
    returnMoves_ = true;
    return;
  }
  if (!SameXY(cut_.Start, stop)) {
    if (z < cut_.Travel) moveZ(cut_.Travel);
    text += "G00";
    if (cut_.Start.X != stop.X) {
      text += " X";
      AppendNumber(incremental ? cut_.Start.X.Value - stop.X.Value : cut_.Start.X.Value, text);
    }
    if (cut_.Start.Y != stop.Y) {
      text += " Y";
      AppendNumber(incremental ? cut_.Start.Y.Value - stop.Y.Value : cut_.Start.Y.Value, text);
    }
    text += "\r\n";
    returnMoves_ = true;
  }
  if (!cut_.Start.Z.Known) {
    if (z < cut_.Travel) moveZ(cut_.Travel);  // and the cut's first line comes down from there
  } else if (z != cut_.Start.Z.Value) {
    moveZ(cut_.Start.Z.Value);
  }

  SetBackModes(text);
}

void GeneralRun::NoteDepth(const Decimal& depth, bool inch) {
  // Compared in millimetres: a program may change its units between cuts.
  const Decimal mm = inch ? depth.Times(254, 1) : depth;
  if (mm <= deepestMm_) return;
  deepestMm_ = mm;
  report_.Deepest = depth;
  report_.Inch = inch;
}

}  // namespace kw
