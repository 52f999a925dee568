#include "convert/StepLimit.h"

#include "number/Extended.h"

namespace kw {

StepLimit::StepLimit(double maxStepMm, bool inch)
    : mm_(ShortestDecimal(maxStepMm)),
      inch_(inch),
      units_(inch ? (Extended(maxStepMm) / Extended(25.4)).ToDouble() : maxStepMm) {}

bool StepLimit::Fits(Decimal step) const {
  return inch_ ? step.Times(254, 1) <= mm_ : step <= mm_;
}

Decimal StepLimit::Largest(int scale) const {
  if (!inch_ && mm_.Scale() <= scale) return mm_;
  for (int s = scale; s <= 12; ++s) {
    // floor(limit × 10^s) units of 10^-s, found by halving (the limit is
    // below 10 mm, so 10^(s+2) units bound it).
    std::int64_t lo = 0, hi = 1;
    for (int i = 0; i < s + 2 && hi < INT64_MAX / 10; ++i) hi *= 10;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo + 1) / 2;
      if (Fits(Decimal::FromUnits(mid, s))) lo = mid; else hi = mid - 1;
    }
    if (lo > 0) return Decimal::FromUnits(lo, s);
  }
  return mm_;
}

}  // namespace kw
