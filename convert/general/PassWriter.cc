#include "convert/general/PassWriter.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "convert/general/MoveWords.h"
#include "convert/general/SetBack.h"

namespace kw::general {

std::string PassWriter::Number(const Decimal& v) const { return NumberText(v, Points()); }

void PassWriter::AppendNumber(const Decimal& v, std::string& out) const {
  kw::AppendNumber(v, Points(), out);
}

void PassWriter::ExpectPasses(const Cut& cut, std::int64_t count) {
  // Find out now whether the passes fit in memory, not after filling it.
  std::size_t perPass = 160;  // the moves between passes
  for (std::size_t i = 0; i < cut.Moves; ++i) perPass += cut.Lines[i].Text.size() + 32;
  const auto passCount = static_cast<std::size_t>(count) + 1;
  if (perPass > SIZE_MAX / passCount) throw std::bad_alloc();
  out_.ExpectGrowth(perPass * passCount);
}

std::int64_t PassWriter::WriteCut(const Cut& cut, const CutPlan& plan) {
  cut_ = &cut;
  plan_ = &plan;
  leftOut_ = 0;
  cutText_.clear();
  cutOffsets_.clear();
  returnText_.clear();
  for (std::size_t i = 0; i < cut_->Moves; ++i) {
    cutOffsets_.push_back(cutText_.size());
    cutText_ += cut_->Lines[i].Text;
    cutText_ += "\r\n";
  }
  cutOffsets_.push_back(cutText_.size());
  passLast_.reset();
  const std::int64_t count = plan.Count;
  for (std::int64_t j = 1; j <= count; ++j) {
    pass_ = j;
    const Decimal previous = j == 1 ? cut_->Top : plan.Level(cut, j - 1);
    const Stretches& need = plan.Needs[j - 1];
    if (j > 1) WriteReturn(previous, need);
    const Decimal at = j == count ? Decimal() : plan.Level(cut, j);
    WritePass(j == count ? nullptr : &at, previous, need);
  }
  for (std::size_t i = cut_->Moves; i < cut_->Lines.size(); ++i)
    if (!WriteCutLine(cut_->Lines[i], nullptr)) out_.AppendLine(cut_->Lines[i].Text);
  cut_ = nullptr;
  plan_ = nullptr;
  return leftOut_;
}

void PassWriter::WritePass(const Decimal* level, const Decimal& previous,
                           const Stretches& need) {
  const std::size_t first = need.front().First, last = need.back().Last;
  leftOut_ += static_cast<std::int64_t>(first + (cut_->Moves - 1 - last));
  for (std::size_t k = 1; k < need.size(); ++k)
    leftOut_ += static_cast<std::int64_t>(need[k].First - need[k - 1].Last - 1);
  // The first pass comes to its first needed line from where the cut
  // starts; later ones by the way back (BuildReturn).
  // (Only the first pass is below the top itself.)
  if (first > 0 && previous == cut_->Top) {
    std::string bridge;
    Decimal z = cut_->Start.Z.Value;
    BridgeAcross(first, z, cut_->Start, bridge);
    BridgeDown(first, z, bridge);
    out_.Append(bridge);
  } else if (first == 0 && previous == cut_->Top && level && plan_->FirstPlunge) {
    // Down onto what earlier cuts cleared where the cut plunges.
    std::string rapid = "G00 Z";
    AppendNumber(*plan_->FirstPlunge, rapid);
    out_.AppendLine(rapid);
    outMode_ = Motion::Rapid;
  }
  for (std::size_t k = 0; k < need.size(); ++k) {
    const Stretch& stretch = need[k];
    if (k > 0) BridgeGap(need[k - 1].Last, stretch.First, level);
    // The unchanged lines from `run` on are not written yet.
    std::size_t run = cutOffsets_[stretch.First];
    for (std::size_t i = stretch.First; i <= stretch.Last; ++i) {
      const std::size_t at = cutOffsets_[i];
      // Peek whether the line needs a change, writing the run before it first.
      const CutLine& line = cut_->Lines[i];
      if (NeedsPrefix(line) || (level && BelowLevel(line, *level))) {
        out_.Append(std::string_view(cutText_).substr(run, at - run));
        if (!WriteCutLine(line, level)) out_.AppendLine(line.Text);
        run = cutOffsets_[i + 1];
      } else if (line.ExplicitMotion) {
        outMode_ = line.Mode;
        outCycle_ = line.CycleCode;
      }
    }
    out_.Append(std::string_view(cutText_).substr(run, cutOffsets_[stretch.Last + 1] - run));
  }
  if (last + 1 < cut_->Moves) {
    passLast_ = last;
  } else {
    passLast_.reset();
  }
}

void PassWriter::BridgeGap(std::size_t before, std::size_t next, const Decimal* level) {
  // From where the last line needed left the tool, at its height in this
  // pass.
  const CutLine& end = cut_->Lines[before];
  const CutLine& to = cut_->Lines[next];
  const Point from{end.ToX, end.ToY, end.ToZ};
  Decimal z = level ? std::max(end.ToZ.Value, *level) : end.ToZ.Value;
  // Back where it was at the same height and feed (the repeated turns of a
  // helix held at the level): nothing to write.
  if (SameXY(from, Point{to.FromX, to.FromY, to.FromZ}) &&
      z == (level ? std::max(to.FromZ.Value, *level) : to.FromZ.Value) &&
      end.FeedAfter.Number == cut_->Lines[next - 1].FeedAfter.Number)
    return;
  std::string bridge;
  BridgeAcross(next, z, from, bridge);
  BridgeDown(next, z, bridge, level);
  out_.Append(bridge);
}

void PassWriter::BridgeAcross(std::size_t first, Decimal& z, const Point& from,
                              std::string& text) const {
  const CutLine& line = cut_->Lines[first];
  if (from.X.Value == line.FromX.Value && from.Y.Value == line.FromY.Value) return;
  if (z < cut_->Travel) {
    text += "G00 Z";
    AppendNumber(cut_->Travel, text);
    text += "\r\n";
    z = cut_->Travel;
  }
  text += "G00 X";
  AppendNumber(line.FromX.Value, text);
  text += " Y";
  AppendNumber(line.FromY.Value, text);
  text += "\r\n";
}

void PassWriter::BridgeDown(std::size_t first, const Decimal& z, std::string& text,
                            const Decimal* level) {
  const CutLine& line = cut_->Lines[first];
  // Straight down onto where the tool has been at that height: nothing
  // there but what it cleared.  A rapid to a little above it, then at the
  // feed.
  const Decimal target = level ? std::max(line.FromZ.Value, *level) : line.FromZ.Value;
  const Decimal clearance = Clearance(*cut_);
  if (target + clearance < z) {
    text += "G00 Z";
    AppendNumber(target + clearance, text);
    text += "\r\n";
  }
  text += "G01 Z";
  AppendNumber(target, text);
  text += " F";
  AppendNumber(cut_->Lines[first - 1].FeedAfter.Number, text);
  text += "\r\n";
  outMode_ = Motion::Linear;
}

bool PassWriter::NeedsPrefix(const CutLine& line) const {
  return NeedsMotionWord(line.Moves, line.ExplicitMotion, line.Mode, line.CycleCode);
}

bool PassWriter::WriteCutLine(const CutLine& line, const Decimal* level) {
  if (line.Arc >= 0 && level && BelowLevel(line, *level)) {
    outMode_ = WritePlaneArc(line.Arc, *level);
    return true;
  }
  Edit edits[2];
  int n = 0;
  const std::string prefix =
      NeedsPrefix(line) ? ModeWord(line.Mode, line.CycleCode) + " " : std::string();
  if (!prefix.empty()) edits[n++] = {line.InsertAt, line.InsertAt, prefix};
  if (level && BelowLevel(line, *level)) {
    // Hold the depth at the pass level: only a Z below it changes.
    if (!line.Incremental) {
      if (line.ToZ.Value < *level) edits[n++] = {line.ZAt, line.ZEnd, Number(*level)};
    } else {
      const Decimal to = std::max(line.ToZ.Value, *level);
      const Decimal from = std::max(line.FromZ.Value, *level);
      const Decimal step = to - from;
      if (step != line.ToZ.Value - line.FromZ.Value) edits[n++] = {line.ZAt, line.ZEnd, Number(step)};
    }
  }
  if (line.ExplicitMotion || !prefix.empty()) {
    outMode_ = line.Mode;
    outCycle_ = line.CycleCode;
  }
  if (n == 0) return false;
  WriteEdited(line.Text, edits, n);
  return true;
}

void PassWriter::WriteReturn(const Decimal& previousLevel, const Stretches& nextPass) {
  const Stretch& next = nextPass.front();
  // Out of a cut that ends at or above Z 0 in absolute distance mode the
  // way back is the same after every pass that runs the whole cut and
  // starts it where the cut starts.
  const bool same = !cut_->EndState.Incremental && !cut_->End.Z.Value.IsNegative() && !passLast_ &&
                    next.First == 0 && !plan_->SlowPlunge;
  if (!same || returnText_.empty()) BuildReturn(previousLevel, next);
  out_.Append(returnText_);
  if (returnMoves_) outMode_ = Motion::Rapid;
  if (next.First > 0) outMode_ = Motion::Linear;
  if (!same) returnText_.clear();
}

void PassWriter::BuildReturn(const Decimal& previousLevel, const Stretch& next) {
  const ModalState& end = cut_->EndState;
  const bool incremental = end.Incremental;
  // Where the pass ended: the cut's end, or the end of the last line it
  // needed (in absolute distance mode only).
  Point stop = cut_->End;
  if (passLast_) {
    const CutLine& last = cut_->Lines[*passLast_];
    stop = Point{last.ToX, last.ToY, last.ToZ};
  }
  Decimal z = std::max(stop.Z.Value, previousLevel);
  std::string& text = returnText_;
  text.clear();
  returnMoves_ = false;
  auto moveZ = [&](Decimal target) {
    text += "G00 Z";
    AppendNumber(incremental ? target - z : target, text);
    text += "\r\n";
    z = target;
    returnMoves_ = true;
  };
  if (next.First > 0) {
    // Up out of the cut (straight up from where a tool stands touches
    // nothing) and on to the next pass's first needed line.
    BridgeAcross(next.First, z, stop, text);
    SetBackModes(text);
    BridgeDown(next.First, z, text);
    returnMoves_ = true;
    return;
  }
  if (!SameXY(cut_->Start, stop)) {
    if (z < cut_->Travel) moveZ(cut_->Travel);
    text += "G00";
    if (cut_->Start.X != stop.X) {
      text += " X";
      AppendNumber(incremental ? cut_->Start.X.Value - stop.X.Value : cut_->Start.X.Value, text);
    }
    if (cut_->Start.Y != stop.Y) {
      text += " Y";
      AppendNumber(incremental ? cut_->Start.Y.Value - stop.Y.Value : cut_->Start.Y.Value, text);
    }
    text += "\r\n";
    returnMoves_ = true;
  }
  if (!cut_->Start.Z.Known) {
    if (z < cut_->Travel) moveZ(cut_->Travel);  // and the cut's first line comes down from there
  } else if (const std::optional<Decimal> down = PlungeStart(*cut_, *plan_, previousLevel)) {
    // Down to a little above the level the pass before plunged to.
    if (z > *down) moveZ(*down);
  } else if (z != cut_->Start.Z.Value) {
    moveZ(cut_->Start.Z.Value);
  }

  SetBackModes(text);
}

Motion PassWriter::WritePlaneArc(std::int32_t index, const Decimal& level) {
  const PlaneArc& arc = cut_->Arcs[index];
  if (arc.Helix) return WritePlaneArcRaised(arc, level);
  // The lower half's moves as planned; else the pieces.
  if (const auto& passes = plan_->ArcPasses[index]) {
    WritePlaneArcMoves(arc, (*passes)[pass_ - 1]);
    return Motion::Linear;
  }
  WritePlaneArcMoves(arc, PiecePoints(arc, level, plan_->GridScale));
  return Motion::Linear;
}

void PassWriter::WritePlaneArcMoves(const PlaneArc& arc, const std::vector<ArcPoint>& points) {
  const char across = arc.Yz ? 'Y' : 'X';
  bool first = true;
  std::string text;
  for (const ArcPoint& p : points) {
    text.clear();
    if (first && arc.PlaneWord) text += arc.Yz ? "G19 " : "G18 ";
    text += "G01 ";
    text += across;
    AppendNumber(p.S, text);
    text += " Z";
    AppendNumber(p.Z, text);
    if (first && arc.Feed.Set) {
      text += " F";
      AppendNumber(arc.Feed.Number, text);
    }
    out_.AppendLine(text);
    first = false;
  }
}

Motion PassWriter::WritePlaneArcRaised(const PlaneArc& arc, const Decimal& level) {
  const RaisedHelix h = RaiseHelix(arc, level);
  std::string text;
  if (h.Onto) {
    text = "G01 Z";
    AppendNumber(*h.Onto, text);
    out_.AppendLine(text);
  }
  text.clear();
  if (arc.PlaneWord) text += arc.Yz ? "G19 " : "G18 ";
  text += arc.Ccw ? "G03" : "G02";
  bool wroteZ = false;
  auto z = [&] {
    text += " Z";
    AppendNumber(h.EndZ, text);
    wroteZ = true;
  };
  for (const TWord& w : arc.Words) {
    if (!wroteZ && (w.Letter == 'I' || w.Letter == 'J' || w.Letter == 'K' || w.Letter == 'R' ||
                    w.Letter == 'F'))
      z();
    text += ' ';
    text += w.Letter;
    // With absolute centres the centre's height is raised with the ends.
    AppendNumber(w.Letter == 'K' && arc.CentreAbsolute ? w.Value + h.Lift : w.Value, text);
  }
  if (!wroteZ) z();
  out_.AppendLine(text);
  if (!h.After) return arc.Ccw ? Motion::ArcCcw : Motion::ArcCw;
  text = "G01 Z";
  AppendNumber(*h.After, text);
  out_.AppendLine(text);
  return Motion::Linear;
}

void PassWriter::WriteEdited(std::string_view line, Edit* edits, int count) {
  std::sort(edits, edits + count, [](const Edit& a, const Edit& b) { return a.At < b.At; });
  std::uint32_t at = 0;
  for (int i = 0; i < count; ++i) {
    out_.Append(line.substr(at, edits[i].At - at));
    out_.Append(edits[i].Text);
    at = edits[i].End;
  }
  out_.AppendLine(line.substr(at));
}

void PassWriter::SetBackModes(std::string& text) const {
  text += SetBackWords(cut_->StartState, cut_->FirstState, cut_->EndState,
                       cut_->Lines.front().HasFeed, Points());
}

}  // namespace kw::general
