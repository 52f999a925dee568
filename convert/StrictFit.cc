#include "convert/StrictFit.h"

#include <cstdint>
#include <optional>

#include "gcode/CoordText.h"
#include "gcode/Errors.h"
#include "gcode/NumberSyntax.h"
#include "gcode/Text.h"

namespace kw {
namespace {

// The double the line rules read for the same number.  Up to 2^53 units
// and four decimals that is the correctly rounded quotient, which one
// IEEE division gives; past that, read the text as they do.
double AsRead(Decimal v) {
  static constexpr double kPow10[5] = {1, 10, 100, 1000, 10000};
  const std::int64_t u = v.Units();
  if (v.Scale() <= 4 && u < (std::int64_t{1} << 53) && u > -(std::int64_t{1} << 53))
    return static_cast<double>(u) / kPow10[v.Scale()];
  return v.ToDouble();
}

bool SameValue(const TWord* word, bool has, double value) {
  if (!word) return !has;
  return has && AsRead(word->Value) == value;
}

// Whether the number text of the line rules writes `v` back as itself.
bool WrittenExactly(double v) {
  try {
    const std::optional<Extended> read = ReadNumber(FormatCoord(v));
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

void StrictFit::Unsound(std::string_view reason, std::string_view line) const {
  throw ENotStrict(lineNumber_, reason, line);
}

bool StrictFit::PlainMove(std::string_view line, const TMoveCmd& strict) {
  const ModalState& state = interpreter_.State();
  if (strict.Command.empty() || state.Incremental) return false;
  const Motion mode = ModeOf(strict.Command);
  const bool arc = mode == Motion::ArcCw || mode == Motion::ArcCcw;
  if (arc && state.ArcPlane != Plane::XY) return false;
  const std::string_view s = Trim(line);  // "G0k " and then the words
  Decimal values[5];  // X, Y, Z, F, S
  bool has[5] = {};
  unsigned seen = 0;
  const char* p = s.data() + 4;
  const char* const end = s.data() + s.size();
  while (p < end) {
    const char letter = static_cast<char>(*p++ & ~0x20);  // upper case for letters
    if (letter == 0) continue;  // a space
    int slot;
    switch (letter) {
      case 'X': slot = 0; break;
      case 'Y': slot = 1; break;
      case 'Z': slot = 2; break;
      case 'F': slot = 3; break;
      case 'S': slot = 4; break;
      case 'I': case 'J': case 'K': case 'R': slot = -1; break;
      default: return false;
    }
    const unsigned bit = 1u << (letter - 'A');
    if (seen & bit) return false;
    seen |= bit;
    // Sign, digits, at most one point, then a space or the end.
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* const first = p;
    const char* point = nullptr;
    std::uint64_t units = 0;
    for (; p < end; ++p) {
      const unsigned d = static_cast<unsigned char>(*p) - '0';
      if (d < 10) {
        units = units * 10 + d;
      } else if (*p == '.' && !point) {
        point = p;
      } else {
        break;
      }
    }
    const std::ptrdiff_t digits = (p - first) - (point ? 1 : 0);
    if ((p < end && *p != ' ') || digits == 0 || digits > 18) return false;
    if (slot >= 0) {
      const auto u = static_cast<std::int64_t>(units);
      values[slot] = Decimal::FromUnits(negative ? -u : u, point ? static_cast<int>(p - point - 1) : 0);
      has[slot] = true;
    }
  }
  if (arc) {
    const unsigned centre = (1u << ('I' - 'A')) | (1u << ('J' - 'A'));
    const bool byCentre = (seen & centre) != 0, byRadius = (seen & (1u << ('R' - 'A'))) != 0;
    if (byCentre == byRadius) return false;
  }
  const Point before = interpreter_.Position();
  interpreter_.ApplyPlainMove(mode, has[0] ? &values[0] : nullptr, has[1] ? &values[1] : nullptr,
                              has[2] ? &values[2] : nullptr, has[3] ? &values[3] : nullptr,
                              has[4] ? &values[4] : nullptr);
  // Each of X, Y and Z is the only such letter in the line: both readers
  // take the same text for it.
  Plunges(line, strict, before, mode, false);
  return true;
}

void StrictFit::Line(std::string_view line, const TMoveCmd& strict) {
  ++lineNumber_;
  if (PlainMove(line, strict)) return;
  ReadBlock(line, block_);
  const Point before = interpreter_.Position();
  LineEffect e;
  const std::string_view reason = interpreter_.Apply(block_, e);
  if (!reason.empty()) Unsound(reason, line);
  const ModalState& s = interpreter_.State();
  if (s.Inch) Unsound("a program in inches (G20)", line);
  if (e.FrameChange && (before.X.Known || before.Y.Known || before.Z.Known))
    Unsound("a change of coordinates or tool offset", line);

  if (e.What != Effect::None) {
    if (e.What != Effect::Move)
      Unsound("a drilling cycle, a return home or a move in machine coordinates", line);
    if (s.Incremental) Unsound("a move in incremental distance mode (G91)", line);
    if (strict.Command.empty())
      Unsound("a move without a leading G00 to G03 and a space (a modal move, a line number, "
              "a short or glued word)",
              line);
    if (ModeOf(strict.Command) != e.Mode) Unsound("a move read as another motion", line);
    if (!SameValue(block_.Find('X'), strict.HasX, strict.X) ||
        !SameValue(block_.Find('Y'), strict.HasY, strict.Y) ||
        !SameValue(block_.Find('Z'), strict.HasZ, strict.Z))
      Unsound("a move whose X, Y or Z the line rules read differently (glued or tab-joined "
              "words, a letter in a comment, an exponent)",
              line);
  } else if (strict.HasX || strict.HasY || strict.HasZ) {
    Unsound("a value the line rules would read that the line does not command", line);
  }

  Plunges(line, strict, before, e.Mode, strict.HasZ && block_.Find('Z')->Spaced);
}

void StrictFit::Plunges(std::string_view line, const TMoveCmd& strict, const Point& before,
                        Motion mode, bool spacedZ) {
  // A block runs to the next line with a Z value.
  if (plungeOpen_ && strict.HasZ) CloseBlock();
  if (strict.HasZ && strict.Z < 0) {
    if (mode == Motion::ArcCw || mode == Motion::ArcCcw) Unsound("an arc that plunges", line);
    if ((strict.HasX && !(before.X.Known && AsRead(before.X.Value) == strict.X)) ||
        (strict.HasY && !(before.Y.Known && AsRead(before.Y.Value) == strict.Y)))
      Unsound("a plunge that also moves in X or Y", line);
    if (spacedZ) Unsound("a plunge with blanks inside its Z word", line);
    if (!WrittenExactly(strict.Z)) Unsound("a plunge depth the line rules would round", line);
    plungeOpen_ = true;
    startX_ = before.X;
    startY_ = before.Y;
    plungeNumber_ = lineNumber_;
    plungeLine_ = line;
  }
}

// Between passes the line rules move back to the plunge's start in X and
// Y, where the block ended elsewhere, written in their number text.
void StrictFit::CloseBlock() {
  plungeOpen_ = false;
  const Point& at = interpreter_.Position();
  const bool backX = !(at.X == startX_), backY = !(at.Y == startY_);
  if ((backX && !startX_.Known) || (backY && !startY_.Known))
    throw ENotStrict(plungeNumber_, "a plunge from where the program has not said the tool is",
                     plungeLine_);
  if ((backX && !WrittenExactly(AsRead(startX_.Value))) ||
      (backY && !WrittenExactly(AsRead(startY_.Value))))
    throw ENotStrict(plungeNumber_, "a plunge start the line rules would round when they return to it",
                     plungeLine_);
}

void StrictFit::Finish() {
  if (plungeOpen_) CloseBlock();
}

}  // namespace kw
