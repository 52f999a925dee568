#include "fuzz/RunModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "convert/Refusal.h"
#include "convert/line/CoordText.h"
#include "number/Decimal.h"
#include "number/Extended.h"
#include "convert/line/MoveCmd.h"

namespace kw::fuzz {
namespace {

std::vector<std::string> SourceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') line += bytes[i++];
    lines.push_back(line);
    if (i < bytes.size()) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      ++i;
    }
  }
  return lines;
}

struct TooLarge {};

class Model {
 public:
  Model(std::vector<std::string> lines, double maxStep, std::size_t cap)
      : SourceLines(std::move(lines)), MaxStep(maxStep), cap_(cap) {}

  void Run() {
    const int count = static_cast<int>(SourceLines.size());
    LineIndex = 0;
    do {
      if (!ReadMoveCmd()) {
        Append(SourceLines[LineIndex]);
        if (CurrentCmd.HasX || CurrentCmd.HasY) TravelZ = LastZ;
      } else if (CurrentCmd.Z >= 0) {
        Append(SourceLines[LineIndex]);
        LastZ = CurrentCmd.Z;
      } else {
        Plunge();
      }
      ++LineIndex;
    } while (LineIndex < count);
  }

  std::string Output;

 private:
  bool ReadMoveCmd() {
    CurrentCmd = TMoveCmd{};
    ParseMoveCmd(SourceLines[LineIndex], CurrentCmd);
    if (CurrentCmd.HasX) CurX = CurrentCmd.X;
    if (CurrentCmd.HasY) CurY = CurrentCmd.Y;
    return CurrentCmd.HasZ;
  }

  void Append(const std::string& line) {
    Output += line;
    Output += "\r\n";
    if (Output.size() > cap_) throw TooLarge();
  }

  void Plunge() {
    const std::string PlungeLine = SourceLines[LineIndex];
    const int PlungeIndex = LineIndex;
    const double Z = CurrentCmd.Z;
    const double Depth = Z < 0 ? -Z : Z;
    const Extended q = Extended(Depth) / Extended(MaxStep);
    if (!(q < Extended::Pow2(63))) throw EInvalidOpLike();
    if (q > Extended(std::int64_t{INT32_MAX})) throw TooManyPassesLike();
    const std::int64_t whole = q.Trunc().ToInt64();
    std::int64_t PassCount = whole + (q == q.Trunc() ? 0 : 1);
    double PassDepth = (Extended(Depth) / Extended(PassCount)).ToDouble();
    // The block is read before the passes are checked as written: a line
    // that fails there fails first.
    const double StartX = CurX, StartY = CurY;

    std::vector<std::string> BlockLines;
    ++LineIndex;
    while (LineIndex < static_cast<int>(SourceLines.size()) && !ReadMoveCmd()) {
      BlockLines.push_back(SourceLines[LineIndex]);
      ++LineIndex;
    }
    --LineIndex;

    // The depths are cut as written, in thousandths: while a written step
    // is deeper than Max step (as typed), one step more.
    const Decimal typed = ShortestDecimal(MaxStep);
    std::int64_t Largest = typed.Units();  // whole thousandths of at most Max step
    for (int s = typed.Scale(); s < 3; ++s) Largest *= 10;
    for (int s = typed.Scale(); s > 3; --s) Largest /= 10;
    if (Largest == 0)
      throw ERefused(static_cast<std::size_t>(PlungeIndex) + 1,
                     "a Max step below the thousandths the line rules write", PlungeLine);
    // The written steps add up to the written depth: no count below it
    // over Largest can reach it.
    const std::int64_t WrittenDepth = -Written(-Depth);
    const auto StepsFit = [&] {
      std::int64_t before = 0;
      for (std::int64_t J = 1; J <= PassCount; ++J) {
        const std::int64_t level = Written((-Extended(PassDepth) * Extended(J)).ToDouble());
        if (before - level > Largest) return false;
        before = level;
      }
      return true;
    };
    // Every pass writes a line at least: an output past the cap is not
    // worth counting further (nor comparing).
    if (static_cast<std::uint64_t>(PassCount + 1) * 2 > cap_) throw TooLarge();
    if (!StepsFit()) {
      PassCount = std::max(PassCount + 1, (WrittenDepth + Largest - 1) / Largest);
      // A plunge of 100 mm or more is written in hundredths and may take
      // thousands of counts to fit, each checked pass by pass: no program the
      // line rules take holds one, so such an input is not compared.
      for (int tries = 0;; ++PassCount, ++tries) {
        if (PassCount > INT32_MAX) throw TooManyPassesLike();
        if (tries == 64) throw TooLarge();
        PassDepth = (Extended(Depth) / Extended(PassCount)).ToDouble();
        if (StepsFit()) break;
      }
    }

    for (std::int64_t J = 0; J <= PassCount; ++J) {
      Append(ReplaceZ(PlungeLine, (-Extended(PassDepth) * Extended(J)).ToDouble()));
      for (const std::string& line : BlockLines) Append(line);
      if (J != PassCount && (StartX != CurX || StartY != CurY)) {
        Append("G00 Z" + FormatCoord(TravelZ));
        std::string back = "G00";
        if (StartX != CurX) back += " X" + FormatCoord(StartX);
        if (StartY != CurY) back += " Y" + FormatCoord(StartY);
        Append(back);
        Append("G00 Z" +
               FormatCoord((Extended(LastZ) - Extended(J) * Extended(PassDepth)).ToDouble()));
      }
    }
  }

  // What FormatCoord writes for z, read back, in thousandths.
  static std::int64_t Written(double z) {
    return std::llround(std::strtod(FormatCoord(z).c_str(), nullptr) * 1000);
  }

  // The errors the real run reports for these two cases, by their texts.
  struct EInvalidOpLike : std::exception {
    const char* what() const noexcept override { return "Invalid floating point operation"; }
  };
  struct TooManyPassesLike : std::exception {
    const char* what() const noexcept override { return "Too many passes"; }
  };

  const std::vector<std::string> SourceLines;
  const double MaxStep;
  const std::size_t cap_;
  int LineIndex = 0;
  TMoveCmd CurrentCmd;
  double CurX = 0, CurY = 0, LastZ = 10, TravelZ = 10;
};

}  // namespace

// Text after the first NUL, other than blanks and NULs, is damage: the
// line the NUL stands on, counted as the lines are.
std::string Damage(std::string_view bytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return {};
  for (std::size_t i = nul; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) > 32) {
      std::string upTo(bytes.substr(0, nul));
      upTo += "x";  // something on the NUL's own line
      return "Line " + std::to_string(SourceLines(upTo).size()) +
             " holds a NUL byte: the file may be damaged";
    }
  }
  return {};
}

ModelResult ModelRun(std::string_view source, double maxStep, std::size_t cap) {
  ModelResult result;
  result.Error = Damage(source);
  if (!result.Error.empty()) return result;
  std::vector<std::string> lines = SourceLines(source);
  if (lines.empty()) {
    result.EmptyFile = true;
    return result;
  }
  Model model(std::move(lines), maxStep, cap);
  try {
    model.Run();
    result.Output = std::move(model.Output);
  } catch (const TooLarge&) {
    result.TooLarge = true;
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  return result;
}

}  // namespace kw::fuzz
