// The tools a program's own comments name, for `--cutter program`.
//
// A comment's tool is a claim, taken only where it is plain and plausible:
// a tool number where the comment gives one, a diameter in a stated unit (or
// the program's), and a shape only where the comment names one this model
// follows.  Anything else is "not stated", with the reason; nothing is
// guessed (a drill's point angle, an unnamed shape, a diameter of 0).
//
// The forms read (each a comment on its own, "( )" or ";"):
//   - "T1 D=3.175 CR=0. - ZMIN=-5. - FLAT END MILL": tool number, diameter,
//     corner radius, an optional "TAPER=118DEG", and the tool's type last.
//     CR 0 and a flat end mill's type: flat; CR above 0 (a ball or bull
//     nose): ball of the diameter, which lies inside a bull nose; a taper:
//     V of the diameter with the taper as its included angle, which lies
//     inside the tool whether the post means the included or the half angle
//     (drills, spot drills, chamfer and tapered mills).  Other types
//     (lollipop, slot, thread, form mills, reamers, boring bars...) and
//     types in words this table does not hold are not stated.
//   - "T0 : 3.175": tool number and diameter, no shape.
//   - "... diameter 0.05906in", "T2 Diameter: 0.40mm", "... Diameter: 33.0":
//     a diameter, with its unit if it has one, the tool number if the
//     comment has a T word; a shape only from the words below.
//   - a description holding exactly one length with a unit and a tool word
//     ("HSS, 2-Flute Endmill, 2mm", "33mm Endmill", "3MM CRB 2FL 12 LOC"):
//     the diameter, and the shape its words name: "end mill" or "endmill"
//     or "flat" flat, "ball" or "bull nose" ball, a V bit, engraver,
//     chamfer or drill word V only with an angle ("60°", "90deg").  Words
//     of a tool that cuts under a neck or to a form (lollipop, dovetail,
//     T-slot, keyseat, thread, form, tap, reamer, boring, counterbore,
//     corner rounding, face mill, centre drill) make the shape not stated.
//
// Plausible: a diameter greater than 0 and smaller than the program's own
// extent (both in mm; inch values times 25.4).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "stock/Cutter.h"

namespace kw {

struct ProgramFrame {
  bool Inch = false;  // the program's units (G20)
  double Extent = 0;  // the larger of its X and Y spans, in its units
};

// The program's units and extent as its moves show them (read with the
// general G-code reader, up to the first line it cannot follow).
ProgramFrame FrameOf(std::string_view program);

struct StatedTool {
  int Number = -1;                   // the comment's T number; -1 when it gives none
  std::optional<CutterShape> Shape;  // nothing when not stated
  double Diameter = 0;               // mm; 0 when not stated or not plausible
  double Angle = 0;                  // degrees, a V's included angle
  std::size_t Line = 0;              // 1-based, in ToolsNamed
  std::string_view NotStated;        // why there is no cutter; empty when there is one

  std::optional<Cutter> AsCutter() const;
  friend bool operator==(const StatedTool&, const StatedTool&) = default;
};

// The tool one comment's text (without its "( )" or ";") names, if it names
// one at all.
std::optional<StatedTool> ToolInComment(std::string_view comment, const ProgramFrame& program);

// Every comment of one line: the text inside each outer "( )" (which may
// hold parentheses of its own) and after a ";" outside them.
std::vector<std::string_view> CommentsOf(std::string_view line);

// The tools a program's comments name, in the order they first appear; a
// tool stated the same way again is listed once.
std::vector<StatedTool> ToolsNamed(std::string_view program, const ProgramFrame& frame);

}  // namespace kw
