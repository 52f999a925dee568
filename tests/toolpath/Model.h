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
//
// With a cutter the tool is a solid of revolution instead of a point: each
// tool position lowers every cell whose centre lies within the cutter's
// radius to the tip's height plus the tip surface's height there, and the
// five properties are judged under it:
//
//   1. no cell of the output's material ends lower than the source's, and
//      no move of the output ever takes a cell below what the source
//      leaves there (named at the line that does);
//   2. the two final maps agree;
//   3. no feed move removes more than Max step of material at any cell it
//      passes over: the material's top when the move starts minus the
//      lowest the cutter's surface comes there along the move;
//   4. no rapid move's cutter comes below the material's top at a cell,
//      unless a rapid of the source's does at that cell;
//   5. as for the point tool, at every cell the cutter cuts.
//
// Each straight move is swept whole: over a cell the lowest the surface
// comes along a straight move is found in closed form (the height over the
// cell is convex along the move where the cutter covers the cell), so the
// same line in the source and the output, or raised by a level, cuts the
// same cells to the same depth, whatever the cells' size.  A level arc in
// XY is swept whole too (the cutter comes lowest over a cell where the arc
// comes nearest it); other arcs as chords that stray at most 1e-4 mm from
// them.  The cells are a sixteenth of the diameter, in a map of only the
// cells cut: a program over 300 mm square and a 6 mm cutter is at most
// 640,000 cells, and each move costs the cells under its sweep.
//
// Heights are compared to within 1e-3 mm: ten times the most a chord strays
// from its arc (along a helix, or a pass that writes an arc as lines
// through points on it, that is a difference in height), and below any
// machine's resolution.  A cutter of this kind clears, around each tool
// position, at least what a point there clears: a conversion the point
// model passes passes with any cutter, but for a rapid into material that
// the source's rapids excuse elsewhere, and the slivers a point's cells
// are too coarse to see.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::test {

// The tool as the model sweeps it.  The tip surface's height above the tip
// at r from the axis, for r within the radius:
//   flat:D      0
//   ball:D      R - sqrt(R^2 - r^2), R = D/2
//   v:D:ANGLE   r / tan(ANGLE/2), ANGLE the included angle
struct ModelCutter {
  enum class Shape { Flat, Ball, V };
  Shape Kind = Shape::Flat;
  double DiameterMm = 0;
  double AngleDegrees = 0;  // V only

  double Radius() const { return DiameterMm / 2; }
  double HeightAt(double r) const;
  // The cells' size: a sixteenth of the diameter.
  double CellMm() const { return DiameterMm / 16; }
};

// "flat:3", "ball:6", "v:6:60" (millimetres, degrees); nothing for any
// other text.
std::optional<ModelCutter> ReadModelCutter(std::string_view text);

struct ModelOptions {
  double MaxStepMm = 0.1;
  // How far a step may pass Max step: both rule sets keep it exactly, as
  // written; this is the slack of the comparison in doubles.
  double StepSlackMm = 1e-9;
  double CellMm = 0.05;  // the height map's resolution
  // The most samples, and the most cell edges across each axis, a move
  // below Z 0 may need.  Sampled coarser than its cells a move could skip
  // some, and read as cutting less than it does: a longer one is not
  // judged, and the verdict says so (kTooLongToJudge).
  std::size_t MaxSamplesPerMove = 1 << 17;
  // None: a point tool, on cells of CellMm.  A cutter: cells of its own
  // size (CellMm is not used).
  std::optional<ModelCutter> Cutter;
};

inline constexpr std::string_view kTooLongToJudge = "a move below Z 0 too long to sample whole";

// Air: the feed moves' path below Z 0 (G1, G2, G3 and a cycle's feeds,
// along the tool's tip in three dimensions) and the part of it that removes
// no material, measured while the model sweeps a program.  A stretch
// removes material where the tool goes below the material's top there, as
// the moves before it left it, by more than the model's tolerance (1e-9 mm
// for the point tool, 1e-3 mm with a cutter); all the rest below Z 0 is air.
//
// The point tool: along the samples every half cell of the move, the depth
// below the top is taken as straight between neighbours, so a plunge
// through a cleared hole is air down to the floor it finds and cutting
// below it.  With a cutter: a stretch cuts while the cutter covers a cell
// the move lowers and its tip, raised by the least the surface stands above
// it over that cell there, is below the cell's top; it reads a little more
// as cutting than it is (up to the diameter where a move leaves the
// material), and less only by what the cells hide: half a cell where the
// cutter meets fresh material between cell centres, and, for a ball or a
// V, what its surface stands above the tip over the cells nearest the axis
// (0.15 mm for a 60-degree V of 2 mm).  An arc that is not level is
// measured along the chords it is swept as.  Either way a move that starts
// or ends where a move before it cut (a corner, a loop's close, a plunge's
// hole) reads up to about a cell there as air.
//
// The time is the air's at the programmed feed: per minute (G94), inverse
// time (G93) as the air's share of the move's time, per revolution (G95) at
// the speed S; none where the feed or speed is not set or not above 0.
struct AirMeasure {
  double BelowZeroMm = 0;  // the feed moves' path below Z 0
  double AirMm = 0;        // of it, the part that removes no material
  double AirMinutes = 0;   // that part's time at the programmed feed
  // The lines that carry air, in the program's order, each with its air in
  // mm (a cycle's or a block's moves together).
  std::vector<std::pair<std::size_t, double>> Lines;
};

struct ModelResult {
  std::string Problem;  // empty when all five hold; else what failed, where
  // As far as each program was swept: a program that fails is measured up
  // to the move that fails.
  AirMeasure Source, Output;
};

ModelResult RunToolpathModel(std::string_view source, std::string_view output,
                             const ModelOptions& options);

// Empty when all five hold; else what failed, where.
std::string CheckToolpath(std::string_view source, std::string_view output,
                          const ModelOptions& options);

}  // namespace kw::test
