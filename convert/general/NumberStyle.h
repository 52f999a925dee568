// How the source writes its whole numbers, so that those the output writes
// itself read alike on the same control.
//
// Controls with decimal-point input off (Fanuc style) read "X20" as 0.020
// mm and "X20." as 20 mm; a program for one writes every whole number with
// a point ("X20.", "X20.0", "X20.000", "X20 ." alike, blanks inside a number
// meaning nothing).  A program that writes some whole number without one
// ("Z2", "X10") is not for such a control.  Only the axis and arc words
// count (X, Y, Z, I, J, K, R), and 0, which is 0 in any reading, says
// nothing either way; nor does a number with a fraction ("Z-1.5").
#pragma once

#include <string>
#include <string_view>

#include "gcode/Block.h"
#include "number/Decimal.h"

namespace kw {

enum class WholeForm {
  None,          // not a whole number other than 0, or not an axis or arc word
  WithPoint,     // "X20.", "X20.0", "X20 ."
  WithoutPoint,  // "X20", "Z-2"
};

// The form of a word's number, given its letter and its text from after
// the letter to the end of the number (sign, digits, point and blanks, as
// the general reader takes them).
WholeForm WholeFormOf(char letter, std::string_view number);

// The form a line shows, read by ReadBlock into `block`: WithoutPoint where
// any of its words is so, else WithPoint where any is so, else None.
WholeForm LineWholeForm(std::string_view line, const TBlock& block);

// Whether the whole numbers the output writes itself need a point ("Z-1.",
// "Q1."): unless the source writes some whole number other than 0 without
// one, for then its control reads them as written.  The safe form is the
// default: a program with no whole number at all gets points too.
bool WholeNumbersNeedPoint(std::string_view text);

// A number as the output writes it: a whole number with a point where
// `points` ("X10.", which some controls need).
void AppendNumber(const Decimal& v, bool points, std::string& out);
std::string NumberText(const Decimal& v, bool points);

}  // namespace kw
