#include "convert/general/GeneralRun.h"

#include <algorithm>
#include <cstdint>

#include "convert/Refusal.h"
#include "files/SourceText.h"
#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

namespace {

// A height in millimetres as inches (`toInch`), or in inches as
// millimetres: exact into millimetres; into inches the least number of
// hundred-thousandths (the inch grid) at or above it, so that a travel
// height stays as high as the program's.  Throws EDecimalRange where the
// result does not fit.
Decimal InOtherUnits(const Decimal& v, bool toInch) {
  if (!toInch) return v.Times(254, 1);
  // u hundred-thousandths of an inch are u × 254 × 10^-6 mm: the least u
  // with u × 254 × 10^-6 >= v.Units() × 10^-v.Scale().
  __extension__ typedef __int128 i128;
  i128 num = v.Units(), den = 254;
  for (int s = v.Scale(); s < 6; ++s) num *= 10;
  for (int s = 6; s < v.Scale(); ++s) den *= 10;
  i128 units = num / den;
  if (units * den < num) ++units;  // up, for a height above zero
  if (units > INT64_MAX || units < INT64_MIN) throw EDecimalRange();
  return Decimal::FromUnits(static_cast<std::int64_t>(units), 5);
}

}  // namespace

GeneralRun::GeneralRun(std::string_view text, double maxStep, OutputBuffer& out,
                       const CutterOption& cutter)
    : text_(text), maxStep_(maxStep), out_(out), writer_(text, out), cutterOption_(cutter) {
  report_.CutterGiven = cutter.FromProgram || cutter.Given.has_value();
  if (!report_.CutterGiven) return;
  frame_ = FrameOf(text);
  if (cutter.FromProgram) named_ = ToolsNamed(text, frame_);
}

void GeneralRun::Refuse(std::string_view reason, std::string_view line) const {
  Refuse(reason, line, lineNumber_);
}

void GeneralRun::Refuse(std::string_view reason, std::string_view line,
                        std::size_t lineNumber) const {
  throw ERefused(lineNumber, reason, line);
}

void GeneralRun::Run() {
  LineCursor lines(text_);
  std::string_view line;
  while (lines.Next(line)) {
    ++lineNumber_;
    if (interpreter_.Closed()) {
      AfterClose(line);
      continue;
    }
    Line(line);
    if (interpreter_.Closed()) EndProgram();
  }
  if (!interpreter_.Closed()) EndProgram();
}

void GeneralRun::EndProgram() {
  if (inCut_ && cut_.EndPending) cut_.EndState = interpreter_.State();
  if (inCut_) WriteCut();  // the program ends with the tool below Z 0: the cut ends at its last move
}

void GeneralRun::AfterClose(std::string_view line) {
  // No part of the program for a control that stops at the closing "%",
  // but one that skips "%" lines (as some senders do) would run it as
  // written: only comments, blank lines and "%" lines are copied.
  ReadBlock(line, block_);
  if (!block_.Error.empty() || !block_.Words.empty() || block_.ProgramNumber ||
      block_.BlockDelete || block_.BareAxes)
    Refuse("code after the closing \"%\", which a control that skips \"%\" lines would run",
           line);
  out_.AppendLine(line);
}

void GeneralRun::Line(std::string_view line) {
  ReadBlock(line, block_, lineNumber_ == 1);
  report_.Units.Note(block_);
  const ModalState before = interpreter_.State();
  LineEffect effect;
  const std::string_view reason = interpreter_.Apply(block_, effect);
  if (!reason.empty()) Refuse(reason, line);
  ForgetCleared(effect);
  // The height it travels at is the same height in the new units (one
  // past what the exact numbers hold is forgotten, as no height known).
  if (before.Inch != interpreter_.State().Inch && travel_.Known) {
    try {
      travel_.Value = InOtherUnits(travel_.Value, interpreter_.State().Inch);
    } catch (const EDecimalRange&) {
      travel_ = {};
    }
  }
  // Whether such a line runs is the operator's choice: its moves and its
  // modes (G91, G20, offsets) would make two programs of one.
  if (block_.BlockDelete && !block_.Words.empty())
    Refuse("a line the operator may skip (block delete)", line);
  // In incremental mode from a height not yet named, no one can tell
  // whether the tool goes below Z 0.
  if (effect.What == Effect::Move && effect.ZWord && !effect.To.Z.Known)
    Refuse("a move in Z from a height the program has not named", line);

  if (inCut_ && AddToCut(line, before, effect)) return;
  if (ended_ && effect.What != Effect::None) Refuse("a move after the end of the program", line);
  // G92 Z-4 says the tool stands 4 mm down in the stock without any move
  // having taken it there: no cut of the program's can be planned from that.
  if (effect.FrameChange && interpreter_.Position().Z.Known &&
      interpreter_.Position().Z.Value.IsNegative())
    Refuse("an offset (G92) that puts the tool below Z 0", line);

  // Left in the stock by a cut that ended early, the tool may only rise
  // out of it, straight up; after a tool change its height is not known,
  // but it is still in the cut.
  if (effect.UnknownM && stranded_)
    Refuse("an M code this reader does not know, inside a cut", line);
  const bool leftInStock =
      stranded_ || (effect.From.Z.Known && effect.From.Z.Value.IsNegative());
  if (effect.What != Effect::None && leftInStock && !LiftsOut(effect, block_))
    Refuse("a move below Z 0 after a spindle, tool change or end command in the cut", line);
  if (effect.What != Effect::None && stranded_ &&
      (LiftsToMachineTop(effect, block_) || (effect.To.Z.Known && !effect.To.Z.Value.IsNegative())))
    stranded_ = false;

  bool dips = false;  // an arc that dips below Z 0: a cut of one pass
  switch (effect.What) {
    case Effect::None:
      CopyLine(line, effect);
      break;
    case Effect::Cycle:
      WriteCycle(line, effect);
      break;
    default:
      if (effect.To.Z.Known && effect.To.Z.Value.IsNegative() &&
          !(effect.From.Z.Known && effect.From.Z.Value.IsNegative())) {
        if (effect.What != Effect::Move) Refuse("a return home or a machine move below Z 0", line);
        StartCut(line, before, effect);
        return;
      }
      dips = CheckArcAbove(line, effect);
      CopyLine(line, effect);
      break;
  }
  TrackTravel(effect, dips);
  if (effect.ProgramEnd) ended_ = true;
}

std::uint32_t GeneralRun::InsertAt() const {
  for (const TWord& w : block_.Words)
    if (w.Letter != 'N') return w.LetterAt;
  return 0;
}

void GeneralRun::CopyLine(std::string_view line, const LineEffect& effect) {
  const ModalState& s = interpreter_.State();
  const bool explicitMotion = effect.MotionWord != nullptr;
  Edit edit{InsertAt(), InsertAt(), {}};
  if (writer_.NeedsMotionWord(MovesInMode(effect), explicitMotion, s.Mode, s.CycleCode))
    edit.Text = ModeWord(s.Mode, s.CycleCode) + " ";
  // A cycle line that now starts a series of its own needs its R and Z.
  if (effect.What == Effect::Cycle && !edit.Text.empty()) edit.Text += CycleWords(effect, writer_.Points());
  writer_.WriteEdited(line, &edit, edit.Text.empty() ? 0 : 1);
  if (explicitMotion || !edit.Text.empty()) writer_.SetMode(s.Mode, s.CycleCode);
}

void GeneralRun::TrackTravel(const LineEffect& effect, bool cutsBelowZero) {
  const Axis& z = interpreter_.Position().Z;
  const bool movedXY = effect.What != Effect::None && !SameXY(effect.From, effect.To);
  // After a change of coordinates or tool offset a height of the old
  // frame is no height of the new one.
  if (effect.FrameChange) knownTravelMm_ = {};
  if (effect.FrameChange || effect.What == Effect::Home || effect.What == Effect::MachineMove ||
      (movedXY && !(effect.From.Z.Known && effect.To.Z.Known))) {
    travel_ = {};
  } else if (movedXY && !cutsBelowZero && !effect.From.Z.Value.IsNegative() &&
             !effect.To.Z.Value.IsNegative()) {
    travel_ = {std::min(effect.From.Z.Value, effect.To.Z.Value), true};
    NoteKnownTravel();
    return;
  }
  // A move in X or Y below Z 0 cuts: the tool travels at no height of it.
  // A height reached since the last travel raises it; with none known, a
  // height above Z 0 the program rises to is one (Z 0 itself only where
  // the program moves across at it).
  if (z.Known && (travel_.Known ? z.Value > travel_.Value : z.Value > Decimal()))
    travel_ = z;
  if (travel_.Known) NoteKnownTravel();
}

void GeneralRun::NoteKnownTravel() {
  try {
    knownTravelMm_ = {interpreter_.State().Inch ? InOtherUnits(travel_.Value, false) : travel_.Value,
                      true};
  } catch (const EDecimalRange&) {
    knownTravelMm_ = {};
  }
}

Axis GeneralRun::TravelHeight() const {
  if (travel_.Known) return travel_;
  if (!knownTravelMm_.Known || !interpreter_.State().Inch) return knownTravelMm_;
  try {
    return {InOtherUnits(knownTravelMm_.Value, true), true};
  } catch (const EDecimalRange&) {
    return {};
  }
}

}  // namespace kw
