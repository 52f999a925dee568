#include "convert/PassCount.h"

#include "number/Errors.h"
#include "number/Extended.h"

namespace kw {

Passes PassesFor(double depth, double maxStep) {
  const Extended q = Extended(depth) / Extended(maxStep);
  if (!(q < Extended::Pow2(63))) throw EInvalidOp();
  if (q > Extended(std::int64_t{INT32_MAX})) throw ETooManyPasses();
  const Extended whole = q.Trunc();
  const std::int64_t count = whole.ToInt64() + (q == whole ? 0 : 1);
  return {count, (Extended(depth) / Extended(count)).ToDouble()};
}

}  // namespace kw
