// What a conversion did, for the user's one-line summary.
#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace kw
