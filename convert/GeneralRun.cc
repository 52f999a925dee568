#include "convert/GeneralRun.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "convert/PassCount.h"
#include "convert/PassLevels.h"
#include "convert/Refusal.h"
#include "files/SourceText.h"
#include "gcode/ArcGeometry.h"

namespace kw {
namespace {

bool IsArc(Motion m) { return m == Motion::ArcCw || m == Motion::ArcCcw; }

std::string ModeWord(Motion mode, int cycleCode) {
  switch (mode) {
    case Motion::Rapid: return "G00";
    case Motion::Linear: return "G01";
    case Motion::ArcCw: return "G02";
    case Motion::ArcCcw: return "G03";
    case Motion::Cycle: return "G" + std::to_string(cycleCode);
    default: return "G80";
  }
}

const char* PlaneWord(Plane p) { return p == Plane::XY ? "G17" : p == Plane::XZ ? "G18" : "G19"; }

bool SameXY(const Point& a, const Point& b) { return a.X == b.X && a.Y == b.Y; }

// A straight move that stays over one point and does not go down.  A full
// circle ends where it began too, but cuts all the way round.
bool RisesStraightUp(const LineEffect& e) {
  return e.What == Effect::Move && !IsArc(e.Mode) && SameXY(e.From, e.To) && e.To.Z.Known &&
         e.From.Z.Known && e.To.Z.Value >= e.From.Z.Value;
}

// Whether the line moves in the motion mode in force, so that the output
// must be in that mode too (a return home takes its axis words for itself).
bool MovesInMode(const LineEffect& e) {
  return e.AxisWords &&
         (e.What == Effect::Move || e.What == Effect::Cycle || e.What == Effect::MachineMove);
}

// R and Z of a cycle line that lacks them: a controller takes them from
// the line before only while the cycle stays the same.
std::string CycleWords(const LineEffect& e) {
  std::string words;
  if (!e.HasOwnR) words += "R" + e.CycleR.Text() + " ";
  if (!e.ZWord) words += "Z" + e.CycleBottom.Text() + " ";
  return words;
}

}  // namespace

GeneralRun::GeneralRun(std::string_view text, double maxStep, OutputBuffer& out)
    : text_(text), maxStep_(maxStep), out_(out) {}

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
    Line(line);
  }
  if (inCut_) WriteCut();  // the program ends with the tool below Z 0: the cut ends at its last move
}

void GeneralRun::Line(std::string_view line) {
  ReadBlock(line, block_);
  const ModalState before = interpreter_.State();
  LineEffect effect;
  const std::string_view reason = interpreter_.Apply(block_, effect);
  if (!reason.empty()) Refuse(reason, line);
  // Whether such a line runs is the operator's choice: its moves and its
  // modes (G91, G20, offsets) would make two programs of one.
  if (block_.BlockDelete && !block_.Words.empty())
    Refuse("a line the operator may skip (block delete)", line);
  // In incremental mode from a height not yet named, no one can tell
  // whether the tool goes below Z 0.
  if (effect.What == Effect::Move && effect.ZWord && !effect.To.Z.Known)
    Refuse("a move in Z from a height the program has not named", line);

  if (inCut_ && AddToCut(line, effect)) return;
  if (ended_ && effect.What != Effect::None) Refuse("a move after the end of the program", line);
  // G92 Z-4 says the tool stands 4 mm down in the stock without any move
  // having taken it there: no cut of the program's can be planned from that.
  if (effect.FrameChange && interpreter_.Position().Z.Known &&
      interpreter_.Position().Z.Value.IsNegative())
    Refuse("an offset (G92) that puts the tool below Z 0", line);

  switch (effect.What) {
    case Effect::None:
      CopyLine(line, effect);
      break;
    case Effect::Cycle:
      WriteCycle(line, effect);
      break;
    default:
      // Left below Z 0 where a cut ended early (at a spindle stop, say),
      // the tool may only rise straight out.
      if (effect.From.Z.Known && effect.From.Z.Value.IsNegative() && !RisesStraightUp(effect))
        Refuse("a move below Z 0 after a spindle, tool change or end command in the cut", line);
      if (effect.To.Z.Known && effect.To.Z.Value.IsNegative() &&
          !(effect.From.Z.Known && effect.From.Z.Value.IsNegative())) {
        if (effect.What != Effect::Move) Refuse("a return home or a machine move below Z 0", line);
        StartCut(line, before, effect);
        return;
      }
      CheckArcAbove(line, effect);
      CopyLine(line, effect);
      break;
  }
  TrackTravel(effect);
  if (effect.ProgramEnd) ended_ = true;
}

std::uint32_t GeneralRun::InsertAt() const {
  for (const TWord& w : block_.Words)
    if (w.Letter != 'N') return w.LetterAt;
  return 0;
}

bool GeneralRun::NeedsMotionWord(bool moves, bool explicitMotion, Motion mode,
                                 int cycleCode) const {
  return moves && !explicitMotion &&
         (mode != outMode_ || (mode == Motion::Cycle && cycleCode != outCycle_));
}

void GeneralRun::CopyLine(std::string_view line, const LineEffect& effect) {
  const ModalState& s = interpreter_.State();
  const bool explicitMotion = effect.MotionWord != nullptr;
  Edit edit{InsertAt(), InsertAt(), {}};
  if (NeedsMotionWord(MovesInMode(effect), explicitMotion, s.Mode, s.CycleCode))
    edit.Text = ModeWord(s.Mode, s.CycleCode) + " ";
  // A cycle line that now starts a series of its own needs its R and Z.
  if (effect.What == Effect::Cycle && !edit.Text.empty()) edit.Text += CycleWords(effect);
  WriteEdited(line, &edit, edit.Text.empty() ? 0 : 1);
  if (explicitMotion || !edit.Text.empty()) {
    outMode_ = s.Mode;
    outCycle_ = s.CycleCode;
  }
}

void GeneralRun::WriteEdited(std::string_view line, Edit* edits, int count) {
  std::sort(edits, edits + count, [](const Edit& a, const Edit& b) { return a.At < b.At; });
  std::uint32_t at = 0;
  for (int i = 0; i < count; ++i) {
    out_.Append(line.substr(at, edits[i].At - at));
    out_.Append(edits[i].Text);
    at = edits[i].End;
  }
  out_.AppendLine(line.substr(at));
}

void GeneralRun::TrackTravel(const LineEffect& effect) {
  const Axis& z = interpreter_.Position().Z;
  const bool movedXY = effect.What != Effect::None && !SameXY(effect.From, effect.To);
  if (effect.What == Effect::Home || effect.What == Effect::MachineMove ||
      (movedXY && !(effect.From.Z.Known && effect.To.Z.Known))) {
    travel_ = {};
  } else if (movedXY) {
    travel_ = {std::min(effect.From.Z.Value, effect.To.Z.Value), true};
    return;
  }
  if (z.Known && (!travel_.Known || z.Value > travel_.Value)) travel_ = z;
}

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

void GeneralRun::CheckArcAbove(std::string_view line, const LineEffect& effect) {
  const std::optional<ArcGeometry> arc = CheckArc(line, effect);
  if (!arc || effect.ArcPlane == Plane::XY) return;
  // Z is the plane's u in G18, its v in G19.  An arc that dips below the
  // surface by no more than Max step is cut in one pass, as any cut that
  // shallow needs no more.
  const double lowest = arc->Lowest(effect.ArcPlane == Plane::YZ);
  if (lowest < 0 && -lowest > StepLimit(maxStep_, interpreter_.State().Inch).Units())
    Refuse("an arc in the XZ or YZ plane that dips below Z 0 by more than Max step", line);
}

// ---- Cuts ------------------------------------------------------------------

GeneralRun::CutLine GeneralRun::Record(std::string_view line, const LineEffect& effect) const {
  const ModalState& s = interpreter_.State();
  CutLine c;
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
  return c;
}

void GeneralRun::StartCut(std::string_view line, const ModalState& before,
                          const LineEffect& effect) {
  if (effect.Mode == Motion::Rapid)
    Refuse("a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z up)", line);
  if (effect.SpindleChange || effect.ToolChange || effect.ProgramEnd)
    Refuse("a spindle, tool change or end command on the line that starts a cut", line);
  if (!effect.From.Z.Known) Refuse("a cut below Z 0 that starts from an unknown height", line);
  CheckCutLine(line, effect);
  inCut_ = true;
  cut_ = Cut{};
  cut_.Start = effect.From;
  cut_.StartState = before;
  cut_.Travel = travel_.Known && travel_.Value > effect.From.Z.Value ? travel_.Value
                                                                       : effect.From.Z.Value;
  cut_.Lowest = effect.To.Z.Value;
  cut_.Lines.push_back(Record(line, effect));
  cut_.Moves = 1;
  cut_.MovesX = block_.Find('X') != nullptr;
  cut_.MovesY = block_.Find('Y') != nullptr;
  cut_.End = effect.To;
  cut_.EndState = interpreter_.State();
}

void GeneralRun::CheckCutLine(std::string_view line, const LineEffect& effect) {
  const ModalState& s = interpreter_.State();
  if (effect.FrameChange) Refuse("a change of coordinates or tool offset inside a cut", line);
  if (s.CutterComp) Refuse("cutter compensation inside a cut", line);
  if (s.FeedMode == 93) Refuse("inverse time feed inside a cut", line);
  if (effect.What == Effect::Home || effect.What == Effect::MachineMove)
    Refuse("a return home or a move in machine coordinates inside a cut", line);
  if (effect.What == Effect::Cycle) Refuse("a drilling cycle inside a cut", line);
  if (effect.What != Effect::Move) return;
  if (IsArc(effect.Mode) && effect.ArcPlane != Plane::XY)
    Refuse("an arc in the XZ or YZ plane below Z 0", line);
  CheckArc(line, effect);
}

bool GeneralRun::AddToCut(std::string_view line, const LineEffect& effect) {
  if (effect.SpindleChange || effect.ToolChange || effect.ProgramEnd) {
    // The cut ends where the program stops cutting; what follows is no
    // part of any pass.
    WriteCut();
    return false;
  }
  CheckCutLine(line, effect);
  if (effect.What == Effect::Move && effect.Mode == Motion::Rapid && !RisesStraightUp(effect))
    Refuse("a rapid move below Z 0 that is not straight up", line);
  cut_.Lines.push_back(Record(line, effect));
  if (effect.What != Effect::Move) return true;
  cut_.MovesX |= block_.Find('X') != nullptr;
  cut_.MovesY |= block_.Find('Y') != nullptr;
  cut_.Moves = cut_.Lines.size();
  cut_.End = effect.To;
  cut_.EndState = interpreter_.State();
  if (effect.To.Z.Value < cut_.Lowest) cut_.Lowest = effect.To.Z.Value;
  if (effect.To.Z.Value.IsNegative()) return true;
  inCut_ = false;  // back at Z 0 or above: the cut is complete
  WriteCut();
  TrackTravel(effect);
  return true;
}

void GeneralRun::WriteCut() {
  inCut_ = false;
  const CutLine& first = cut_.Lines.front();
  // From a point not known the way back is known only if the cut never
  // left it (in incremental mode two unknown points need not be one).
  if ((cut_.MovesX && !cut_.Start.X.Known) || (cut_.MovesY && !cut_.Start.Y.Known))
    Refuse("a cut that starts where the program has not said where the tool is", first.Text,
           first.Number);
  const Decimal depth = -cut_.Lowest;
  const StepLimit limit(maxStep_, cut_.StartState.Inch);
  const Passes passes = PassesFor(depth.ToDouble(), limit.Units());
  const PassLevels levels =
      PassLevels::Plan(depth, passes.Count, cut_.StartState.Inch ? 5 : 3, limit);
  const std::int64_t count = levels.Count();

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
  for (std::int64_t j = 0; j <= count; ++j) {
    if (j > 0) WriteReturn(levels.Level(j - 1));
    const Decimal level = levels.Level(j);
    WritePass(j == count ? nullptr : &level);
  }
  for (std::size_t i = cut_.Moves; i < cut_.Lines.size(); ++i)
    if (!WriteCutLine(cut_.Lines[i], nullptr)) out_.AppendLine(cut_.Lines[i].Text);

  ++report_.Cuts;
  report_.Passes += count + 1;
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

bool GeneralRun::BelowLevel(const CutLine& line, const Decimal& level) {
  return line.HasZ && (line.ToZ.Value < level || (line.Incremental && line.FromZ.Value < level));
}

bool GeneralRun::WriteCutLine(const CutLine& line, const Decimal* level) {
  Edit edits[2];
  int n = 0;
  const std::string prefix =
      NeedsPrefix(line) ? ModeWord(line.Mode, line.CycleCode) + " " : std::string();
  if (!prefix.empty()) edits[n++] = {line.InsertAt, line.InsertAt, prefix};
  if (level && BelowLevel(line, *level)) {
    // Hold the depth at the pass level: only a Z below it changes.
    if (!line.Incremental) {
      if (line.ToZ.Value < *level) edits[n++] = {line.ZAt, line.ZEnd, level->Text()};
    } else {
      const Decimal to = std::max(line.ToZ.Value, *level);
      const Decimal from = std::max(line.FromZ.Value, *level);
      const Decimal step = to - from;
      if (step != line.ToZ.Value - line.FromZ.Value) edits[n++] = {line.ZAt, line.ZEnd, step.Text()};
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
  const ModalState& start = cut_.StartState;
  const bool incremental = end.Incremental;
  Decimal z = std::max(cut_.End.Z.Value, previousLevel);
  std::string& text = returnText_;
  text.clear();
  returnMoves_ = false;
  auto moveZ = [&](Decimal target) {
    text += "G00 Z";
    (incremental ? target - z : target).AppendText(text);
    text += "\r\n";
    z = target;
    returnMoves_ = true;
  };
  if (!SameXY(cut_.Start, cut_.End)) {
    if (z < cut_.Travel) moveZ(cut_.Travel);
    text += "G00";
    if (cut_.Start.X != cut_.End.X) {
      text += " X";
      (incremental ? cut_.Start.X.Value - cut_.End.X.Value : cut_.Start.X.Value).AppendText(text);
    }
    if (cut_.Start.Y != cut_.End.Y) {
      text += " Y";
      (incremental ? cut_.Start.Y.Value - cut_.End.Y.Value : cut_.Start.Y.Value).AppendText(text);
    }
    text += "\r\n";
    returnMoves_ = true;
  }
  if (z != cut_.Start.Z.Value) moveZ(cut_.Start.Z.Value);

  // The modes the cut began with, where its lines changed them.
  std::string words;
  auto word = [&](const std::string& w) {
    if (!words.empty()) words += ' ';
    words += w;
  };
  if (end.ArcPlane != start.ArcPlane) word(PlaneWord(start.ArcPlane));
  if (end.Incremental != start.Incremental) word(start.Incremental ? "G91" : "G90");
  if (end.ArcCentreAbsolute != start.ArcCentreAbsolute)
    word(start.ArcCentreAbsolute ? "G90.1" : "G91.1");
  if (end.FeedMode != start.FeedMode) word("G" + std::to_string(start.FeedMode));
  if (start.Feed.Set && end.Feed != start.Feed && !cut_.Lines.front().HasFeed)
    word("F" + start.Feed.Number.Text());
  if (start.Speed.Set && end.Speed != start.Speed) word("S" + start.Speed.Number.Text());
  if (!words.empty()) {
    text += words;
    text += "\r\n";
  }
}

void GeneralRun::NoteDepth(const Decimal& depth, bool inch) {
  // Compared in millimetres: a program may change its units between cuts.
  const Decimal mm = inch ? depth.Times(254, 1) : depth;
  if (mm <= deepestMm_) return;
  deepestMm_ = mm;
  report_.Deepest = depth;
  report_.Inch = inch;
}

// ---- Drilling cycles ---------------------------------------------------------

void GeneralRun::WriteCycle(std::string_view line, const LineEffect& effect) {
  if (!effect.CycleBottom.IsNegative()) {
    CopyLine(line, effect);
    return;
  }
  if (effect.CycleR.IsNegative())
    Refuse("a drilling cycle whose R plane is below Z 0", line);
  const ModalState& s = interpreter_.State();
  const StepLimit limit(maxStep_, s.Inch);
  const Decimal depth = -effect.CycleBottom;
  ++report_.Cuts;
  NoteDepth(depth, s.Inch);
  const int code = effect.CycleCode;
  const bool pecks = code == 73 || code == 83;
  if (limit.Fits(depth) || (pecks && effect.CycleQ.Set && limit.Fits(effect.CycleQ.Number))) {
    // One feed of at most Max step into the stock, or pecks that small.
    ++report_.Passes;
    CopyLine(line, effect);
    return;
  }
  if (code != 81 && !pecks)
    Refuse("a drilling cycle deeper than Max step that cannot be pecked", line);

  // G81 becomes the peck cycle G83; a peck cycle gets a peck of Max step.
  const int want = code == 81 ? 83 : code;
  const Decimal peck = limit.Largest(GridScale());
  report_.Passes += static_cast<std::int64_t>(std::ceil(depth.ToDouble() / peck.ToDouble()));
  Edit edits[3];
  int n = 0;
  std::string insert;
  const bool newSeries = outMode_ != Motion::Cycle || outCycle_ != want;
  if (effect.MotionWord) {
    if (want != code)
      edits[n++] = {effect.MotionWord->NumberAt, effect.MotionWord->NumberEnd, std::to_string(want)};
  } else if (newSeries) {
    insert = "G" + std::to_string(want) + " ";
  }
  if (newSeries) insert += CycleWords(effect);
  if (const TWord* q = block_.Find('Q')) {
    edits[n++] = {q->NumberAt, q->NumberEnd, peck.Text()};
  } else {
    insert += "Q" + peck.Text() + " ";
  }
  if (!insert.empty()) edits[n++] = {InsertAt(), InsertAt(), insert};
  WriteEdited(line, edits, n);
  outMode_ = Motion::Cycle;
  outCycle_ = want;
}

}  // namespace kw
