// What the general rules need to know of a line's moves, and the words
// they write for its modes: shared by the cut, its passes and the drilling
// cycles.
#pragma once

#include <string>

#include "gcode/Block.h"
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

// A move that changes its height while it moves in X or Y: a ramp, a
// helix, an arc in the XZ or YZ plane.
inline bool Slants(const LineEffect& e) {
  if (e.What != Effect::Move) return false;
  if (IsArc(e.Mode) && e.ArcPlane != Plane::XY) return true;
  return e.From.Z != e.To.Z && (IsArc(e.Mode) || !SameXY(e.From, e.To));
}

// A move in machine coordinates in Z alone to Z 0 or above there, the top
// of travel on a machine whose Z runs up to its home: out of any stock.
inline bool LiftsToMachineTop(const LineEffect& e, const TBlock& block) {
  if (e.What != Effect::MachineMove || block.Find('X') || block.Find('Y')) return false;
  const TWord* z = block.Find('Z');
  return z && !z->Value.IsNegative();
}

// A move that takes a tool left in the stock out of it: straight up, or
// from a height no longer known (after a tool change) to one at or above
// Z 0 without moving in X or Y, or to the top of travel.
inline bool LiftsOut(const LineEffect& e, const TBlock& block) {
  if (LiftsToMachineTop(e, block)) return true;
  if (e.What != Effect::Move || IsArc(e.Mode) || !SameXY(e.From, e.To) || !e.To.Z.Known)
    return false;
  return e.From.Z.Known ? e.To.Z.Value >= e.From.Z.Value : !e.To.Z.Value.IsNegative();
}

// Whether the line moves in the motion mode in force, so that the output
// must be in that mode too (a return home takes its axis words for itself).
inline bool MovesInMode(const LineEffect& e) {
  return e.AxisWords &&
         (e.What == Effect::Move || e.What == Effect::Cycle || e.What == Effect::MachineMove);
}

// R and Z of a cycle line that lacks them: a controller takes them from
// the line before only while the cycle stays the same.
inline std::string CycleWords(const LineEffect& e, bool points) {
  std::string words;
  auto add = [&](char letter, const Decimal& v) {
    words += letter;
    v.AppendText(words);
    if (points && v.Scale() == 0) words += '.';
    words += ' ';
  };
  if (!e.HasOwnR) add('R', e.CycleR);
  if (!e.ZWord) add('Z', e.CycleBottom);
  return words;
}


}  // namespace kw::general
