#include "convert/PassLevels.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/PassCount.h"

namespace kw {
namespace {

// The levels of a cut, as "0 -0.4 ... -1.6".
std::string Levels(Decimal depth, double maxStepMm, bool inch) {
  const StepLimit limit(maxStepMm, inch);
  const PassLevels levels =
      PassLevels::Plan(depth, PassesFor(depth.ToDouble(), limit.Units()).Count, inch ? 5 : 3, limit);
  std::string s;
  for (std::int64_t j = 0; j <= levels.Count(); ++j) s += (j ? " " : "") + levels.Level(j).Text();
  return s;
}

Decimal D(std::int64_t units, int scale) { return Decimal::FromUnits(units, scale); }

TEST(PassLevels, EqualStepsRoundedTowardTheSurfaceNeverPastMaxStep) {
  const struct {
    Decimal depth;
    double step;
    bool inch;
    const char* levels;
  } cases[] = {
      {D(16, 1), 0.5, false, "0 -0.4 -0.8 -1.2 -1.6"},
      {D(9, 1), 0.3, false, "0 -0.225 -0.45 -0.675 -0.9"},  // four steps, as the line rules count
      {D(1, 0), 0.3, false, "0 -0.25 -0.5 -0.75 -1"},
      {D(14, 1), 0.5, false, "0 -0.466 -0.933 -1.4"},       // toward the surface
      {D(29167, 5), 0.1, false, "0 -0.097 -0.194 -0.29167"},  // the deepest as the source has it
      // Steps of exactly Max step with more decimals than thousandths: a
      // finer grid keeps every step within it.
      {D(4936, 4), 0.1234, false, "0 -0.1234 -0.2468 -0.3702 -0.4936"},
      // Inches: 0.5 mm is 0.0196850... in.
      {D(73, 3), 0.5, true, "0 -0.01825 -0.0365 -0.05475 -0.073"},
      {D(13, 2), 0.5, true, "0 -0.01857 -0.03714 -0.05571 -0.07428 -0.09285 -0.11142 -0.13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth.Text());
    EXPECT_EQ(Levels(c.depth, c.step, c.inch), c.levels);
  }
}

TEST(PassLevels, NoStepExceedsMaxStepOverManyDepths) {
  for (const double step : {0.1, 0.3, 0.37, 1.0 / 3, 0.127}) {
    const StepLimit limit(step, false);
    for (std::int64_t units = 1; units <= 3000; units += 7) {
      const Decimal depth = D(units, 3);
      const PassLevels levels =
          PassLevels::Plan(depth, PassesFor(depth.ToDouble(), step).Count, 3, limit);
      for (std::int64_t j = 1; j <= levels.Count(); ++j) {
        ASSERT_TRUE(limit.Fits(levels.Level(j - 1) - levels.Level(j)))
            << depth.Text() << " / " << step << " pass " << j;
        ASSERT_GE(levels.Level(j), -depth);
      }
      ASSERT_EQ(levels.Level(levels.Count()), -depth);
    }
  }
}

TEST(StepLimit, InchesAndPecks) {
  EXPECT_TRUE(StepLimit(0.5, true).Fits(D(19685, 6)));   // 0.499999 mm
  EXPECT_FALSE(StepLimit(0.5, true).Fits(D(19686, 6)));  // 0.5000244 mm
  EXPECT_EQ(StepLimit(0.5, true).Largest(5).Text(), "0.01968");
  EXPECT_EQ(StepLimit(0.5, false).Largest(3).Text(), "0.5");
  EXPECT_EQ(StepLimit(0.0001, true).Largest(5).Text(), "0.000003");  // below a grid step: finer
}

}  // namespace
}  // namespace kw
