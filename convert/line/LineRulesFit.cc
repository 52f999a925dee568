#include "convert/line/LineRulesFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "gcode/ArcGeometry.h"
#include "convert/line/CoordText.h"
#include "number/Errors.h"
#include "number/NumberSyntax.h"
#include "number/Text.h"

namespace kw {
namespace {

// Whether the general reader's word holds the value the line rules read.
// Where both took the very same bytes of the line the values are the same
// without converting either: the line rules keep a plain decimal's text,
// and its double is that of its exact value, as the word's is.
bool SameValue(std::string_view line, const TWord* word, bool has, const Coord& value) {
  if (!word) return !has;
  if (!has) return false;
  const std::string_view text = value.Text();
  if (!text.empty() && !word->Spaced &&
      line.substr(word->NumberAt, word->NumberEnd - word->NumberAt) == text)
    return true;
  return word->Value.ToDouble() == value.Value();  // as the line rules read it
}

// Whether the number text of the line rules writes `v` back as itself, in
// digits a controller reads: very large and very small values come out with
// an exponent ("5.025E006"), which G-code has not.
bool WrittenExactly(double v) {
  try {
    const std::string text = FormatCoord(v);
    if (text.find_first_not_of("-.0123456789") != std::string::npos) return false;
    const std::optional<Extended> read = ReadNumber(text);
    return read && StoreDouble(*read) == v;
  } catch (const std::exception&) {
    return false;
  }
}

Motion ModeOf(const std::string& command) {
  switch (command[2]) {
    case '0': return Motion::Rapid;
    case '1': return Motion::Linear;
    case '2': return Motion::ArcCw;
    default: return Motion::ArcCcw;
  }
}

}  // namespace

void LineRulesFit::Unsound(std::string_view reason, std::string_view line) const {
  throw ENotLineRules(lineNumber_, reason, line);
}

bool LineRulesFit::PlainMove(std::string_view line, const TMoveCmd& strict, unsigned words) {
  // Its X, Y and Z are the only such letters in the line, and both
  // readers take the same text for each: the line rules' values stand.
  if (words == kNotPlain || interpreter_.State().Incremental) return false;
  const Motion mode = ModeOf(strict.Command);
  if (!wholeWithoutPoint_) {
    // The kept texts are the numbers as written (the long way if one has
    // been converted already).
    const Coord* const axes[3] = {strict.HasX ? &strict.X : nullptr,
                                  strict.HasY ? &strict.Y : nullptr,
                                  strict.HasZ ? &strict.Z : nullptr};
    for (const Coord* c : axes)
      if (c && c->Text().empty()) return false;
    for (int i = 0; i < 3; ++i)
      if (axes[i]) NoteWholeForm(WholeFormOf("XYZ"[i], axes[i]->Text()), line);
  }
  if ((words & (kWordI | kWordJ)) != 0 || mode == Motion::ArcCw || mode == Motion::ArcCcw)
    return PlainArc(line, strict, words, mode);
  NoteBlockWords(false, (words & kWordF) != 0, (words & kWordS) != 0, strict, line);
  // The modes stay right for the lines that take the long way; positions
  // are the line rules' own values here.
  interpreter_.EnterMotion(mode);
  plainMode_ = mode;
  if (strict.HasX || strict.HasY || strict.HasZ) interpreter_.NoteMoved();
  // Most lines neither plunge nor end a plunge's block: where the tool
  // was before them is not needed.
  if (!strict.HasZ || (!plungeOpen_ && !strict.Z.Negative())) {
    Moved(strict);
    return true;
  }
  const Place beforeX = x_, beforeY = y_;
  Moved(strict);
  Plunges(line, strict, beforeX, beforeY, mode, false);
  return true;
}

bool LineRulesFit::PlainArc(std::string_view line, const TMoveCmd& strict, unsigned words,
                            Motion mode) {
  // An arc here has its centre (I, J) and no spindle speed, which the
  // interpreter would keep; a centre on a straight move, or an arc without
  // one, takes the long way.
  if (mode != Motion::ArcCw && mode != Motion::ArcCcw) return false;
  if ((words & (kWordI | kWordJ)) == 0 || (words & kWordS) != 0) return false;
  if (!wholeWithoutPoint_) NoteCentreWholeForm(line);
  NoteBlockWords(false, (words & kWordF) != 0, false, strict, line);
  interpreter_.EnterMotion(mode);
  plainMode_ = mode;
  if (!strict.HasX && !strict.HasY && !strict.HasZ) return true;  // no move: a mode alone
  interpreter_.NoteMoved();
  PlainArcEnd(line, strict, mode);
  const bool has[3] = {strict.HasX, strict.HasY, strict.HasZ};
  for (int k = 0; k < 3; ++k)
    if (has[k]) unseenArc_[k] = line;
  unseen_ = true;
  const Place beforeX = x_, beforeY = y_;
  Moved(strict);
  Plunges(line, strict, beforeX, beforeY, mode, false);
  return true;
}

namespace {

// The quick arc check's numbers: whole millionths of a millimetre, each
// below a kilometre (six digits before the point), so that every
// difference of them below is exact in a double and the long way's
// doubles stand within 3e-9 mm of them.
constexpr int kMicroScale = 6;
constexpr int kMicroWholeDigits = 6;

// Whether an arc from (fromX, fromY) to (toX, toY) about the centre the
// offsets (i, j) give is clearly on its circle, told from the numbers as
// written; false where that is not clear or they are not all such numbers
// (kept texts of plain decimals of at most six digits before the point
// and six after it).
//
// The long way (ArcOf, EndsOnCircle) reads each number to a double, adds
// the offsets to the start and takes hypot of the differences: with every
// magnitude below 10^6 mm each difference is within 10 ulp of 10^6 (about
// 1.2e-9 mm) of its exact value, so each radius it finds within 3e-9 mm of
// the exact one.  Here the differences are exact whole numbers below 2^53,
// and their squares, sums and roots each round by half an ulp: each radius
// is within a relative 3e-16 of the exact one.  A slack of 0.1 millionth
// and a relative 1e-14 is far more than both together.
bool ClearlyOnCircle(const Coord& fromX, const Coord& fromY, const Coord& toX, const Coord& toY,
                     const Coord* i, const Coord* j) {
  std::int64_t u[6] = {0, 0, 0, 0, 0, 0};  // no I or no J: an offset of 0
  const Coord* const coords[6] = {&fromX, &fromY, &toX, &toY, i, j};
  for (int k = 0; k < 6; ++k) {
    // As ReadPlainMove found it, or from the kept text.
    if (!coords[k] || coords[k]->Millionths(u[k])) continue;
    const std::string_view text = coords[k]->Text();
    if (text.empty() || !ReadPlainUnits(text, kMicroWholeDigits, kMicroScale, u[k])) return false;
  }
  if (u[4] == 0 && u[5] == 0) return false;  // no radius: the long way refuses it
  const double a = static_cast<double>(-u[4]), b = static_cast<double>(-u[5]);
  const double c = static_cast<double>(u[2] - u[0] - u[4]);
  const double d = static_cast<double>(u[3] - u[1] - u[5]);
  const double radius = std::sqrt(a * a + b * b), endRadius = std::sqrt(c * c + d * d);
  const double off = std::fabs(endRadius - radius);
  const double slack = 1e-14 * (radius + endRadius) + 0.1;
  constexpr double kTolerance = 0.005 * 1e6;  // EndsOnCircle's 0.005 mm, in millionths
  return off + slack <= kTolerance || off + slack <= 0.001 * (radius - slack);
}

}  // namespace

// As the long way checks it (ArcOf and EndsOnCircle of the arc from x_
// and y_ to the line's X and Y about the centre its I and J give), with
// the same outcome: first from the numbers as written, where they are
// plain enough (ClearlyOnCircle); else with the same doubles, first
// roughly, with square roots in place of hypot, which is enough wherever
// the end is clearly on its circle, as it is in programs that convert;
// else the long way's own functions decide.
void LineRulesFit::PlainArcEnd(std::string_view line, const TMoveCmd& strict, Motion mode) {
  if (!(x_.Known && y_.Known)) return;
  // I and J as written: as ReadPlainMove read them, or else looked for in
  // the line, from the end, where they stand in most lines.
  Coord offsets[2];
  bool hasOffset[2] = {strict.Centre && strict.HasI, strict.Centre && strict.HasJ};
  if (strict.Centre) {
    offsets[0] = strict.I;
    offsets[1] = strict.J;
  }
  for (std::size_t at = line.size();
       !strict.Centre && at-- > 4 && !(hasOffset[0] && hasOffset[1]);) {
    const unsigned k = static_cast<unsigned char>(line[at] | 0x20) - 'i';
    if (k > 1) continue;
    std::size_t end = at + 1;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    offsets[k] = Coord::Deferred(line.substr(at + 1, end - at - 1));
    hasOffset[k] = true;
  }
  if (ClearlyOnCircle(x_.Value, y_.Value, strict.HasX ? strict.X : x_.Value,
                      strict.HasY ? strict.Y : y_.Value, hasOffset[0] ? &offsets[0] : nullptr,
                      hasOffset[1] ? &offsets[1] : nullptr))
    return;
  // I and J as the general reader's words hold them: their Decimal's
  // double, which is the number syntax's but for minus zero.
  double offset[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    if (!hasOffset[k]) continue;
    offset[k] = offsets[k].Value();
    if (offset[k] == 0) offset[k] = 0;
  }
  const double fromX = x_.Value, fromY = y_.Value;
  const double toX = strict.HasX ? strict.X.Value() : fromX;
  const double toY = strict.HasY ? strict.Y.Value() : fromY;
  const double centreU = fromX + offset[0], centreV = fromY + offset[1];
  const double a = fromX - centreU, b = fromY - centreV, c = toX - centreU, d = toY - centreV;
  const double radius = std::sqrt(a * a + b * b), endRadius = std::sqrt(c * c + d * d);
  // Each root is within a few units in the last place of the hypot it
  // stands for (or, where the squares underflow, within 1e-150 of it);
  // the slack is far more than both, and a difference or product of
  // infinities fails every test below.
  const double off = std::fabs(endRadius - radius);
  const double slack = 1e-14 * (radius + endRadius) + 1e-100;
  if ((a != 0 || b != 0) && (off + slack <= 0.005 || off + slack <= 0.001 * (radius - slack)))
    return;
  ArcMove arc;
  arc.Ccw = mode == Motion::ArcCcw;
  arc.From[0] = fromX;
  arc.From[1] = fromY;
  arc.To[0] = toX;
  arc.To[1] = toY;
  for (int k = 0; k < 2; ++k) {
    arc.HasOffset[k] = hasOffset[k];
    arc.Offset[k] = offset[k];
  }
  const std::optional<ArcGeometry> geometry = ArcOf(arc);
  if (!geometry || !EndsOnCircle(*geometry, 1.0))
    Unsound("an arc whose end is not on its circle", line);
}

// The whole-number form of a quick arc's I and J, as written.
void LineRulesFit::NoteCentreWholeForm(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char letter = static_cast<char>(line[at] & ~0x20);
    if ((letter != 'I' && letter != 'J') || at == 0 || line[at - 1] != ' ') continue;
    std::size_t end = at + 1;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    NoteWholeForm(WholeFormOf(letter, line.substr(at + 1, end - at - 1)), line);
  }
}

void LineRulesFit::CatchUp() {
  // The last arc with each axis word sets it as all of them would, and
  // the quick way has set the modes; the rest the interpreter keeps
  // (the feed) no check reads.
  std::string_view lines[3] = {unseenArc_[0], unseenArc_[1], unseenArc_[2]};
  std::sort(lines, lines + 3, [](std::string_view p, std::string_view q) {
    return p.data() < q.data();
  });
  const char* last = nullptr;
  for (const std::string_view l : lines) {
    if (l.empty() || l.data() == last) continue;
    last = l.data();
    ReadBlock(l, block_);
    LineEffect e;
    interpreter_.Apply(block_, e);  // read once already, as plainly: it follows
  }
  interpreter_.EnterMotion(plainMode_);
  unseenArc_[0] = unseenArc_[1] = unseenArc_[2] = {};
  unseen_ = false;
}

void LineRulesFit::Moved(const TMoveCmd& strict) {
  // Member by member: a whole Place built and copied costs more than the
  // rest of a plain line's check.
  if (strict.HasX) {
    x_.Value = strict.X;
    x_.Known = true;
  }
  if (strict.HasY) {
    y_.Value = strict.Y;
    y_.Known = true;
  }
  zKnown_ |= strict.HasZ;
}

void LineRulesFit::Line(std::string_view line, const TMoveCmd& strict) {
  std::size_t length = 0;
  unsigned words = kNotPlain;
  TMoveCmd plain;
  if (!ReadPlainMove(line, length, plain, words) || length != line.size()) words = kNotPlain;
  Line(line, strict, words);
}

void LineRulesFit::Line(std::string_view line, const TMoveCmd& strict, unsigned plainWords) {
  ++lineNumber_;
  // The line rules read on past the closing "%" and would cut what follows
  // it in passes; the general rules take such a program.
  if (interpreter_.Closed()) {
    if (line.find_first_not_of(" \t") != std::string_view::npos)
      Unsound("a line after the closing \"%\"", line);
    return;
  }
  if (PlainMove(line, strict, plainWords)) return;  // "G01 X1 Y2" names no unit
  if (unseen_) CatchUp();
  ReadBlock(line, block_, lineNumber_ == 1);
  if (!wholeWithoutPoint_) NoteWholeForm(LineWholeForm(line, block_), line);
  units_.Note(block_);
  const Place beforeX = x_, beforeY = y_;
  const ModalState before = interpreter_.State();
  LineEffect e;
  const std::string_view reason = interpreter_.Apply(block_, e);
  if (!reason.empty()) Unsound(reason, line);
  // Repeated in every pass, it would end the program after the first.
  if (plungeOpen_ && interpreter_.Closed())
    Unsound("the closing \"%\" inside a plunge's block", line);
  // Their number text writes 10 as "10", which a control that wants
  // "10." for whole numbers reads as 0.010.
  for (const TWord& w : block_.Words)
    if (line[w.NumberEnd - 1] == '.')
      Unsound("whole numbers written with a point after them (X10.), which the line rules "
              "would write without it",
              line);
  const ModalState& s = interpreter_.State();
  if (s.Inch) Unsound("a program in inches (G20)", line);
  // The passes repeat plunge lines after whatever the block set: these
  // modes would change what they do.
  if (s.Incremental) Unsound("incremental distance mode (G91)", line);
  if (s.CutterComp) Unsound("cutter compensation (G41, G42)", line);
  if (s.FeedMode != FeedMode::PerMinute) Unsound("a feed mode other than per minute (G93, G95)", line);
  if (s.ArcPlane != Plane::XY) Unsound("an arc plane other than XY (G18, G19)", line);
  if (s.ArcCentreAbsolute) Unsound("absolute arc centres (G90.1)", line);
  if (block_.BlockDelete && !block_.Words.empty())
    Unsound("a line the operator may skip (block delete)", line);
  if (e.FrameChange && (x_.Known || y_.Known || zKnown_))
    Unsound("a change of coordinates or tool offset", line);
  // Repeated in every pass, a program end stops the work after the first,
  // and a tool change leaves the head where the way back does not know.
  if (plungeOpen_ && (e.ProgramEnd || e.ToolChange))
    throw ENotLineRules(plungeNumber_, "a program end or tool change inside a plunge's block",
                     plungeLine_);
  // M72 sets modes and a feed without their words; passes would restore again.
  if (e.ModalSave) Unsound("M70 to M73, which save or restore the modal state", line);
  if (e.Rotary) Unsound("a rotary axis word (A, B, C), which their passes would repeat", line);
  if (e.UnknownM && (plungeOpen_ || (strict.HasZ && strict.Z.Negative())))
    Unsound("an M code this reader does not know, on a plunge line or in its block", line);
  NoteBlockWords(e.SpindleChange || e.ToolChange || e.ProgramEnd, block_.Find('F') != nullptr,
                 !s.SameMachine(before), strict, line);
  if (e.ToolChange) {  // a tool changer may move the head anywhere
    x_ = y_ = Place{};
    zKnown_ = false;
  }

  if (e.What != Effect::None) {
    if (e.What != Effect::Move)
      Unsound("a drilling cycle, a return home or a move in machine coordinates", line);
    if (strict.Command.empty())
      Unsound("a move without a leading G00 to G03 and a space (a modal move, a line number, "
              "a short or glued word)",
              line);
    if (ModeOf(strict.Command) != e.Mode) Unsound("a move read as another motion", line);
    if (e.Mode == Motion::ArcCw || e.Mode == Motion::ArcCcw) {
      if (e.ArcPlane != Plane::XY) Unsound("an arc outside the XY plane, which may dip below Z 0", line);
      if (x_.Known && y_.Known) {
        ArcMove arc;
        arc.Ccw = e.Mode == Motion::ArcCcw;
        arc.CentreAbsolute = e.ArcCentreAbsolute;
        arc.From[0] = x_.Value;
        arc.From[1] = y_.Value;
        arc.To[0] = strict.HasX ? strict.X : x_.Value;
        arc.To[1] = strict.HasY ? strict.Y : y_.Value;
        const Value* offset[3] = {&e.I, &e.J, &e.K};
        for (int i = 0; i < 3; ++i) {
          arc.HasOffset[i] = offset[i]->Set;
          if (offset[i]->Set) arc.Offset[i] = offset[i]->Number.ToDouble();
        }
        arc.HasR = e.R.Set;
        if (e.R.Set) arc.R = e.R.Number.ToDouble();
        const std::optional<ArcGeometry> geometry = ArcOf(arc);
        if (!geometry || !EndsOnCircle(*geometry, 1.0))
          Unsound("an arc whose end is not on its circle", line);
      }
    }
    if (!SameValue(line, block_.Find('X'), strict.HasX, strict.X) ||
        !SameValue(line, block_.Find('Y'), strict.HasY, strict.Y) ||
        !SameValue(line, block_.Find('Z'), strict.HasZ, strict.Z))
      Unsound("a move whose X, Y or Z the line rules read differently (glued or tab-joined "
              "words, a letter in a comment, an exponent)",
              line);
    Moved(strict);
  } else if (strict.HasX || strict.HasY || strict.HasZ) {
    Unsound("a value the line rules would read that the line does not command", line);
  }
  Plunges(line, strict, beforeX, beforeY, e.Mode, strict.HasZ && block_.Find('Z')->Spaced);
}

void LineRulesFit::Plunges(std::string_view line, const TMoveCmd& strict, const Place& beforeX,
                        const Place& beforeY, Motion mode, bool spacedZ) {
  // A block runs to the next line with a Z value.  That line is no part
  // of the passes: cut once at the depth where the last pass ends, it must
  // not move in X or Y through material no pass has cut.
  if (plungeOpen_ && strict.HasZ) {
    const bool arc = mode == Motion::ArcCw || mode == Motion::ArcCcw;
    if (!strict.Z.Negative() &&
        (arc || (strict.HasX && !(beforeX.Known && beforeX.Value == strict.X)) ||
         (strict.HasY && !(beforeY.Known && beforeY.Value == strict.Y))))
      Unsound("a line that leaves a plunge's depth moving in X or Y", line);
    CloseBlock();
  }
  if (strict.HasZ && strict.Z.Negative()) {
    if (mode == Motion::ArcCw || mode == Motion::ArcCcw) Unsound("an arc that plunges", line);
    if (mode == Motion::Rapid) Unsound("a rapid plunge, into the stock below Z 0", line);
    if ((strict.HasX && !(beforeX.Known && beforeX.Value == strict.X)) ||
        (strict.HasY && !(beforeY.Known && beforeY.Value == strict.Y)))
      Unsound("a plunge that also moves in X or Y", line);
    if (spacedZ) Unsound("a plunge with blanks inside its Z word", line);
    if (!WrittenExactly(strict.Z))
      Unsound("a plunge depth the line rules would round or write with an exponent", line);
    // Five significant digits hold thousandths only below 100: deeper, the
    // pass depths they write would be rounded coarser, and a step could
    // pass Max step by the rounding.
    if (strict.Z <= -99.9995)
      Unsound("a plunge of 100 mm or more, whose pass depths the line rules round coarsely", line);
    if (commandsOnPlunge_)
      Unsound("a spindle, tool change or end command on a plunge line", line);
    plungeOpen_ = true;
    plungeFeed_ = feedOnLine_;
    startX_ = beforeX;
    startY_ = beforeY;
    plungeNumber_ = lineNumber_;
    plungeLine_ = line;
  }
}

// Between passes the line rules move back to the plunge's start in X and
// Y, where the block ended elsewhere, written in their number text.
void LineRulesFit::CloseBlock() {
  plungeOpen_ = false;
  const bool backX = !(x_ == startX_), backY = !(y_ == startY_);
  if ((backX && !startX_.Known) || (backY && !startY_.Known))
    throw ENotLineRules(plungeNumber_, "a plunge from where the program has not said the tool is",
                     plungeLine_);
  if ((backX && !WrittenExactly(startX_.Value)) || (backY && !WrittenExactly(startY_.Value)))
    throw ENotLineRules(plungeNumber_,
                     "a plunge start the line rules would round or write with an exponent when "
                     "they return to it",
                     plungeLine_);
}

void LineRulesFit::BlockLineWords(bool commands, bool feed, bool machine, std::string_view line) {
  // The next pass's plunge runs at the feed the block leaves in force.
  if (feed && !plungeFeed_)
    Unsound("a feed set inside a plunge's block whose plunge line has none", line);
  // Repeated in every pass, a spindle command stops or turns the spindle
  // before the next pass cuts, even where the block runs to the end.
  if (commands)
    throw ENotLineRules(plungeNumber_,
                     "a spindle command inside a plunge's block, after which the next pass "
                     "would cut",
                     plungeLine_);
  // The next pass would plunge at the speed, with the coolant, overrides
  // and outputs the block left, not those the plunge was cut with.
  if (machine)
    Unsound("a spindle speed, coolant or other machine setting inside a plunge's block, which "
            "the passes after the first would keep",
            line);
}

void LineRulesFit::NoteWholeForm(WholeForm form, std::string_view line) {
  if (form == WholeForm::WithoutPoint) {
    wholeWithoutPoint_ = true;
  } else if (form == WholeForm::WithPoint && wholeWithPointNumber_ == 0) {
    wholeWithPointNumber_ = lineNumber_;
    wholeWithPointLine_ = line;
  }
}

void LineRulesFit::Finish() {
  if (plungeOpen_) CloseBlock();
  if (!wholeWithoutPoint_ && wholeWithPointNumber_ != 0)
    throw ENotLineRules(wholeWithPointNumber_,
                        "whole numbers all written with a point (X20.0), for a control that "
                        "would read the line rules' own (Z-2, X20) as thousandths",
                        wholeWithPointLine_);
  if (!wholeWithoutPoint_ && bareWholeNumber_ != 0)
    throw ENotLineRules(bareWholeNumber_,
                        "a whole number the line rules would write without a point (Z-1), in a "
                        "program that writes none so",
                        bareWholeLine_);
}

}  // namespace kw
