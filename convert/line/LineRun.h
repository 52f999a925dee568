// The state of one conversion run and its walk over the source lines.
#pragma once

#include <string>
#include <string_view>

#include "files/OutputBuffer.h"
#include "convert/PassCount.h"
#include "convert/RunReport.h"
#include "files/SourceText.h"
#include "convert/line/MoveCmd.h"

namespace kw {

class LineRun {
 public:
  // With `fit`, every line read is also shown to it, once, in order, and
  // the run stops with its error where the rules do not fit the program.
  LineRun(std::string_view text, double maxStep, OutputBuffer& out,
                class LineRulesFit* fit = nullptr)
      : text_(text), lines_(text), MaxStep(maxStep), out_(out), fit_(fit) {}

  // Converts every line; throws what stops the run.
  void Run();
  const RunReport& Report() const { return report_; }

 private:
  // Reads the next line into `line` and parses it into a fresh
  // CurrentCmd, and follows its X and Y; false at the end of the text.
  bool ReadMoveCmd(std::string_view& line);
  // Copies a source line and its CR LF to the output: held back while the
  // lines so copied follow each other in the source, each ending in CR LF,
  // up to kMostHeldBack, then appended as one piece of the source, which
  // lives as long as the output is written.
  void CopyLine(std::string_view line) {
    const char* const at = line.data();
    const std::size_t n = line.size() + 2;
    const bool crlf = static_cast<std::size_t>(text_.data() + text_.size() - at) >= n &&
                      at[n - 2] == '\r' && at[n - 1] == '\n';
    if (crlf && at == copyFrom_ + copyLength_ && copyLength_ + n <= kMostHeldBack) {
      copyLength_ += n;
      return;
    }
    FlushCopy();
    if (crlf) {
      copyFrom_ = at;
      copyLength_ = n;
      return;
    }
    out_.AppendLine(line);
  }
  void FlushCopy() {
    out_.AppendBorrowed(std::string_view(copyFrom_, copyLength_));
    copyLength_ = 0;
  }
  // A megabyte: as dd copies, and often enough for the progress shown.
  static constexpr std::size_t kMostHeldBack = std::size_t{1} << 20;
  // The passes of a plunge of `depth`: those PassesFor counts, the fewest
  // equal steps of at most Max step, or more where a step as written, in
  // thousandths, would be deeper than Max step.  Throws ENotLineRules for
  // a Max step below a thousandth, ETooManyPasses from 2^31 steps.
  Passes WrittenPasses(double depth, Passes counted, std::string_view plungeLine) const;
  // Writes the plunge line and its block once per pass.
  void ExpandPlunge(std::string_view plungeLine);

  std::string_view text_;
  LineCursor lines_;
  TMoveCmd CurrentCmd;
  Coord CurX = 0;  // read from the source's text when a plunge needs it
  Coord CurY = 0;
  // Read from the source's text when a plunge needs them, as X and Y:
  Coord LastZ = 10;    // Z of the last main-loop line at or above zero
  Coord TravelZ = 10;  // LastZ as it was at the last main-loop XY move
  const double MaxStep;
  std::string BlockLines;  // the current block, each line ended by CR LF
  OutputBuffer& out_;
  LineRulesFit* fit_;
  const char* copyFrom_ = nullptr;  // the lines held back by CopyLine
  std::size_t copyLength_ = 0;
  const char* checkedUpTo_ = nullptr;  // the check has seen the lines before this
  RunReport report_;
};

}  // namespace kw
