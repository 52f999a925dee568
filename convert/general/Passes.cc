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
  for (std::int64_t j = 1; j <= count; ++j) {
    if (j > 1) WriteReturn(level(j - 1));
    const Decimal at = j == count ? Decimal() : level(j);
    WritePass(j == count ? nullptr : &at);
  }
  for (std::size_t i = cut_.Moves; i < cut_.Lines.size(); ++i)
    if (!WriteCutLine(cut_.Lines[i], nullptr)) out_.AppendLine(cut_.Lines[i].Text);

  RememberCut();
  ++report_.Cuts;
  report_.Passes += count;
  if (count > 1) report_.Rewritten = true;
  NoteDepth(depth, cut_.StartState.Inch);
}

void GeneralRun::WritePass(const Decimal* level) {
  std::size_t run = 0;  // the unchanged lines from here on are not written yet
  for (std::size_t i = 0; i < cut_.Moves; ++i) {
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
  out_.Append(std::string_view(cutText_).substr(run));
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

void GeneralRun::WriteReturn(const Decimal& previousLevel) {
  // Out of a cut that ends at or above Z 0 in absolute distance mode the
  // way back is the same after every pass.
  const bool same = !cut_.EndState.Incremental && !cut_.End.Z.Value.IsNegative();
  if (!same || returnText_.empty()) BuildReturn(previousLevel);
  out_.Append(returnText_);
  if (returnMoves_) outMode_ = Motion::Rapid;
  if (!same) returnText_.clear();
}

void GeneralRun::BuildReturn(const Decimal& previousLevel) {
  const ModalState& end = cut_.EndState;
  const bool incremental = end.Incremental;
  Decimal z = std::max(cut_.End.Z.Value, previousLevel);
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
  if (!SameXY(cut_.Start, cut_.End)) {
    if (z < cut_.Travel) moveZ(cut_.Travel);
    text += "G00";
    if (cut_.Start.X != cut_.End.X) {
      text += " X";
      AppendNumber(incremental ? cut_.Start.X.Value - cut_.End.X.Value : cut_.Start.X.Value, text);
    }
    if (cut_.Start.Y != cut_.End.Y) {
      text += " Y";
      AppendNumber(incremental ? cut_.Start.Y.Value - cut_.End.Y.Value : cut_.Start.Y.Value, text);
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
