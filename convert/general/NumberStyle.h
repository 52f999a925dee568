// How the source writes its numbers, so that those the output writes
// itself read alike on the same control.
#pragma once

#include <string_view>

namespace kw {

// Whether the program writes a whole number with a decimal point after it
// ("X10.", "Z-1."), as posts for controls that read "X10" as 0.010 mm do:
// a word's digits and then a point with no digit after it, outside
// comments.
bool WritesWholeNumbersWithPoint(std::string_view text);

}  // namespace kw
