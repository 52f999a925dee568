// What the general rules need to know of a line's moves, and the words
// they write for its modes: shared by the cut, its passes and the drilling
// cycles.
#pragma once

#include <string>

#include "gcode/Interpreter.h"

namespace kw::general {

inline bool IsArc(Motion m) { return m == Motion::ArcCw || m == Motion::ArcCcw; }

inline std::string ModeWord(Motion mode, int cycleCode) {
  switch (mode) {
    case Motion::Rapid: return "G00";
    case Motion::Linear: return "G01";
    case Motion::ArcCw: return "G02";
    case Motion::ArcCcw: return "G03";
    case Motion::Cycle: return "G" + std::to_string(cycleCode);
    default: return "G80";
  }
}

inline const char* PlaneWord(Plane p) { return p == Plane::XY ? "G17" : p == Plane::XZ ? "G18" : "G19"; }

inline bool SameXY(const Point& a, const Point& b) { return a.X == b.X && a.Y == b.Y; }

// A straight move that stays over one point and does not go down.  A full
// circle ends where it began too, but cuts all the way round.
inline bool RisesStraightUp(const LineEffect& e) {
  return e.What == Effect::Move && !IsArc(e.Mode) && SameXY(e.From, e.To) && e.To.Z.Known &&
         e.From.Z.Known && e.To.Z.Value >= e.From.Z.Value;
}

// Whether the line moves in the motion mode in force, so that the output
// must be in that mode too (a return home takes its axis words for itself).
inline bool MovesInMode(const LineEffect& e) {
  return e.AxisWords &&
         (e.What == Effect::Move || e.What == Effect::Cycle || e.What == Effect::MachineMove);
}

// R and Z of a cycle line that lacks them: a controller takes them from
// the line before only while the cycle stays the same.
inline std::string CycleWords(const LineEffect& e) {
  std::string words;
  if (!e.HasOwnR) words += "R" + e.CycleR.Text() + " ";
  if (!e.ZWord) words += "Z" + e.CycleBottom.Text() + " ";
  return words;
}


}  // namespace kw::general
