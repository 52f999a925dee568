#include "convert/line/StrictFit.h"

#include <cstdint>
#include <optional>
#include <string>

#include "gcode/ArcGeometry.h"
#include "gcode/CoordText.h"
#include "gcode/Errors.h"
#include "gcode/NumberSyntax.h"
#include "gcode/Text.h"

namespace kw {
namespace {

bool SameValue(const TWord* word, bool has, double value) {
  if (!word) return !has;
  return has && word->Value.ToDouble() == value;  // as the line rules read it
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

// What each byte can be in a plain motion line.
enum : std::uint8_t { kOther, kSpace, kDigit, kPoint, kSign, kLetter };
struct Kinds {
  std::uint8_t Of[256] = {};
  constexpr Kinds() {
    Of[' '] = kSpace;
    for (int c = '0'; c <= '9'; ++c) Of[c] = kDigit;
    Of['.'] = kPoint;
    Of['+'] = Of['-'] = kSign;
    const char letters[] = "XYZFS";  // each with a bit of its own
    for (int i = 0; letters[i]; ++i) {
      Of[static_cast<unsigned char>(letters[i])] = static_cast<std::uint8_t>(kLetter + i);
      Of[static_cast<unsigned char>(letters[i] + 32)] = static_cast<std::uint8_t>(kLetter + i);
    }
  }
};
const Kinds& PlainKinds() {
  static constexpr Kinds kinds;
  return kinds;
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

void StrictFit::Unsound(std::string_view reason, std::string_view line) const {
  throw ENotStrict(lineNumber_, reason, line);
}

bool StrictFit::PlainMove(std::string_view line, const TMoveCmd& strict) {
  const ModalState& state = interpreter_.State();
  if (strict.Command.empty() || state.Incremental) return false;
  const Motion mode = ModeOf(strict.Command);
  if (mode == Motion::ArcCw || mode == Motion::ArcCcw) return false;  // their circle is checked
  // "G00 " or "G01 " and then words, each a letter among X, Y, Z, F and S,
  // once, and a number (sign, digits, at most one point) up to a space or
  // the end.  Then the X, Y and Z are the only such letters in the line,
  // and both readers take the same text for each.  Only spaces and tabs
  // around it: other control bytes are words to the general reader,
  // though the line rules trim them away.
  std::string_view s = line;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (s.size() < 4 || UpCase(s[0]) != 'G' || s[1] != '0' || s[2] != strict.Command[2] || s[3] != ' ')
    return false;
  unsigned seen = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + 4;
  const auto* const end = reinterpret_cast<const unsigned char*>(s.data()) + s.size();
  const auto& kind = PlainKinds().Of;
  while (p < end) {
    const std::uint8_t letter = kind[*p++];
    if (letter == kSpace) continue;
    if (letter < kLetter) return false;  // a number with no letter, or another letter
    const unsigned bit = 1u << (letter - kLetter);
    if (seen & bit) return false;
    seen |= bit;
    if (p < end && kind[*p] == kSign) ++p;
    const auto* const first = p;
    int points = 0;
    for (; p < end; ++p) {
      const std::uint8_t k = kind[*p];
      if (k == kDigit) continue;
      if (k != kPoint) break;
      ++points;
    }
    // No digit, two points, more digits than the general reader holds, or
    // a word glued to the next: the long way.
    const std::ptrdiff_t digits = (p - first) - points;
    if (digits == 0 || digits > 18 || points > 1 || (p < end && kind[*p] != kSpace)) return false;
    if (points && p[-1] == '.') return false;  // "X10.": the long way says why it does not fit
  }
  // F is the fourth of XYZFS, S the fifth.
  NoteBlockWords(false, (seen & (1u << 3)) != 0, (seen & (1u << 4)) != 0, strict, line);
  const Place beforeX = x_, beforeY = y_;
  // The modes stay right for the lines that take the long way; positions
  // are the line rules' own values here.
  interpreter_.EnterMotion(mode);
  if (strict.HasX || strict.HasY || strict.HasZ) interpreter_.NoteMoved();
  Moved(strict);
  Plunges(line, strict, beforeX, beforeY, mode, false);
  return true;
}

void StrictFit::Moved(const TMoveCmd& strict) {
  if (strict.HasX) x_ = {strict.X, true};
  if (strict.HasY) y_ = {strict.Y, true};
  zKnown_ |= strict.HasZ;
}

void StrictFit::Line(std::string_view line, const TMoveCmd& strict) {
  ++lineNumber_;
  if (PlainMove(line, strict)) return;
  ReadBlock(line, block_);
  const Place beforeX = x_, beforeY = y_;
  const ModalState before = interpreter_.State();
  LineEffect e;
  const std::string_view reason = interpreter_.Apply(block_, e);
  if (!reason.empty()) Unsound(reason, line);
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
  if (s.FeedMode != 94) Unsound("a feed mode other than per minute (G93, G95)", line);
  if (s.ArcPlane != Plane::XY) Unsound("an arc plane other than XY (G18, G19)", line);
  if (s.ArcCentreAbsolute) Unsound("absolute arc centres (G90.1)", line);
  if (block_.BlockDelete && !block_.Words.empty())
    Unsound("a line the operator may skip (block delete)", line);
  if (e.FrameChange && (x_.Known || y_.Known || zKnown_))
    Unsound("a change of coordinates or tool offset", line);
  // Repeated in every pass, a program end stops the work after the first,
  // and a tool change leaves the head where the way back does not know.
  if (plungeOpen_ && (e.ProgramEnd || e.ToolChange))
    throw ENotStrict(plungeNumber_, "a program end or tool change inside a plunge's block",
                     plungeLine_);
  if (e.UnknownM && (plungeOpen_ || (strict.HasZ && strict.Z < 0)))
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
    if (!SameValue(block_.Find('X'), strict.HasX, strict.X) ||
        !SameValue(block_.Find('Y'), strict.HasY, strict.Y) ||
        !SameValue(block_.Find('Z'), strict.HasZ, strict.Z))
      Unsound("a move whose X, Y or Z the line rules read differently (glued or tab-joined "
              "words, a letter in a comment, an exponent)",
              line);
    Moved(strict);
  } else if (strict.HasX || strict.HasY || strict.HasZ) {
    Unsound("a value the line rules would read that the line does not command", line);
  }
  Plunges(line, strict, beforeX, beforeY, e.Mode, strict.HasZ && block_.Find('Z')->Spaced);
}

void StrictFit::Plunges(std::string_view line, const TMoveCmd& strict, Place beforeX,
                        Place beforeY, Motion mode, bool spacedZ) {
  // A block runs to the next line with a Z value.  That line is no part
  // of the passes: cut once at the depth where the last pass ends, it must
  // not move in X or Y through material no pass has cut.
  if (plungeOpen_ && strict.HasZ) {
    const bool arc = mode == Motion::ArcCw || mode == Motion::ArcCcw;
    if (!(strict.Z < 0) && (arc || (strict.HasX && !(beforeX.Known && beforeX.Value == strict.X)) ||
                            (strict.HasY && !(beforeY.Known && beforeY.Value == strict.Y))))
      Unsound("a line that leaves a plunge's depth moving in X or Y", line);
    CloseBlock();
  }
  if (strict.HasZ && strict.Z < 0) {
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
void StrictFit::CloseBlock() {
  plungeOpen_ = false;
  const bool backX = !(x_ == startX_), backY = !(y_ == startY_);
  if ((backX && !startX_.Known) || (backY && !startY_.Known))
    throw ENotStrict(plungeNumber_, "a plunge from where the program has not said the tool is",
                     plungeLine_);
  if ((backX && !WrittenExactly(startX_.Value)) || (backY && !WrittenExactly(startY_.Value)))
    throw ENotStrict(plungeNumber_,
                     "a plunge start the line rules would round or write with an exponent when "
                     "they return to it",
                     plungeLine_);
}

void StrictFit::NoteBlockWords(bool commands, bool feed, bool machine, const TMoveCmd& strict,
                               std::string_view line) {
  commandsOnPlunge_ = commands;
  feedOnLine_ = feed;
  // A line of the block itself (the line with the next Z value ends it).
  if (!plungeOpen_ || strict.HasZ) return;
  // The next pass's plunge runs at the feed the block leaves in force.
  if (feed && !plungeFeed_)
    Unsound("a feed set inside a plunge's block whose plunge line has none", line);
  // Repeated in every pass, a spindle command stops or turns the spindle
  // before the next pass cuts, even where the block runs to the end.
  if (commands)
    throw ENotStrict(plungeNumber_,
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

void StrictFit::Finish() {
  if (plungeOpen_) CloseBlock();
}

}  // namespace kw
