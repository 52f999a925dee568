// The modes set back between two passes of a cut: what the cut's lines
// changed from the modes it began with, written as words a control reads
// before the next pass comes down.
//
// The promise: from the state the cut ends in, the words return the modes
// each pass starts in (the distance mode, plane, centre mode and feed mode
// of the state before the cut; the path control, spindle mode, speed,
// coolant, overrides and outputs of the state after its first line) and
// nothing else.  Nothing changed, nothing written.
#pragma once

#include <string>

#include "gcode/Interpreter.h"

namespace kw::general {

// `start`: the state before the cut's first line; `first`: after it, the
// machine settings every pass starts in; `end`: the state the pass ends
// in.  `firstLineSetsFeed`: the first line gives its own F, which each pass
// repeats.  `points`: whole numbers are written with a point ("S1000.").
// The words of one line, then the M codes, each on a line of its own,
// every line ended by CR LF.
std::string SetBackWords(const ModalState& start, const ModalState& first, const ModalState& end,
                         bool firstLineSetsFeed, bool points);

}  // namespace kw::general
