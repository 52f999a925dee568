#include "convert/line/LineRun.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "convert/PassCount.h"
#include "convert/StepLimit.h"
#include "convert/line/LineRulesFit.h"
#include "files/RunErrors.h"
#include "convert/line/CoordText.h"
#include "number/Errors.h"
#include "number/Extended.h"

namespace kw {
namespace {

// The depth of pass j of `count` steps of `step`, as the run computes it.
double PassZ(double step, std::int64_t j) { return (-Extended(step) * Extended(j)).ToDouble(); }

// Whether each pass, as written (in thousandths), is at most `largest`
// thousandths deeper than the one before.
bool WrittenStepsFit(double step, std::int64_t count, std::int64_t largest) {
  std::int64_t before = 0;
  for (std::int64_t j = 1; j <= count; ++j) {
    const std::int64_t level = WrittenThousandths(PassZ(step, j));
    if (before - level > largest) return false;
    before = level;
  }
  return true;
}

}  // namespace

Passes LineRun::WrittenPasses(double depth, Passes passes, std::string_view plungeLine) const {
  // The machine cuts the depths as written, rounded to thousandths: the
  // largest step that keeps Max step is a whole number of them.
  const Decimal largestStep = StepLimit(MaxStep, false).Largest(3);
  if (largestStep.Scale() > 3) {
    std::size_t number = 1;
    for (const char* p = text_.data(); p < plungeLine.data(); ++p)
      if (*p == '\n' || (*p == '\r' && !(p + 1 < plungeLine.data() && p[1] == '\n'))) ++number;
    throw ENotLineRules(number, "a Max step below the thousandths the line rules write", plungeLine);
  }
  std::int64_t largest = largestStep.Units();
  for (int s = largestStep.Scale(); s < 3; ++s) largest *= 10;
  if (WrittenStepsFit(passes.Depth, passes.Count, largest)) return passes;
  // The written steps add up to the written depth: fewer steps than that
  // over the largest cannot reach it.
  const std::int64_t written = -WrittenThousandths(-depth);
  std::int64_t count = std::max(passes.Count + 1, (written + largest - 1) / largest);
  for (;; ++count) {
    if (count > INT32_MAX) throw ETooManyPasses();
    const double step = (Extended(depth) / Extended(count)).ToDouble();
    if (WrittenStepsFit(step, count, largest)) return {count, step};
  }
}

bool LineRun::ReadMoveCmd(std::string_view& line) {
  const std::size_t at = lines_.Position();
  if (at >= text_.size()) return false;
  // The commonest line is split off and read in one pass; any other the
  // cursor splits and the parser reads.
  std::size_t length;
  unsigned words;
  if (ReadPlainMove(std::string_view(text_.data() + at, text_.size() - at), length, CurrentCmd,
                    words)) {
    line = std::string_view(text_.data() + at, length);
    std::size_t next = at + length;
    if (next < text_.size()) {
      const bool cr = text_[next] == '\r';
      ++next;
      if (cr && next < text_.size() && text_[next] == '\n') ++next;
    }
    lines_.Rewind(next);
    tReadAt = next;
  } else {
    lines_.Next(line);
    words = LineRulesFit::kNotPlain;
    CurrentCmd.Command.clear();
    CurrentCmd.HasX = CurrentCmd.HasY = CurrentCmd.HasZ = false;
    CurrentCmd.X = CurrentCmd.Y = CurrentCmd.Z = 0;
  }
  // The line that ends a block is read twice; the check sees it once,
  // also when the line rules cannot read it (a value beyond a double),
  // for then they may not be the rules for this program at all.
  const bool check = fit_ && (!checkedUpTo_ || line.data() >= checkedUpTo_);
  if (check) checkedUpTo_ = line.data() + line.size() + 1;
  if (words == LineRulesFit::kNotPlain) {
    try {
      ParseMoveCmd(line, CurrentCmd, true);
    } catch (...) {
      if (check) fit_->Line(line, CurrentCmd, words);
      throw;
    }
  }
  if (check) fit_->Line(line, CurrentCmd, words);
  if (CurrentCmd.HasX) CurX = CurrentCmd.X;
  if (CurrentCmd.HasY) CurY = CurrentCmd.Y;
  return true;
}

void LineRun::Run() {
  std::string_view line;
  while (ReadMoveCmd(line)) {
    if (!CurrentCmd.HasZ) {
      CopyLine(line);
      if (CurrentCmd.HasX || CurrentCmd.HasY) TravelZ = LastZ;
    } else if (!CurrentCmd.Z.Negative()) {  // minus zero is no plunge
      CopyLine(line);
      LastZ = CurrentCmd.Z;
    } else {
      FlushCopy();
      ExpandPlunge(line);
    }
  }
  FlushCopy();
  if (fit_) fit_->Finish();
}

void LineRun::ExpandPlunge(std::string_view plungeLine) {
  const double depth = -CurrentCmd.Z.Value();
  Passes passes = PassesFor(depth, MaxStep);
  const Coord startX = CurX, startY = CurY;

  // The block: the lines after the plunge up to the next line with a Z
  // value, which is then left for the main loop to read again.
  BlockLines.clear();
  std::string_view line;
  for (;;) {
    const std::size_t lineStart = lines_.Position();
    if (!ReadMoveCmd(line)) break;
    if (CurrentCmd.HasZ) {
      lines_.Rewind(lineStart);
      break;
    }
    BlockLines.append(line);
    BlockLines.append("\r\n");
  }

  const ZWordSplit plunge = SplitAtZWord(plungeLine);
  // A deep cut with a tiny step can ask for more passes than memory holds:
  // find out now rather than after filling it.
  // (The passes as written take a few more at most, and checking them
  // takes as long as writing them.)
  const std::size_t perPass = plunge.Head.size() + plunge.Tail.size() + 3 + BlockLines.size();
  const auto expectGrowth = [&] {
    const auto passCount = static_cast<std::size_t>(passes.Count) + 1;
    if (perPass > SIZE_MAX / passCount) throw std::bad_alloc();
    out_.ExpectGrowth(perPass * passCount);
  };
  expectGrowth();
  if (const Passes written = WrittenPasses(depth, passes, plungeLine); written.Count != passes.Count) {
    passes = written;
    expectGrowth();
  }
  ++report_.Cuts;
  report_.Passes += passes.Count + 1;
  report_.Rewritten = true;
  try {
    if (const Decimal d = ShortestDecimal(depth); d > report_.Deepest) report_.Deepest = d;
  } catch (const EDecimalRange&) {
    // a depth of more than 18 decimals: left out of the summary
  }
  const bool moved = startX != CurX || startY != CurY;
  // Each number the passes write, told to the fit where it is whole.
  auto number = [this](double v) {
    std::string text = FormatCoord(v);
    if (fit_ && text != "0" && text.find_first_of(".E") == std::string::npos)
      fit_->WritesWholeWithoutPoint();
    return text;
  };
  std::string lift, back;
  if (moved) {
    lift = "G00 Z" + number(TravelZ.Value());
    back = "G00";
    if (startX != CurX) back += " X" + number(startX);
    if (startY != CurY) back += " Y" + number(startY);
  }
  const Extended step(passes.Depth);
  for (std::int64_t j = 0; j <= passes.Count; ++j) {
    const Extended J(j);
    out_.Append(plunge.Head);
    out_.Append(number(PassZ(passes.Depth, j)));
    out_.AppendLine(plunge.Tail);
    out_.Append(BlockLines);
    if (j != passes.Count && moved) {
      out_.AppendLine(lift);
      out_.AppendLine(back);
      out_.Append("G00 Z");
      out_.AppendLine(number((Extended(LastZ.Value()) - J * step).ToDouble()));
    }
  }
}

}  // namespace kw
