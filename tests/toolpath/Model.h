// A point-tool material model: a height map over X and Y, the stock's top
// at Z 0, cut down wherever the tool goes below it.  Running a source
// program and its conversion through it checks what a conversion promises:
//
//   1. no point is cut deeper than the source cuts it;
//   2. the last pass is the source's own path: the same material is left;
//   3. no feed move cuts more than Max step below the material that is
//      there when it starts (what the passes before it left);
//   4. no rapid move goes into material, unless the source itself does;
//   5. wherever a move takes material away, the spindle, its speed and the
//      coolant are as the source has them at some cut of that place.
//
// Both programs are read by the project's general G-code reader; moves
// from or to a position the program does not know (after a return home,
// say) touch no material.  Heights are compared in millimetres.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kw::test {

struct ModelOptions {
  double MaxStepMm = 0.1;
  // How far a step may pass Max step: both rule sets keep it exactly, as
  // written; this is the slack of the comparison in doubles.
  double StepSlackMm = 1e-9;
  double CellMm = 0.05;                 // the height map's resolution
  // The most samples, and the most cell edges across each axis, a move
  // below Z 0 may need.  Sampled coarser than its cells a move could skip
  // some, and read as cutting less than it does: a longer one is not
  // judged, and the verdict says so (kTooLongToJudge).
  std::size_t MaxSamplesPerMove = 1 << 17;
};

inline constexpr std::string_view kTooLongToJudge = "a move below Z 0 too long to sample whole";

// Empty when all five hold; else what failed, where.
std::string CheckToolpath(std::string_view source, std::string_view output,
                          const ModelOptions& options);

}  // namespace kw::test
