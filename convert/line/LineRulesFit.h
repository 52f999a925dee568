// Whether the plain line rules convert a program soundly.
//
// They read only lines that start with G00..G03 and a space, take each of
// X, Y and Z after the first such letter anywhere in the line, and rewrite
// a plunge by its Z word alone.  That is sound exactly when every line
// that moves the tool, as a G-code reader sees it, is read by them with
// the same values (no glued words, modal moves, line numbers, short G
// words, comments holding X, Y or Z, incremental moves), the program is
// in millimetres, and every plunge goes straight down from a known point
// to a depth, and back to a start, that their number text writes exactly.
// This check follows the program beside the line rules and stops at the
// first line where that fails.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/NamedUnits.h"
#include "convert/Refusal.h"
#include "convert/general/NumberStyle.h"
#include "gcode/Block.h"
#include "gcode/Interpreter.h"
#include "convert/line/MoveCmd.h"

namespace kw {

// A line the line rules would convert wrongly, and why.
class ENotLineRules : public ERefused {
 public:
  using ERefused::ERefused;
};

class LineRulesFit {
 public:
  // Each source line once, in order, with the line rules' reading of it.
  void Line(std::string_view line, const TMoveCmd& strict);
  // The same, where ReadPlainMove has read the line: `plainWords` is the
  // words it found, or kNotPlain where it did not take the line.
  static constexpr unsigned kNotPlain = ~0u;
  void Line(std::string_view line, const TMoveCmd& strict, unsigned plainWords);
  // The line rules are about to write, for the plunge being read, a whole
  // number other than 0 with no point ("Z-1").
  void WritesWholeWithoutPoint() {
    if (bareWholeNumber_ == 0) {
      bareWholeNumber_ = plungeNumber_;
      bareWholeLine_ = plungeLine_;
    }
  }
  // After the last line.
  void Finish();
  // The units the lines so far name (G21; G20 does not fit).
  const NamedUnits& Units() const { return units_; }

 private:
  [[noreturn]] void Unsound(std::string_view reason, std::string_view line) const;
  // The commonest lines, "G01 X1.5 Y2 F300" and "G02 X3 Y2 I1.5 J0" (one
  // ReadPlainMove takes), checked without the general reader's full work
  // and with the same outcome; false for anything else.
  bool PlainMove(std::string_view line, const TMoveCmd& strict, unsigned words);
  // PlainMove for an arc, or a line with I or J.
  bool PlainArc(std::string_view line, const TMoveCmd& strict, unsigned words, Motion mode);
  // Whether such an arc ends on its circle, from where the tool stands.
  void PlainArcEnd(std::string_view line, const TMoveCmd& strict, Motion mode);
  // The general reader's interpreter reads the plain arcs it has not seen
  // (it follows the position only through the lines it reads), so that it
  // stands as after reading every line the long way.
  void CatchUp();
  // Where the tool stands, as the line rules read it: in a program they
  // fit, every move sets its axes to the values both readers take.
  struct Place {
    Coord Value = 0;
    bool Known = false;
    friend bool operator==(const Place&, const Place&) = default;
  };
  void Moved(const TMoveCmd& strict);
  void Plunges(std::string_view line, const TMoveCmd& strict, const Place& beforeX,
               const Place& beforeY, Motion mode, bool spacedZ);
  void CloseBlock();
  // What the line holds beyond its moves: spindle, tool or end commands,
  // and whether it sets a feed.
  // `machine`: it sets the spindle speed, coolant, overrides or outputs.
  void NoteBlockWords(bool commands, bool feed, bool machine, const TMoveCmd& strict,
                      std::string_view line) {
    commandsOnPlunge_ = commands;
    feedOnLine_ = feed;
    // A line of the block itself (the line with the next Z value ends it).
    if (plungeOpen_ && !strict.HasZ) BlockLineWords(commands, feed, machine, line);
  }
  void BlockLineWords(bool commands, bool feed, bool machine, std::string_view line);

  // The modes only: the line rules' values stand for the positions.
  Interpreter interpreter_;
  // The last plain arcs with an X, a Y and a Z word since the interpreter
  // last read a line, if any; and the motion of the last plain line.
  std::string_view unseenArc_[3];
  bool unseen_ = false;
  Motion plainMode_ = Motion::None;
  Place x_, y_;
  bool zKnown_ = false;
  TBlock block_;
  NamedUnits units_;
  std::size_t lineNumber_ = 0;
  // The plunge whose block is open: where it started.
  bool plungeOpen_ = false;
  bool plungeFeed_ = false;      // the plunge line sets its own feed
  bool commandsOnPlunge_ = false, feedOnLine_ = false;  // of the line being read
  Place startX_, startY_;
  std::size_t plungeNumber_ = 0;
  std::string_view plungeLine_;
  // How the program writes its whole numbers (NumberStyle.h): a program
  // that writes them all with a point is for a control that would read the
  // line rules' "Z-2" as 0.002 mm.  The first line with one, until a line
  // writes one without.
  void NoteWholeForm(WholeForm form, std::string_view line);
  void NoteCentreWholeForm(std::string_view line);
  bool wholeWithoutPoint_ = false;
  std::size_t wholeWithPointNumber_ = 0;
  std::string_view wholeWithPointLine_;
  // A program that writes no whole number without a point says nothing of
  // its control: the line rules' own "Z-1" could be 0.001 mm there.  The
  // first plunge for which they would write one.
  std::size_t bareWholeNumber_ = 0;
  std::string_view bareWholeLine_;
};

}  // namespace kw
