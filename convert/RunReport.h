// What a conversion did, for the user's one-line summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/NamedUnits.h"
#include "number/Decimal.h"

namespace kw {

// The two rule sets: the plain line rules, byte for byte, where they are
// sound for a program; the general G-code rules for every other one.
enum class Rules { Auto, Line, General };

struct RunReport {
  Rules Used = Rules::Auto;    // Line or General once a run has converted
  std::int64_t Cuts = 0;       // plunges, cuts and drilling cycles below Z 0
  std::int64_t Passes = 0;     // passes written for them (pecks for a cycle)
  // Some cut was written in more than one pass, or rewritten (a deep
  // drilling cycle pecks): false where every cut is already within Max
  // step, and the output is the source's own lines.
  bool Rewritten = false;
  Decimal Deepest;             // depth of the deepest point below Z 0 (positive)
  bool Inch = false;           // Deepest is in inches
  NamedUnits Units;            // the units the program names
  std::string WhyGeneral;      // in Auto, why the line rules did not fit
  // The general rules: lines the passes left out (where the pass before
  // had run them), and rapids below Z 0 accepted into cleared space.
  std::int64_t LinesLeftOut = 0;
  std::int64_t RapidsIntoCleared = 0;
  // The cutters used to know what was cleared, per tool, in order of
  // first use: none without --cutter.
  struct CutterUse {
    int Tool = -1;             // the T number; -1 for a tool with none
    std::string Shape;         // "flat", "ball", "v"
    double DiameterMm = 0, AngleDeg = 0;
    std::string From;          // "--cutter" or "--cutter program, line 6"
  };
  std::vector<CutterUse> Cutters;
  bool CutterGiven = false;    // a --cutter option was given
};

}  // namespace kw
