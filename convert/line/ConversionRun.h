// The state of one conversion run and its walk over the source lines.
#pragma once

#include <string>
#include <string_view>

#include "files/OutputBuffer.h"
#include "convert/RunReport.h"
#include "files/SourceText.h"
#include "gcode/MoveCmd.h"

namespace kw {

class ConversionRun {
 public:
  // With `fit`, every line read is also shown to it, once, in order, and
  // the run stops with its error where the rules do not fit the program.
  ConversionRun(std::string_view text, double maxStep, OutputBuffer& out,
                class StrictFit* fit = nullptr)
      : lines_(text), MaxStep(maxStep), out_(out), fit_(fit) {}

  // Converts every line; throws what stops the run.
  void Run();
  const RunReport& Report() const { return report_; }

 private:
  // Parses `line` into a fresh CurrentCmd, follows its X and Y, and tells
  // whether it carries a Z value.
  bool ReadMoveCmd(std::string_view line);
  // Writes the plunge line and its block once per pass.
  void ExpandPlunge(std::string_view plungeLine);

  LineCursor lines_;
  TMoveCmd CurrentCmd;
  Coord CurX = 0;  // read from the source's text when a plunge needs it
  Coord CurY = 0;
  double LastZ = 10;    // Z of the last main-loop line at or above zero
  double TravelZ = 10;  // LastZ as it was at the last main-loop XY move
  const double MaxStep;
  std::string BlockLines;  // the current block, each line ended by CR LF
  OutputBuffer& out_;
  StrictFit* fit_;
  const char* checkedUpTo_ = nullptr;  // the check has seen the lines before this
  RunReport report_;
};

}  // namespace kw
