#include "stock/Cutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

TEST(Cutter, ReadsTheThreeShapesAndProgram) {
  struct Case {
    const char* text;
    const char* read;  // Text() of the cutter, or "program"
  };
  const Case cases[] = {
      {"flat:6", "flat:6"},         {"ball:3.175", "ball:3.175"}, {"v:6.35:60", "v:6.35:60"},
      {"FLAT:6", "flat:6"},         {"V:1:90", "v:1:90"},         {"flat:.5", "flat:0.5"},
      {"flat: 2 ", "flat:2"},       {"flat:1e1", "flat:10"},      {"program", "program"},
      {"Program", "program"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<CutterOption> option = ReadCutterOption(c.text, error);
    ASSERT_TRUE(option) << c.text << ": " << error;
    EXPECT_EQ(option->FromProgram ? std::string("program") : option->Given->Text(), c.read) << c.text;
  }
}

TEST(Cutter, RefusesWithAReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"flat:0", "the cutter's diameter must be greater than 0"},
      {"ball:-3", "the cutter's diameter must be greater than 0"},
      {"v:0:60", "the cutter's diameter must be greater than 0"},
      {"flat:0,5", "the cutter's diameter is not a number: \"0,5\""},
      {"flat:", "the cutter's diameter is not a number: \"\""},
      {"flat:six", "the cutter's diameter is not a number: \"six\""},
      {"flat:1e999", "the cutter's diameter is too large: \"1e999\""},
      {"v:6:0", "the V cutter's angle must lie between 0 and 180 degrees"},
      {"v:6:180", "the V cutter's angle must lie between 0 and 180 degrees"},
      {"v:6:-30", "the V cutter's angle must lie between 0 and 180 degrees"},
      {"v:6:90,5", "the cutter's angle is not a number: \"90,5\""},
      {"v:6", "a V cutter is v:D:ANGLE: its diameter and its included angle"},
      {"flat:6:90", "a flat cutter is flat:D, its diameter alone"},
      {"cone:6", "a cutter is flat:D, ball:D or v:D:ANGLE (D in mm, ANGLE in degrees), or program"},
      {"6", "a cutter is flat:D, ball:D or v:D:ANGLE (D in mm, ANGLE in degrees), or program"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadCutterOption(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(Cutter, TipSurfaceHeights) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    Cutter cutter;
    double r, height;
  };
  const Case cases[] = {
      {Cutter::Flat(6), 0, 0},      {Cutter::Flat(6), 3, 0},
      {Cutter::Flat(6), 3.001, kInf},
      {Cutter::Ball(4), 0, 0},      {Cutter::Ball(4), 2, 2},
      {Cutter::Ball(4), 1, 2 - std::sqrt(3.0)},
      {Cutter::Ball(4), 2.5, kInf},
      {Cutter::V(6, 90), 0, 0},     {Cutter::V(6, 90), 1.5, 1.5},
      {Cutter::V(2, 60), 1, std::sqrt(3.0)},
      {Cutter::V(2, 60), 1.01, kInf},
  };
  for (const Case& c : cases) {
    if (std::isinf(c.height))
      EXPECT_EQ(c.cutter.HeightAt(c.r), c.height) << c.cutter.Text() << " at " << c.r;
    else
      EXPECT_NEAR(c.cutter.HeightAt(c.r), c.height, 1e-12) << c.cutter.Text() << " at " << c.r;
  }
}

// The stand-ins the tool comments take: each lies inside the tool it stands
// for (its surface nowhere lower), so it never removes more than the tool.
TEST(Cutter, StandInsLieInsideTheirTools) {
  const double d = 6, radius = d / 2;
  const Cutter ball = Cutter::Ball(d), flat = Cutter::Flat(d);
  for (double corner : {0.25, 1.0, 2.0, 2.9}) {
    for (int k = 0; k <= 300; ++k) {
      const double r = radius * k / 300;
      const double flatPart = radius - corner;
      const double bull = r <= flatPart ? 0 : corner - std::sqrt(corner * corner - (r - flatPart) * (r - flatPart));
      EXPECT_GE(ball.HeightAt(r), bull - 1e-12) << "corner " << corner << " r " << r;
      EXPECT_GE(bull, flat.HeightAt(r));
    }
  }
  for (double angle : {30.0, 60.0, 90.0}) {
    const Cutter v = Cutter::V(d, angle);
    for (int k = 0; k <= 300; ++k) {
      const double r = radius * k / 300;
      EXPECT_GE(v.HeightAt(r), ball.HeightAt(r) - 1e-12) << angle << " at " << r;
    }
  }
  // A cutter taken into inches is never larger than the exact quotient.
  for (double mm : {3.175, 6.35, 0.1, 12.7}) {
    const Cutter inch = Cutter::Flat(mm).Scaled(1 / 25.4);
    EXPECT_LT(inch.Diameter() * 25.4, mm);
    EXPECT_NEAR(inch.Diameter() * 25.4, mm, 1e-12);
  }
}

}  // namespace
}  // namespace kw
