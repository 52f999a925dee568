// The depths of the passes of one cut: 0 for the first, the cut's own
// deepest point for the last, and between them equal steps rounded toward
// the surface onto a decimal grid, so that every level is a short exact
// number and no step, the rounding included, is more than Max step.
#pragma once

#include <cstdint>

#include "convert/StepLimit.h"
#include "number/Decimal.h"

namespace kw {

class PassLevels {
 public:
  // `depth` > 0 in program units, `count` >= 1 steps as the pass count
  // gives them, levels on a grid of 10^-scale.  Where the rounding would
  // make a step larger than Max step, a finer grid is taken, and failing
  // that one step more.
  static PassLevels Plan(Decimal depth, std::int64_t count, int scale, const StepLimit& limit);

  std::int64_t Count() const { return count_; }
  // The depth of pass j, 0 <= j <= Count(): 0, then down to -depth.
  Decimal Level(std::int64_t j) const;

 private:
  PassLevels(Decimal depth, std::int64_t count, int scale);
  bool Fits(const StepLimit& limit) const;
  std::int64_t GridUnits(std::int64_t j) const;  // floor(j × depth / count) on the grid

  Decimal depth_;
  std::int64_t count_;
  int scale_;
  int fineScale_;       // depth_ as a whole number at this scale ...
  __extension__ __int128 quotient_;   // ... divided by count_
  std::int64_t remainder_;
  bool valid_ = true;   // the grid holds depth_ in 64 bits
};

}  // namespace kw
