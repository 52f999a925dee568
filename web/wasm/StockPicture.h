// The page's picture of the material: the height map of the material top
// after a program and after its conversion, on one grid of at most
// kMaxCells × kMaxCells cells over both programs' extents, drawn with the
// cutter the user gives, the one the program's comments name, or else a
// point (its path drawn as a line kLineCells cells wide).
//
// Each cell holds the stock map's bound of the material top in it (Z 0
// where nothing is cut): a picture at the grid's resolution, the same
// model for both programs, so that where the two differ the moves differ.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

struct StockPicture {
  static constexpr int kMaxCells = 512;
  static constexpr int kLineCells = 5;

  // Empty when the picture was made; else why not (a cutter's text that
  // does not read, a program whose moves do not read).
  std::string Error;
  int Width = 0, Height = 0;  // cells along X and Y
  double Cell = 0;            // the cells' side, in the program's units
  double X0 = 0, Y0 = 0;      // the grid's lower left corner
  bool Inch = false;
  // Row after row from the lowest Y, each from the lowest X.
  std::vector<float> Source, Output;
  // The cutter drawn with, as a --cutter text ("flat:6"), and where it
  // comes from: "given", "program" (the comment on Line) or "point".
  std::string Cutter, From;
  std::size_t Line = 0;
  double LineWidth = 0;  // the point's line, in the program's units
  bool Widened = false;  // the cutter is narrower than the line: drawn as the point's line
};

// `cutter`: "flat:D", "ball:D", "v:D:ANGLE", or empty or "program" for the
// one the source's comments name.
StockPicture StockPictureOf(std::string_view source, std::string_view output,
                            std::string_view cutter);

}  // namespace kw
