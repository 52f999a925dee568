// The units a program names: its G21 (millimetres) and G20 (inches) words.
// A program that names neither runs in millimetres, as a control starts,
// and is said to name no unit.
#pragma once

#include <string>

#include "gcode/Block.h"

namespace kw {

struct NamedUnits {
  bool Mm = false, Inch = false;

  void Note(const TBlock& block) {
    for (const TWord& w : block.Words) {
      if (w.Letter != 'G' || w.Value.Scale() != 0) continue;
      if (w.Value.Units() == 21) Mm = true;
      if (w.Value.Units() == 20) Inch = true;
    }
  }

  // As the command line and the page give it.
  std::string Text() const {
    if (Mm && Inch) return "mm and inch";
    if (Inch) return "inch";
    return Mm ? "mm" : "mm (the program names no unit)";
  }
};

}  // namespace kw
