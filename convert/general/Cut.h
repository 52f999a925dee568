// A cut as the reader records it: its lines, each with what a pass's
// rewrite of it needs, and what the cut as a whole starts and ends in.
// Plain data: the reader fills it (Cut.cc), the planner and the writer
// read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "convert/general/PlaneArcPoints.h"
#include "gcode/ArcGeometry.h"
#include "gcode/Interpreter.h"
#include "number/Decimal.h"
#include "stock/RetraceMemory.h"

namespace kw::general {

// One line of a cut, with what its rewrite for a pass needs.
struct CutLine {
  std::string_view Text;
  std::size_t Number = 0;
  Motion Mode = Motion::None;   // the mode it moves in
  int CycleCode = 0;
  bool ExplicitMotion = false;  // it carries its own motion word
  bool Moves = false;           // it has axis words
  bool Incremental = false;
  bool HasFeed = false;         // it sets its own feed
  std::uint32_t ZAt = 0, ZEnd = 0;  // the Z word's number
  bool HasZ = false;
  Axis FromZ, ToZ;
  std::uint32_t InsertAt = 0;   // where a motion word goes: before the first word not N
  std::int32_t Arc = -1;        // an arc in the XZ or YZ plane: its record in Cut::Arcs
  // Its path in X and Y and its heights at its ends, in millimetres,
  // for the retrace memory; only for a move whose ends are known.
  bool OnPath = false;
  bool Above = false;  // at or above Z 0 all the way: no path is noted
  bool Still = false;  // straight up or down: its path is a point
  std::optional<RetraceMemory::PathKey> Key;  // its path's key, found once
  // An arc in the XY plane, in the program's units, for the height map
  // (kept only with a cutter option).
  std::optional<ArcGeometry> XYArc;
  double FromZMm = 0, ToZMm = 0;
  // A pass may leave it out where it runs only where the pass before
  // ran: it moves (G0 to G3, X Y Z I J K R, F, N) or has no words.
  bool Plain = false;
  Axis FromX, FromY, ToX, ToY;
  Value FeedAfter;              // the feed in force after it
  bool PerMinute = true;        // its feed is in units per minute (G94)
};
using PlaneArc = general::PlaneArc;
struct Cut {
  std::vector<CutLine> Lines;   // the moves of the cut and the lines between them
  std::size_t Moves = 0;        // Lines up to and including its last move
  bool MovesX = false, MovesY = false;  // some line of it has an X or a Y word
  Point Start, End;
  ModalState StartState, EndState;
  // EndState is the state after the last move, not yet taken: no line
  // since has changed it.
  bool EndPending = false;
  // After its first line, which every pass repeats: the machine settings
  // (speed, coolant, overrides...) that each pass starts in.
  ModalState FirstState;
  Decimal Lowest;               // its deepest Z
  // Some move so far goes up or down while it moves in X or Y (a ramp, a
  // helix, an arc in the XZ or YZ plane).  An earlier pass cuts such a
  // move above the source's, down to its level only at its end, and
  // leaves material under it that the pass's later moves cut.
  bool Slanted = false;
  std::vector<PlaneArc> Arcs;
  Decimal Travel;               // the height to travel at between passes
  // The top of the material the cut meets (Z 0, or lower where the
  // program has cut there before): the level its passes start from.
  Decimal Top;
};

}  // namespace kw::general
