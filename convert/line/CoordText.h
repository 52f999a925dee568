// Number text out: how the program writes the coordinates it composes, and
// how it rewrites the Z word of a plunge line for each pass.
//
// A coordinate is rounded to thousandths, then to five significant digits,
// and written without trailing zeros, "+" or a signed zero: "0", "1.5",
// "-0.083", "123.46", and from 100000 up "1E005", "1.2346E005".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Throws EInvalidOp for a NaN, an infinity, or a magnitude of
// 9223372036854776 or more (there is no thousandths count for it).
std::string FormatCoord(double x);

// The value FormatCoord(x) writes, as a whole number of thousandths (what
// the machine is told, to judge a step by): -1500 for "-1.5", 1234600000
// for "1.2346E006".  Throws as FormatCoord does, and EInvalidOp from 10^15
// up.
std::int64_t WrittenThousandths(double x);

// A motion line split around its first "Z" word, so that the same line can
// be rewritten with many depths.  The line is trimmed and upper-cased; Head
// runs up to and including the first "Z", Tail from the first space after it
// to the end (empty when there is none).
struct ZWordSplit {
  std::string Head;
  std::string Tail;
};
ZWordSplit SplitAtZWord(std::string_view line);

// The line, trimmed and upper-cased, with the text of its first "Z" word
// after the letter replaced by FormatCoord(z).  FormatCoord runs before the
// line is rebuilt, so its error leaves no partial result.  A line without
// any "Z" comes back trimmed and upper-cased with the text appended after a
// "Z" of its own; the conversion run never passes one.
std::string ReplaceZ(std::string_view line, double z);

}  // namespace kw
