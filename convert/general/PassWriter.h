// The writer of the general rules' output: the lines as the source has
// them, edited where a pass or a mode needs it, and the passes of a cut as
// its plan (CutPlan.h) gives them, with the moves between passes.
//
// It owns what the output itself is in: its motion mode, which the
// rewrites and the moves between passes can leave different from the
// source's, and its number style (whole numbers with a point or not, as
// the source writes them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/general/Cut.h"
#include "convert/general/CutPlan.h"
#include "convert/general/NumberStyle.h"
#include "convert/general/PlaneArcPoints.h"
#include "files/OutputBuffer.h"
#include "gcode/Interpreter.h"
#include "number/Decimal.h"

namespace kw::general {

// A replacement of [At, End) of a line by Text; At == End inserts.
struct Edit {
  std::uint32_t At = 0, End = 0;
  std::string Text;
};

class PassWriter {
 public:
  // `text`: the source, whose whole numbers say the number style.
  PassWriter(std::string_view text, OutputBuffer& out) : text_(text), out_(out) {}

  // The output's motion mode and drilling cycle.
  Motion Mode() const { return outMode_; }
  int Cycle() const { return outCycle_; }
  void SetMode(Motion mode, int cycle) {
    outMode_ = mode;
    outCycle_ = cycle;
  }
  // Whether a line that moves in `mode` without a motion word of its own
  // needs one in front: the output is in another mode there.
  bool NeedsMotionWord(bool moves, bool explicitMotion, Motion mode, int cycleCode) const {
    return moves && !explicitMotion &&
           (mode != outMode_ || (mode == Motion::Cycle && cycleCode != outCycle_));
  }
  // The line with the edits made (in any order), ended by CR LF.
  void WriteEdited(std::string_view line, Edit* edits, int count);

  // Whether the whole numbers the output writes need a point: found out at
  // the first whole number the output writes itself.
  bool Points() const {
    if (points_ < 0) points_ = WholeNumbersNeedPoint(text_) ? 1 : 0;
    return points_ != 0;
  }
  std::string Number(const Decimal& v) const;
  void AppendNumber(const Decimal& v, std::string& out) const;

  // Reserves the output of `passes` passes of the cut; throws
  // std::bad_alloc where they cannot fit in memory.
  void ExpectPasses(const Cut& cut, std::int64_t passes);
  // Writes every pass of the cut as planned, then the lines after its last
  // move; returns how many lines the passes left out.
  std::int64_t WriteCut(const Cut& cut, const CutPlan& plan);

 private:
  // A pass at `level` (the last, the source's own lines, where null)
  // below the pass at `previous`, of the lines `need` (NeededLines).
  void WritePass(const Decimal* level, const Decimal& previous, const Stretches& need);
  // From the end of line `before` to the start of line `next`, over the
  // air between them, in the pass at `level`.
  void BridgeGap(std::size_t before, std::size_t next, const Decimal* level);
  // From where the tool stands, at `z`, to the start of line `first`:
  // up to the travel height and across (BridgeAcross, which raises `z`),
  // then a rapid down to a clearance above where the line starts in the
  // pass at `level` (null: its own height) and on down at the feed
  // (BridgeDown).
  void BridgeAcross(std::size_t first, Decimal& z, const Point& from, std::string& text) const;
  void BridgeDown(std::size_t first, const Decimal& z, std::string& text,
                  const Decimal* level = nullptr);
  // Writes the line as the pass at `level` needs it and returns true, or
  // returns false when the pass takes it as it stands.
  bool WriteCutLine(const CutLine& line, const Decimal* level);
  // The two changes a pass can make to a line: its motion word in front,
  // where the output is in another mode, and its Z, where below the level.
  bool NeedsPrefix(const CutLine& line) const;
  bool BelowLevel(const CutLine& line, const Decimal& level) const {
    if (line.Arc >= 0) return cut_->Arcs[line.Arc].Lowest < level;
    return line.HasZ && (line.ToZ.Value < level || (line.Incremental && line.FromZ.Value < level));
  }
  // Returns the motion mode it leaves the output in.
  Motion WritePlaneArc(std::int32_t index, const Decimal& level);
  Motion WritePlaneArcRaised(const PlaneArc& arc, const Decimal& level);
  // The straight moves to `points`, at the arc's feed.
  void WritePlaneArcMoves(const PlaneArc& arc, const std::vector<ArcPoint>& points);
  // `next`: the lines the next pass needs.
  void WriteReturn(const Decimal& previousLevel, const Stretches& next);
  void BuildReturn(const Decimal& previousLevel, const Stretch& next);
  // Appends the words that set the modes the cut began with back, where
  // its lines changed them (SetBack.h).
  void SetBackModes(std::string& text) const;

  std::string_view text_;
  OutputBuffer& out_;
  Motion outMode_ = Motion::None;
  int outCycle_ = 0;
  mutable std::int8_t points_ = -1;

  // The cut being written, its plan and the pass being written.
  const Cut* cut_ = nullptr;
  const CutPlan* plan_ = nullptr;
  std::int64_t pass_ = 0;
  std::int64_t leftOut_ = 0;
  // The cut's lines, each ended by CR LF, and where each begins: passes
  // copy the lines they leave alone from here in runs.
  std::string cutText_;
  std::vector<std::size_t> cutOffsets_;
  // The moves between two passes, built once where every pass ends alike.
  std::string returnText_;
  bool returnMoves_ = false;
  // Where the pass just written ended, where it left out lines at its end.
  std::optional<std::size_t> passLast_;
};

}  // namespace kw::general
