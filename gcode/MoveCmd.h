// The motion-line parser: which lines are moves, and their X, Y and Z.
//
// A motion line is one whose trimmed text starts with G00, G01, G02 or G03
// (any case) followed by a space as the 4th character.  Each of X, Y and Z
// is read after the first occurrence of its letter anywhere in the line, up
// to the next space; one unreadable value and the line carries none.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace kw {

// A coordinate as a double, or the text of one whose conversion waits until
// its value is asked for.  A text kept here is a plain decimal (sign, at
// most 18 digits, at most one point, no exponent), which always reads as a
// finite double: keeping it instead of its value changes no outcome, only
// when the work is done.  The text must outlive the coordinate.
class Coord {
 public:
  Coord() = default;
  Coord(double value) : value_(value) {}  // NOLINT: a coordinate is its value
  static Coord Deferred(std::string_view text) {
    Coord c;
    c.text_ = text;
    return c;
  }

  double Value() const {
    if (!text_.empty()) Convert();
    return value_;
  }
  operator double() const { return Value(); }  // NOLINT
  // Equal texts are equal values, found without converting either.
  friend bool operator==(const Coord& a, const Coord& b) {
    if (!a.text_.empty() && a.text_ == b.text_) return true;
    return a.Value() == b.Value();
  }
  template <class Number>
    requires std::is_arithmetic_v<Number>
  friend bool operator==(const Coord& a, Number b) {
    return a.Value() == b;
  }

 private:
  void Convert() const;
  mutable std::string_view text_;
  mutable double value_ = 0;
};

// Whether `text` is a plain decimal, which a Coord may keep unconverted.
bool IsPlainDecimal(std::string_view text);

struct TMoveCmd {
  std::string Command;  // "", "G00", "G01", "G02" or "G03"
  bool HasX = false;
  Coord X = 0;
  bool HasY = false;
  Coord Y = 0;
  bool HasZ = false;
  double Z = 0;  // always read at once: whether a line plunges is needed there
};

// Fills `Cmd` from `Line` (without its line end).  A value field is written
// only when its value was read; the flags are written together at the end.
// The one error that leaves it is EOverflow, for a coordinate too large for
// a double; the flags are then all false.
//
// With `deferXY`, an X or Y written as a plain decimal keeps its text and
// is converted when first used; every other value, and every error, comes
// as without it.  `Line` must then outlive the record's X and Y.
void ParseMoveCmd(std::string_view Line, TMoveCmd& Cmd, bool deferXY = false);

}  // namespace kw
