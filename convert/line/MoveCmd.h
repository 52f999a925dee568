// The motion-line parser: which lines are moves, and their X, Y and Z.
//
// A motion line is one whose trimmed text starts with G00, G01, G02 or G03
// (any case) followed by a space as the 4th character.  Each of X, Y and Z
// is read after the first occurrence of its letter anywhere in the line, up
// to the next space; one unreadable value and the line carries none.
#pragma once

#include <cstdint>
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
  // The same, with the value in whole millionths as its reader found it,
  // exactly (see Millionths).
  static Coord Deferred(std::string_view text, std::int64_t millionths) {
    Coord c;
    c.text_ = text;
    c.millionths_ = millionths;
    return c;
  }

  double Value() const {
    if (!text_.empty()) Convert();
    return value_;
  }
  operator double() const { return Value(); }  // NOLINT
  // Below zero, told from a kept text by its sign and digits alone: a
  // plain decimal never reads as a value too small for a double, so "-0"
  // and "-0.000" are minus zero and every other "-" text is negative.
  bool Negative() const {
    if (text_.empty()) return value_ < 0;
    if (text_[0] != '-') return false;
    for (const char c : text_)
      if (c >= '1' && c <= '9') return true;
    return false;
  }
  // The kept text, or empty once converted (or never deferred).
  std::string_view Text() const { return text_; }
  // The kept text's value in whole millionths, where ReadPlainMove found
  // it a plain decimal of at most six digits before its point and six
  // after it; false for any other coordinate.
  bool Millionths(std::int64_t& units) const {
    if (text_.empty() || millionths_ == kNoMillionths) return false;
    units = millionths_;
    return true;
  }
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
  static constexpr std::int64_t kNoMillionths = INT64_MIN;
  mutable std::string_view text_;
  mutable double value_ = 0;
  std::int64_t millionths_ = kNoMillionths;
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
  Coord Z = 0;  // whether a line plunges: Z.Negative(), which needs no conversion
  // An arc's centre from its start, I and J, as X, Y and Z are kept:
  // only where ReadPlainMove read the line (Centre); ParseMoveCmd reads
  // neither and clears Centre.
  bool Centre = false;
  bool HasI = false;
  Coord I = 0;
  bool HasJ = false;
  Coord J = 0;
};

// Fills `Cmd` from `Line` (without its line end).  A value field is written
// only when its value was read; the flags are written together at the end.
// The one error that leaves it is EOverflow, for a coordinate too large for
// a double; the flags are then all false.
//
// With `defer`, an X, Y or Z written as a plain decimal keeps its text and
// is converted when first used; every other value, and every error, comes
// as without it.  `Line` must then outlive the record's X, Y and Z.
void ParseMoveCmd(std::string_view Line, TMoveCmd& Cmd, bool defer = false);

// The words of a plain motion line (see ReadPlainMove), one bit each.
enum PlainWord : unsigned {
  kWordX = 1,
  kWordY = 2,
  kWordZ = 4,
  kWordF = 8,
  kWordS = 16,
  kWordI = 32,  // an arc's centre, from its start
  kWordJ = 64,
};

// The commonest motion line, read in one pass from the start of `text`
// (the rest of the source from a line's first byte): "G00 " to "G03 "
// (either case), then words each a letter among X, Y, Z, F, S, I and J
// (either case), once, and a plain decimal that does not end in its point, each
// up to a space or the line end; spaces and tabs before and after, blanks
// nowhere else.  On such a line `length` is set to its length before its
// line end (CR, LF or the end of the text), `words` to the letters it
// holds, `Cmd` to what ParseMoveCmd(line, Cmd, true) gives (and its I and
// J, with Centre set), and the result is true; on any other line nothing
// is written and the result is false.  Its X, Y and Z are the only such
// letters in the line and a G-code reader takes the same text for each as
// the line rules do.
bool ReadPlainMove(std::string_view text, std::size_t& length, TMoveCmd& Cmd, unsigned& words);

}  // namespace kw
