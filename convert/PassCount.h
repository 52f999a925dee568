// How many equal depth steps of at most Max step a cut of a given depth
// takes, decided on the extended-precision quotient.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace kw {

// A plunge that would take 2^31 passes or more: no real program holds one,
// and the count would not fit the pass counter.
class ETooManyPasses : public std::runtime_error {
 public:
  ETooManyPasses() : std::runtime_error("Too many passes") {}
};

struct Passes {
  std::int64_t Count;  // depth steps; the passes are 0 .. Count, the first at Z 0
  double Depth;        // depth of one step
};

// The smallest number of equal steps of at most maxStep that reach depth:
// 0.9 / 0.3 is 3.0000000000000000108... in extended precision, so it takes
// 4 steps.  Throws EInvalidOp when the quotient is beyond 2^63 and
// ETooManyPasses from 2^31 steps up.
Passes PassesFor(double depth, double maxStep);

}  // namespace kw
