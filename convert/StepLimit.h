// Max step in a program's own units, held exactly: the user's millimetres
// as the decimal they typed, and for an inch program that figure over 25.4.
#pragma once

#include "number/Decimal.h"

namespace kw {

class StepLimit {
 public:
  StepLimit(double maxStepMm, bool inch);

  // The step as a double in program units, for counting passes.
  double Units() const { return units_; }
  bool Inch() const { return inch_; }
  // Whether a depth step (program units) is at most Max step, exactly.
  bool Fits(Decimal step) const;
  // The largest step of at most `scale` decimals (more where needed to be
  // above zero) that fits: the peck of a drilling cycle.
  Decimal Largest(int scale) const;

 private:
  Decimal mm_;  // what the user typed
  bool inch_;
  double units_;
};

}  // namespace kw
