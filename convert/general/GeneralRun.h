// The conversion by general G-code rules, for programs the plain
// line rules cannot follow soundly: glued words, modal moves, line numbers,
// inches, incremental moves, ramps, helices, drilling cycles.
//
// A cut is the run of lines from the move that takes the tool below Z 0 to
// the move that brings it back to Z 0 or above.  Its passes run from the
// top of the material it meets (Z 0, or what earlier cuts left) down to
// its deepest point, each following the cut's own path with every depth
// held at the pass level or above: only Z words change, so no point is
// cut deeper than the source cuts it, and the last pass is the source's
// own lines.  A pass leaves out, or bridges over, the lines where the tool
// has already been at their heights (CutPlan.h).  Between passes the tool
// rises to the height at which the program last travelled, goes back to
// exactly where the cut began (or its first needed line) and comes down
// there, and the motion mode, feed and modes the cut began with are set
// again.  A drilling cycle deeper than Max step pecks at most Max step at
// a time.
//
// What cannot be done exactly ends the run with ERefused, naming the line.
//
// The rule set, one concept to a file.  The run reads: GeneralRun.cc reads
// the program line by line and copies what lies outside cuts; Cut.cc
// collects a cut (Cut.h, the cut as recorded) and checks its lines;
// PlaneArcs.cc checks its arcs in the XZ and YZ planes; MachineState.cc
// the machine settings a cut may change; Cleared.cc what earlier cuts
// cleared; Drilling.cc the drilling cycles.  Then, once a cut is whole,
// Passes.cc plans its passes (CutPlan.h: the levels, the lines each pass
// needs, the arcs' choice) and writes them (PassWriter.h: the passes, the
// moves between them, the output's mode and number style), with the
// arcs' straight moves from PlaneArcPoints.h and the modes set back
// between passes from SetBack.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/OutputBuffer.h"
#include "convert/PassLevels.h"
#include "convert/RunReport.h"
#include "convert/StepLimit.h"
#include "convert/general/Cut.h"
#include "convert/general/NumberStyle.h"
#include "convert/general/PassWriter.h"
#include "convert/general/PlaneArcPoints.h"
#include "gcode/ArcGeometry.h"
#include "gcode/Block.h"
#include "number/Decimal.h"
#include "stock/Cutter.h"
#include "stock/RetraceMemory.h"
#include "stock/StockMap.h"
#include "stock/ToolComments.h"
#include "gcode/Interpreter.h"

namespace kw {

class GeneralRun {
 public:
  // With a cutter (`--cutter`), what it cleared is known beyond the
  // paths retraced: see Cleared.cc.
  GeneralRun(std::string_view text, double maxStep, OutputBuffer& out,
             const CutterOption& cutter = {});

  // Converts every line; throws what stops the run.
  void Run();
  const RunReport& Report() const { return report_; }

 private:
  using CutLine = general::CutLine;
  using Cut = general::Cut;
  using PlaneArc = general::PlaneArc;

  void Line(std::string_view line);
  // A line after the closing "%".
  void AfterClose(std::string_view line);
  // At the end of the text or the closing "%": a cut still open ends at
  // its last move.
  void EndProgram();
  void CopyLine(std::string_view line, const LineEffect& effect);
  void StartCut(std::string_view line, const ModalState& before, const LineEffect& effect);
  // Adds one line to the cut; false when the line ends it without
  // belonging to it (the caller then treats it as an ordinary line).
  bool AddToCut(std::string_view line, const ModalState& before, const LineEffect& effect);
  // The index of the line's arc in the XZ or YZ plane, or -1.
  std::int32_t CheckCutLine(std::string_view line, const LineEffect& effect);
  // Fills a fresh line of the cut.
  void Record(CutLine& c, std::string_view line, const LineEffect& effect, std::int32_t arc) const;
  // Plans the cut's passes and writes them (Passes.cc).
  void WriteCut();
  // Refuses an arc in the XZ or YZ plane below Z 0 that the passes cannot
  // cut exactly; records one they can (its index, or -1 for other lines).
  std::int32_t CheckPlaneArc(std::string_view line, const LineEffect& effect);
  void NoteDepth(const Decimal& depth, bool inch);
  // What earlier cuts cleared (Cleared.cc): the retrace memory, in
  // millimetres, and with a known cutter the height map, in the program's
  // units.
  void NotePath(CutLine& line, const LineEffect& effect) const;
  // The highest bound of the material along the cut where it goes below
  // it, in the cut's units, on its grid and rounded up; the cut's own
  // deepest point where no move of it cuts anything.
  Decimal MaterialTop() const;
  // The bound of the material along one line of the cut, in its units, on
  // its grid and rounded up; nothing where it is not followed.
  std::optional<Decimal> LineTop(const CutLine& line) const;
  // Whether the move, a rapid, runs wholly at or above what earlier cuts
  // cleared along its path: it touches no material.
  bool ProvenClear(const LineEffect& effect);
  void RememberCut();
  // Forgets what was cut where a line changes the tool, its offset or the
  // coordinates; follows the tool in the spindle.
  void ForgetCleared(const LineEffect& effect);
  // The cutter of the tool in the spindle, in the program's units, where
  // one is known; notes it in the report at its first use.
  const Cutter* CurrentCutter();
  // The bound of the material anywhere under the tool along the line, in
  // millimetres; 0 where the map cannot tell.
  double MapTop(const CutLine& line) const;
  bool MapClear(const LineEffect& effect) const;
  // Refuses a rapid below Z 0 that nothing proves clear; where no cutter
  // was given and the program names one, says what --cutter would do.
  [[noreturn]] void RefuseRapid(std::string_view reason, std::string_view line) const;
  // Whether the settings a line can set inside a cut (speed, coolant,
  // path control, spindle mode, overrides, outputs) are alike in both.
  static bool SameSettings(const ModalState& a, const ModalState& b);
  // Whether the line's spindle command changes the spindle: M3 while it
  // turns clockwise does not.
  bool ChangesSpindle(const ModalState& before, const LineEffect& effect) const;
  // Refuses a line of the cut that sets a machine setting the program had
  // not set before the cut (no pass after the first could be set back), or
  // any after a slanted move of the cut.
  void CheckMachineSetting(std::string_view line) const;
  void WriteCycle(std::string_view line, const LineEffect& effect);
  // An arc's circle, where its ends are known; refuses one whose end is
  // off the circle.
  std::optional<ArcGeometry> CheckArc(std::string_view line, const LineEffect& effect);
  // Returns whether the arc dips below Z 0 (a cut of one pass).
  bool CheckArcAbove(std::string_view line, const LineEffect& effect);
  // Follows the height the program travels at; `cutsBelowZero`: the move
  // goes below Z 0 between its ends (an arc that dips).
  void TrackTravel(const LineEffect& effect, bool cutsBelowZero = false);
  std::uint32_t InsertAt() const;
  [[noreturn]] void Refuse(std::string_view reason, std::string_view line) const;
  [[noreturn]] void Refuse(std::string_view reason, std::string_view line,
                           std::size_t lineNumber) const;
  int GridScale() const { return interpreter_.State().Inch ? 5 : 3; }

  std::string_view text_;
  double maxStep_;
  OutputBuffer& out_;
  // The output: the lines copied and edited, the passes, the output's
  // motion mode and number style.
  general::PassWriter writer_;
  Interpreter interpreter_;
  TBlock block_;
  std::size_t lineNumber_ = 0;

  // The height the program last travelled at: the lower end of its last
  // move in X or Y at or above Z 0 all the way, raised by every height
  // reached since; never below Z 0.
  Axis travel_;
  // The last height known so, in millimetres (exact from either unit),
  // kept where a move from or to a height not known (after a tool change)
  // leaves travel_ unknown; forgotten with a change of coordinates or
  // offsets.
  Axis knownTravelMm_;
  void NoteKnownTravel();
  // travel_, or where it is not known the last height known so, in the
  // program's units now.
  Axis TravelHeight() const;
  bool inCut_ = false;
  bool ended_ = false;  // past M2 or M30
  // Left in the stock where a cut ended early (a spindle stop, a tool
  // change), until a move takes the tool out.
  bool stranded_ = false;
  Cut cut_;
  RunReport report_;
  Decimal deepestMm_;
  RetraceMemory retrace_;
  CutterOption cutterOption_;
  ProgramFrame frame_;                 // with a cutter option
  std::vector<StatedTool> named_;      // --cutter program: the tools the comments name
  int selected_ = -1, tool_ = -1;      // the T word last read; the tool an M6 loaded
  bool toolChanged_ = false;           // some M6 has been read
  std::optional<Cutter> cutter_;       // CurrentCutter, once looked up
  bool cutterLooked_ = false;
  std::unique_ptr<StockMap> map_;      // made at the first cut with a cutter
};

}  // namespace kw
