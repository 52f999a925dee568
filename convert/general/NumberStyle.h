// How the source writes its numbers, so that those the output writes
// itself read alike on the same control.
#pragma once

#include <string_view>

namespace kw {

// Whether the program writes its whole numbers with a decimal point after
// them ("X10.", "Z-1."), as posts for controls that read "X10" as 0.010 mm
// do: some axis or arc word (X, Y, Z, I, J, K, R) outside comments is a
// whole number with a point, and none but 0 is one without.
bool WritesWholeNumbersWithPoint(std::string_view text);

}  // namespace kw
