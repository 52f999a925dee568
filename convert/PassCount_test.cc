// The promise of both rule sets: each pass at most Max step deeper than the
// one before, as written (the machine cuts the numbers in the output), and
// the last pass at the source's own depth; over depths and steps on and off
// the thousandths the line rules write.
#include "convert/PassCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/ConvertFile.h"
#include "convert/StepLimit.h"
#include "gcode/Block.h"

namespace kw {
namespace {

// The Z of every pass of the one plunge ("G01 Z... F100" lines), as written.
std::vector<Decimal> PassLevels(const std::string& output) {
  std::vector<Decimal> levels;
  TBlock block;
  std::size_t at = 0;
  while (at < output.size()) {
    const std::size_t end = output.find("\r\n", at);
    const std::string line = output.substr(at, end - at);
    at = end + 2;
    if (!line.starts_with("G01 Z")) continue;
    ReadBlock(line, block);
    levels.push_back(block.Find('Z')->Value);
  }
  return levels;
}

std::string Judge(const std::string& depthText, double step, Rules rules, Rules& used) {
  const std::string source =
      "G00 Z1\nG00 X0 Y0\nG01 Z-" + depthText + " F100\nG01 X5\nG00 Z1\n";
  OutputBuffer out;
  const ConversionResult r = ConvertText(source, step, out, rules);
  if (r.Error) return ErrorText(r.Error);
  used = r.Report.Used;
  const std::vector<Decimal> levels = PassLevels(out.ToString());
  const StepLimit limit(step, false);
  Decimal before;
  for (const Decimal& level : levels) {
    if (!limit.Fits(before - level))
      return "a step of " + (before - level).Text() + " to Z" + level.Text();
    before = level;
  }
  TBlock block;
  ReadBlock("Z-" + depthText, block);
  if (levels.empty() || levels.back() != block.Find('Z')->Value)
    return "the last pass is not at the source's depth";
  if (levels.size() != static_cast<std::size_t>(r.Report.Passes)) return "passes miscounted";
  return "";
}

TEST(PassCount, EveryWrittenStepKeepsMaxStepAndTheLastIsTheSourcesDepth) {
  const double steps[] = {0.1255, 0.0015, 0.334, 0.37, 0.1, 0.3, 1.0 / 3, 0.0999, 0.5, 0.007};
  for (const double step : steps) {
    int byLineRules = 0;
    for (int units = 1; units <= 2600; units += 37) {
      // On the thousandths (the line rules take these) and off them.
      for (const std::string& depth :
           {Decimal::FromUnits(units, 3).Text(), Decimal::FromUnits(units * 10 + 9, 4).Text()}) {
        for (const Rules rules : {Rules::Auto, Rules::General}) {
          Rules used = Rules::Auto;
          ASSERT_EQ(Judge(depth, step, rules, used), "")
              << "Z-" << depth << " at " << step << (rules == Rules::General ? " general" : "");
          byLineRules += used == Rules::Line;
        }
      }
    }
    EXPECT_GT(byLineRules, 50) << step;
  }
  // The two faults the checks are there for: rounded to thousandths, steps
  // of 0.1255 came out as 0.126; the general rules' last step of 0.3349.
  Rules used;
  EXPECT_EQ(Judge("0.502", 0.1255, Rules::Auto, used), "");
  EXPECT_EQ(used, Rules::Line);
  EXPECT_EQ(Judge("1.0019", 0.334, Rules::General, used), "");
}

TEST(PassCount, BelowAThousandthTheLineRulesCannotKeepMaxStep) {
  OutputBuffer out;
  const ConversionResult r =
      ConvertText("G00 Z1\nG00 X0 Y0\nG01 Z-0.01 F100\nG01 X5\nG00 Z1\n", 0.0005, out, Rules::Line);
  EXPECT_EQ(ErrorText(r.Error),
            "Line 3: a Max step below the thousandths the line rules write: G01 Z-0.01 F100");
  Rules used = Rules::Line;
  EXPECT_EQ(Judge("0.01", 0.0005, Rules::Auto, used), "");
  EXPECT_EQ(used, Rules::General);
}

}  // namespace
}  // namespace kw
