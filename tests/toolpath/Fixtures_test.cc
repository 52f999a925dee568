// Small programs of our own, one for each dialect feature the general rules
// follow and each thing they refuse: every conversion is run through the
// material model, every refusal names its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Examples.h"
#include "TestFiles.h"
#include "convert/ConvertFile.h"
#include "tests/toolpath/Model.h"

namespace kw {
namespace {

std::string Fixture(const std::string& name) {
  return test::ReadFile(std::string(KESTROW_FIXTURES_DIR) + "/" + name);
}

struct Converted {
  ConversionResult Result;
  std::string Output;
};

Converted Convert(const std::string& source, double step, Rules rules = Rules::Auto,
                  const CutterOption& cutter = {}) {
  OutputBuffer out;
  Converted c{ConvertText(source, step, out, rules, cutter), ""};
  c.Output = out.ToString();
  return c;
}

// The model's verdict on a successful conversion, or the run's error.
std::string Verdict(const std::string& source, const Converted& c, double step) {
  if (c.Result.Error || c.Result.Failed) return "not converted: " + ErrorText(c.Result.Error);
  test::ModelOptions options;
  options.MaxStepMm = step;
  return test::CheckToolpath(source, c.Output, options);
}

TEST(Fixtures, EachDialectFeatureConvertsWithTheToolpathModelPassing) {
  const struct {
    const char* file;
    Rules rules;  // the rules Auto takes
  } cases[] = {
      {"plain-pocket.nc", Rules::Line},
      {"plain-depth-off-the-step.nc", Rules::Line},
      {"tabs-rapid-up.nc", Rules::General},  // the rise over a tab is a rapid "plunge" to them
      {"feed-first-short-g1.nc", Rules::General},
      {"helical-arc-plunge.nc", Rules::General},
      {"glued-words.nc", Rules::General},
      {"glued-xyz-ramp.nc", Rules::General},
      {"line-numbers.nc", Rules::General},
      {"modal-moves.nc", Rules::General},
      {"ramp-entry.nc", Rules::General},
      {"contour-repeats-depth.nc", Rules::General},
      {"spaced-words.nc", Rules::General},
      {"inch-outline.nc", Rules::General},
      {"incremental.nc", Rules::General},
      {"drill-g81-deep.nc", Rules::General},
      {"drill-g83-inch.nc", Rules::General},
      {"drill-g73.nc", Rules::General},
      {"drill-g82-shallow.nc", Rules::General},
      {"xz-lead-in-above.nc", Rules::General},
      {"xz-arc-off-its-circle.nc", Rules::General},
      {"program-frame.nc", Rules::General},
      {"cut-runs-to-the-end.nc", Rules::General},
      {"absolute-arc-centres.nc", Rules::General},
      {"spindle-stop-in-cut.nc", Rules::General},
      {"modes-change-in-cut.nc", Rules::General},
      {"drill-series-mixed-depths.nc", Rules::General},
      {"lift-to-machine-top.nc", Rules::General},
      {"tool-change-in-cut-then-out.nc", Rules::General},
      {"coolant-off-in-cut.nc", Rules::General},
      {"speed-change-in-block.nc", Rules::General},
      {"whole-numbers-with-point.nc", Rules::General},
      {"whole-numbers-with-zeros.nc", Rules::General},
      {"drill-whole-numbers-spaced.nc", Rules::General},
      {"machine-settings-in-cut.nc", Rules::General},
      {"cut-from-unknown-height.nc", Rules::General},
      {"dip-at-unknown-point.nc", Rules::General},
      {"g92-before-inches.nc", Rules::General},
      {"g80-then-axis-words.nc", Rules::General},
      {"fanuc-post-dialect.nc", Rules::General},
      {"xz-yz-arcs-at-depth.nc", Rules::General},
      {"xz-arc-upper-half.nc", Rules::General},
      {"xz-contour-concave-convex.nc", Rules::General},
      {"xz-yz-arcs-over-side-point.nc", Rules::General},
      {"xz-helix.nc", Rules::General},
      {"yz-helix.nc", Rules::General},
      {"xz-helix-over-the-top-inch.nc", Rules::General},
      {"xz-helix-half-turn-r-form.nc", Rules::General},
      {"yz-helix-side-on-a-cell-edge-inch.nc", Rules::General},
      {"xz-helix-absolute-centre-inch.nc", Rules::General},
      {"modal-state-restored.nc", Rules::General},
      {"comment-within-comment.nc", Rules::General},
      {"colon-program-number-g50.nc", Rules::General},
      {"travel-height-after-ramp-out.nc", Rules::General},
      {"travel-height-across-units.nc", Rules::General},
      {"settings-restated-in-cut.nc", Rules::General},
      {"setting-on-the-lift.nc", Rules::General},
      {"engraving-within-max-step.nc", Rules::General},
      {"closing-percent-ends-a-cut.nc", Rules::General},
      {"drill-no-retract-mode.nc", Rules::General},
      {"tool-change-then-spindle-on.nc", Rules::General},
      {"byte-order-mark.nc", Rules::General},
      {"rotary-axis-never-turns.nc", Rules::General},
      {"multi-depth-profile.nc", Rules::General},
      {"rapid-onto-own-path.nc", Rules::General},
      {"helix-bore.nc", Rules::General},
  };
  for (const auto& c : cases) {
    const std::string source = Fixture(c.file);
    for (const double step : {0.5, 0.1, 0.1255, 0.37, 0.2}) {
      SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(step));
      const Converted auto_ = Convert(source, step);
      EXPECT_EQ(auto_.Result.Report.Used, c.rules);
      EXPECT_EQ(Verdict(source, auto_, step), "");
      EXPECT_GT(auto_.Result.Report.Cuts, 0);
      // The general rules take every program.
      const Converted general = Convert(source, step, Rules::General);
      EXPECT_EQ(Verdict(source, general, step), "");
    }
  }
}

TEST(Fixtures, TheWorkedExamplesPassTheModel) {
  for (const test::Example& e : test::kExamples) {
    SCOPED_TRACE(e.name);
    std::string source;
    for (const std::string& line : e.source) source += line + "\n";
    const Converted c = Convert(source, e.maxStep);
    EXPECT_EQ(c.Result.Report.Used, e.lineRules ? Rules::Line : Rules::General);
    EXPECT_EQ(Verdict(source, c, e.maxStep), "");
  }
}

// The faults of the line rules on programs from elsewhere, each shown
// mended on a small program: the output that is now written.
TEST(Fixtures, WhatTheGeneralRulesWrite) {
  const struct {
    const char* file;
    double step;
    const char* output;
  } cases[] = {
      // A helix in YZ, lowest 3.017 below its start's circle: each pass
      // before the last cuts it raised so that its lowest point is at the
      // level, straight up onto it and down from its end.
      {"yz-helix.nc", 1.5,
       "G21 G90 G17\r\nG0 X10 Y0 Z5\r\nG1 Z-1.005 F200\r\nG01 Z-0.488\r\n"
       "G19 G03 X12 Y5 Z1.012 R3.5\r\nG01 Z-1\r\nG0 Z5\r\nG00 X10 Y0\r\nG00 Z-0.005\r\nG17\r\n"
       "G1 Z-2.011 F200\r\nG01 Z-1.494\r\nG19 G03 X12 Y5 Z0.006 R3.5\r\nG01 Z-1\r\nG0 Z5\r\n"
       "G00 X10 Y0\r\nG00 Z-1.011\r\nG17\r\nG1 Z-2.5 F200\r\nG19 G3 X12 Y5 Z-1 R3.5\r\n"
       "G0 Z5\r\n"},
      // Glued words: the tool is followed, the return is exact, the
      // program's own style is kept.
      {"glued-words.nc", 1.5,
       "G0Z5.000\r\nG0X12.446Y46.228\r\nG1Z-1.5F600.0\r\nG01 X12.446Y52.07\r\n"
       "G01 X20.32Y52.07\r\nG1X20.32Y46.228\r\nG0Z5.000\r\nG00 X12.446\r\nG00 Z-0.5\r\n"
       "G1Z-3.000F600.0\r\nG01 X12.446Y52.07\r\nG01 X20.32Y52.07\r\nG1X20.32Y46.228\r\n"
       "G0Z5.000\r\n"},
      // Blanks inside words: the number is replaced whole, no stray digits;
      // its whole numbers have a point ("10.0000"), and so do the output's.
      {"spaced-words.nc", 0.5,
       "G90 G21\r\nG00 Z 5.0000\r\nG00 X 10.0000 Y 10.0000\r\nG01 Z-0.5 F 1500.0000\r\n"
       "G01 X 30.0000 F 2000.0000\r\nG00 Z 5.0000\r\nG00 X10.\r\nG00 Z0.5\r\n"
       "G01 Z -1.0000 F 1500.0000\r\nG01 X 30.0000 F 2000.0000\r\nG00 Z 5.0000\r\n"},
      // A ramp entry: every pass ramps from where the ramp began, at most
      // one step deeper than the pass before.
      {"ramp-entry.nc", 0.6,
       "(a ramp down while moving in X, then the slot at depth)\r\nG21 G90\r\nG0 Z5\r\n"
       "G0 X0 Y0\r\nG1 Z0 F100\r\nG1 X10 Y0 Z-0.6 F200\r\nG1 X40 Y0\r\nG0 Z5\r\nG00 X0\r\n"
       "G00 Z0\r\nG1 X10 Y0 Z-1.2 F200\r\nG1 X40 Y0\r\nG0 Z5\r\nM30\r\n"},
      // Inches: 0.5 mm is 0.019685 in, so 0.073 in takes 4 steps, written
      // to a hundred-thousandth; no whole X, Y or Z without a point, so Z0.
      {"inch-outline.nc", 0.5,
       "(an outline in inches: Max step is converted, 0.5 mm is 0.019685 in)\r\nG20 G90\r\n"
       "G00 Z0.08\r\nG00 X0.0050 Y0.4050\r\nG01 Z-0.01825 F5\r\nG01 X2.0000 Y0.4050 F10\r\n"
       "G01 X2.0000 Y1.5000\r\nG01 X0.0050 Y1.5000\r\nG01 X0.0050 Y0.4050\r\nG00 Z0.08\r\n"
       "G00 Z0.02175\r\nG01 Z-0.0365 F5\r\nG01 X2.0000 Y0.4050 F10\r\nG01 X2.0000 Y1.5000\r\n"
       "G01 X0.0050 Y1.5000\r\nG01 X0.0050 Y0.4050\r\nG00 Z0.08\r\nG00 Z0.0035\r\n"
       "G01 Z-0.05475 F5\r\nG01 X2.0000 Y0.4050 F10\r\nG01 X2.0000 Y1.5000\r\n"
       "G01 X0.0050 Y1.5000\r\nG01 X0.0050 Y0.4050\r\nG00 Z0.08\r\nG00 Z-0.01475\r\n"
       "G01 Z-0.0730 F5\r\nG01 X2.0000 Y0.4050 F10\r\nG01 X2.0000 Y1.5000\r\n"
       "G01 X0.0050 Y1.5000\r\nG01 X0.0050 Y0.4050\r\nG00 Z0.08\r\nM30\r\n"},
      // A deep G81 pecks as G83; a shallow hole after it drills as before,
      // with its R, as a controller wants it on the first line of a cycle.
      {"drill-g81-deep.nc", 0.5,
       "(a plain drilling cycle deeper than Max step, continued by modal lines)\r\nG90 G21\r\n"
       "G0 Z10\r\nG0 X1 Y1\r\nQ0.5 G98 G83 X1 Y1 Z-2 R1 F100\r\nQ0.5 X2\r\nG81 R1 X3 Z-0.2\r\n"
       "Y3\r\nG80\r\nG0 Z10\r\n"},
      // Back in the plane, feed mode and feed the cut began with.
      {"modes-change-in-cut.nc", 0.5,
       "(a cut that changes plane, feed and feed mode: each pass starts as the cut did)\r\n"
       "G17 G94\r\nG00 Z5\r\nG00 X0 Y0\r\nG01 Z0.5 F60\r\nG01 Z-0.5\r\nG03 X10 Y0 I5 F600\r\n"
       "G18 G95\r\nG00 Z5\r\nG00 X0\r\nG00 Z0.5\r\nG17 G94 F60\r\nG01 Z-1\r\n"
       "G03 X10 Y0 I5 F600\r\nG18 G95\r\nG00 Z5\r\nG17 G94\r\n"},
      // Each line that starts a cycle in the output gives its R; a return
      // home takes no motion word.
      {"drill-series-mixed-depths.nc", 0.5,
       "G21 G90 G98\r\nG0 Z5\r\nG0 X0 Y0\r\nQ0.5 G83 X0 Y0 Z-2 R1 F100\r\nQ0.5 X10\r\n"
       "G81 R1 X20 Z-0.3\r\nG83 R1 Q0.5 X30 Z-2\r\nG80\r\nG28 Z10\r\nG0 Z5\r\n"},
      // Where the source writes whole numbers with a point, so does every
      // number the output writes itself: the levels, the way back, pecks.
      {"whole-numbers-with-point.nc", 1,
       "%\r\n(whole numbers written with a point, as for controls that read X10 as 0.010 mm)\r\n"
       "G21 G90 G17\r\nG00 Z5.\r\nG00 X10. Y10.\r\nM03 S10000\r\nG01 Z-1. F100.\r\nG01 X20.\r\n"
       "G01 Y20. F200.\r\nG00 Z5.\r\nG00 X30.\r\nQ1. G98 G83 X30. Y10. Z-2. R1. F50.\r\nG80\r\n"
       "G00 Z5.\r\nM05\r\nM30\r\n%\r\n"},
      // "20.000" and "20 ." are whole numbers with a point as much as "20.":
      // the general rules write theirs with one too, where the line rules
      // would write "Z-1", "X10 Y10" and "Q1".
      {"whole-numbers-with-zeros.nc", 1,
       "(whole numbers with zeros after the point, for a control that reads X20 as 0.020 mm)\r\n"
       "G00 Z5.000\r\nG00 X10.000 Y10.000\r\nG00 Z0.500\r\nG01 Z-1. F100.0\r\n"
       "G01 X20.000 Y10.000 F300.0\r\nG01 X20.000 Y20.000\r\nG00 Z5.000\r\nG00 X10. Y10.\r\n"
       "G00 Z0.\r\nG01 Z-2.000 F100.0\r\nG01 X20.000 Y10.000 F300.0\r\nG01 X20.000 Y20.000\r\n"
       "G00 Z5.000\r\nG00 X0.000 Y0.000\r\nM30\r\n"},
      {"drill-whole-numbers-spaced.nc", 1,
       "(whole numbers with a point after a blank, for a control that reads X30 as 0.030 mm)\r\n"
       "G21 G90 G17\r\nG00 Z5 .\r\nG00 X30 . Y10 .\r\n"
       "Q1. G98 G83 X30 . Y10 . Z-2 . R1 . F50 .\r\nG80\r\nG00 Z5 .\r\nM30\r\n"},
      // From a height not known after a tool change: the first pass comes
      // down from wherever the tool is, the others from the height the
      // program travelled at before it.
      {"cut-from-unknown-height.nc", 0.6,
       "(a tool change with no length offset, then the first plunge from a height not named)\r\n"
       "G21 G90\r\nG0 Z3\r\nG0 X5 Y5\r\nT2 M6\r\nM3 S12000\r\nG0 X12 Y-4\r\nG1 F80 Z-0.6\r\n"
       "G1 X20\r\nG0 Z3\r\nG00 X12\r\nG1 F80 Z-1.2\r\nG1 X20\r\nG0 Z3\r\nM30\r\n"},
      // A lead-in arc in XZ at depth: the earlier passes follow it in
      // straight moves on or above it, held at their level; the last is the
      // arc.  The same bytes on every platform (no sines in the points).
      {"xz-lead-in-at-depth.nc", 1,
       "(a lead-in arc in XZ down to the cut's depth, then the cut)\r\nG21 G90 G17\r\n"
       "G0 X0 Y0 Z5\r\nG1 Z1 F100\r\nG18 G01 X0.003 Z0.867\r\nG01 X0.011 Z0.745\r\n"
       "G01 X0.026 Z0.607\r\nG01 X0.045 Z0.484\r\nG01 X0.071 Z0.353\r\nG01 X0.102 Z0.226\r\n"
       "G01 X0.139 Z0.099\r\nG01 X0.181 Z-0.025\r\nG01 X0.228 Z-0.146\r\nG01 X0.281 Z-0.266\r\n"
       "G01 X0.338 Z-0.382\r\nG01 X0.401 Z-0.497\r\nG01 X0.469 Z-0.609\r\nG01 X0.542 Z-0.718\r\n"
       "G01 X0.619 Z-0.824\r\nG01 X0.701 Z-0.926\r\nG01 X0.787 Z-1\r\nG01 X0.877 Z-1\r\n"
       "G01 X0.972 Z-1\r\nG01 X1.07 Z-1\r\nG01 X1.172 Z-1\r\nG01 X1.277 Z-1\r\n"
       "G01 X1.386 Z-1\r\nG01 X1.497 Z-1\r\nG01 X1.612 Z-1\r\nG01 X1.729 Z-1\r\n"
       "G01 X1.849 Z-1\r\nG01 X1.971 Z-1\r\nG01 X2.095 Z-1\r\nG01 X2.22 Z-1\r\n"
       "G01 X2.347 Z-1\r\nG01 X2.475 Z-1\r\nG01 X2.604 Z-1\r\nG01 X2.734 Z-1\r\n"
       "G01 X2.865 Z-1\r\nG01 X2.996 Z-1\r\nG01 X3 Z-1\r\nG17 G1 X10\r\nG0 Z5\r\nG00 X0\r\n"
       "G00 Z1\r\nG18 G2 X3 Z-2 I3 K0\r\nG17 G1 X10\r\nG0 Z5\r\n"},
      // The ramp out of the first cut ends at Z 0 and goes on below it: no
      // height to travel at.  The second cut, from a height not known after
      // the lift to the machine top, rises between passes to the height the
      // program travelled at before, not across the stock at the pass level.
      {"travel-height-after-ramp-out.nc", 0.5,
       "(a ramp out of a cut, a lift to the machine top, then a cut from a height not named)\r\n"
       "G21 G90 G17\r\nG0 Z5\r\nM3 S8000\r\nG0 X0 Y0\r\nG1 Z-0.5 F100\r\nG1 X10 Z0\r\n"
       "G00 Z5\r\nG00 X0\r\nG00 Z0.5\r\nG1 Z-1 F100\r\nG1 X10 Z0\r\nG53 G0 Z0\r\nG0 X20 Y0\r\n"
       "G1 Z-0.5 F100\r\nG1 X30\r\nG1 Y10\r\nG00 Z5\r\nG00 X20 Y0\r\nG1 Z-1 F100\r\nG1 X30\r\n"
       "G1 Y10\r\nG53 G0 Z0\r\nM30\r\n"},
      // The height travelled at in millimetres is the same height in inches
      // (5 mm is 0.19685 in and a little more: raised onto the inch grid),
      // and in millimetres again the program's own 5.
      {"travel-height-across-units.nc", 0.5,
       "(travel at Z5 in mm, a return home, inches, home again, mm: cuts from heights not named)\r\n"
       "G21 G90 G17\r\nG0 Z5\r\nG0 X0 Y0\r\nG1 Z-0.5 F100\r\nG1 X10\r\nG0 Z5\r\nG00 X0\r\n"
       "G00 Z0.5\r\nG1 Z-1 F100\r\nG1 X10\r\nG0 Z5\r\nG28\r\nG20\r\nG0 X1 Y1\r\n"
       "G1 Z-0.01333 F10\r\nG1 X2\r\nG1 Y2\r\nG00 Z0.19686\r\nG00 X1 Y1\r\n"
       "G1 Z-0.02666 F10\r\nG1 X2\r\nG1 Y2\r\nG00 Z0.19686\r\nG00 X1 Y1\r\nG1 Z-0.04 F10\r\n"
       "G1 X2\r\nG1 Y2\r\nG53 G0 Z0\r\nG28\r\nG21\r\nG0 X10 Y10\r\nG1 Z-0.5 F100\r\nG1 X20\r\n"
       "G1 Y20\r\nG00 Z5\r\nG00 X10 Y10\r\nG1 Z-1 F100\r\nG1 X20\r\nG1 Y20\r\nG53 G0 Z0\r\n"
       "M30\r\n"},
      // A setting changed on the lift out of a cut, after a ramp or not:
      // the passes before the last rise by the way back, in the settings
      // they cut in; the source's lift, after the last pass, changes it.
      {"setting-on-the-lift.nc", 0.6,
       "(the coolant and the speed changed on the lift out of a cut: after a ramp, then after a plunge)\r\n"
       "G21 G90 G17\r\nG0 Z5\r\nM3 S10000\r\nG0 X0 Y0\r\nM8\r\nG1 Z0 F100\r\n"
       "G1 X10 Z-0.6 F200\r\nG1 X20\r\nG1 Y10\r\nG00 Z5\r\nG00 X0 Y0\r\nG00 Z0\r\n"
       "G1 X10 Z-1.2 F200\r\nG1 X20\r\nG1 Y10\r\nG0 Z5 M9 S8000\r\nG0 X30\r\nG1 Z-0.5 F100\r\n"
       "G1 Y0\r\nG00 Z5\r\nG00 Y10\r\nG00 Z0.5\r\nG1 Z-1 F100\r\nG1 Y0\r\nG1 Z2 S10000\r\n"
       "M5\r\nM30\r\n"},
      // Coolant switched off inside the cut is switched on again for each
      // further pass, as the source cuts it; switched off on the lift out
      // of the cut, it goes off once, on that lift after the last pass.
      {"coolant-off-in-cut.nc", 1,
       "(coolant switched off before the cut ends: each pass cuts with it on)\r\nG21 G90\r\n"
       "G0 Z5\r\nG0 X0 Y0\r\nM3 S10000\r\nM8\r\nG1 Z-1 F100\r\nG1 Y10\r\nM9\r\nG0 Z5\r\n"
       "G0 X20\r\nM8\r\nG1 Z-1 F100\r\nG1 Y0\r\nG0 Z5 M9\r\nM5\r\nM30\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = Fixture(c.file);
    const Converted out = Convert(source, c.step);
    EXPECT_EQ(ErrorText(out.Result.Error), "");
    EXPECT_EQ(out.Output, c.output);
    EXPECT_EQ(Verdict(source, out, c.step), "");
  }
}

// The line rules write pass depths in thousandths, and the machine cuts
// what they write: at 0.1255, four steps to 0.502 would be written -0.126,
// -0.251, -0.377, steps of 0.126; five keep Max step as written.
TEST(Fixtures, TheLineRulesKeepMaxStepAsWritten) {
  const std::string source = Fixture("plain-depth-off-the-step.nc");
  const Converted out = Convert(source, 0.1255);
  EXPECT_EQ(out.Result.Report.Used, Rules::Line);
  EXPECT_EQ(out.Output,
            "G00 Z2\r\nG00 X0 Y0\r\nG00 Z0.5\r\nG01 Z0 F100\r\nG01 X10 Y0 F300\r\nG01 X10 Y5\r\n"
            "G00 Z2\r\nG00 X0 Y0\r\nG00 Z0.5\r\nG01 Z-0.1 F100\r\nG01 X10 Y0 F300\r\nG01 X10 Y5\r\n"
            "G00 Z2\r\nG00 X0 Y0\r\nG00 Z0.4\r\nG01 Z-0.201 F100\r\nG01 X10 Y0 F300\r\n"
            "G01 X10 Y5\r\nG00 Z2\r\nG00 X0 Y0\r\nG00 Z0.299\r\nG01 Z-0.301 F100\r\n"
            "G01 X10 Y0 F300\r\nG01 X10 Y5\r\nG00 Z2\r\nG00 X0 Y0\r\nG00 Z0.199\r\n"
            "G01 Z-0.402 F100\r\nG01 X10 Y0 F300\r\nG01 X10 Y5\r\nG00 Z2\r\nG00 X0 Y0\r\n"
            "G00 Z0.098\r\nG01 Z-0.502 F100\r\nG01 X10 Y0 F300\r\nG01 X10 Y5\r\nG00 Z2\r\n"
            "G00 X0 Y0\r\nM05\r\n");
  EXPECT_EQ(Verdict(source, out, 0.1255), "");
  // At 0.0015 every step is a thousandth: 502 of them, not 335 of 0.001
  // or 0.002.
  EXPECT_EQ(Convert(source, 0.0015).Result.Report.Passes, 503);
}

TEST(Fixtures, WhatCannotBeFollowedIsRefusedNamingTheLine) {
  const struct {
    const char* file;
    const char* error;
  } cases[] = {
      {"refuse-parameter.nc", "Line 2: a parameter or an expression: #1 = 2.5"},
      {"refuse-expression.nc", "Line 3: a parameter or an expression: G1 Z[0 - 1] F100"},
      {"refuse-o-word.nc", "Line 2: an O word (a subroutine or program flow): O100 sub"},
      {"refuse-open-comment.nc", "Line 2: a comment that is not closed: G0 Z5 (lift"},
      {"refuse-rotary-axis.nc", "Line 3: an axis other than X, Y and Z: G0 A45"},
      {"refuse-cutter-comp.nc", "Line 4: cutter compensation inside a cut: G41 D1 G1 X10"},
      {"refuse-machine-move-in-cut.nc",
       "Line 5: a return home or a move in machine coordinates inside a cut: G53 G0 X0 Y0"},
      {"refuse-move-after-tool-change-in-cut.nc",
       "Line 8: a move below Z 0 after a spindle, tool change or end command in the cut: "
       "G1 X-8 F100"},
      {"refuse-coolant-unknown-in-cut.nc",
       "Line 8: a spindle speed, coolant or other machine setting changed inside a cut that the "
       "program has not set before it, so the passes after the first cannot be set back to it: "
       "M8"},
      {"refuse-coolant-after-ramp.nc",
       "Line 8: a spindle speed, coolant or other machine setting changed inside a cut after a "
       "ramp, helix or arc that goes down or up while moving in X or Y: the earlier passes leave "
       "material under it that later moves would cut in the new setting: M7"},
      {"refuse-cut-from-unknown-height.nc",
       "Line 5: a cut below Z 0 that starts from an unknown height: G1 Z-1 F100"},
      {"refuse-unknown-m-in-cut.nc",
       "Line 5: an M code this reader does not know, inside a cut: M31"},
      {"refuse-program-number-after-move.nc",
       "Line 3: a program number (O) after the first move: O1001"},
      {"refuse-offset-g43-1.nc",
       "Line 6: a cut below Z 0 that starts from an unknown height: G1 Z-1 F100"},
      {"refuse-home-in-cut.nc",
       "Line 4: a return home or a move in machine coordinates inside a cut: G28 G91 Z0"},
      {"refuse-rapid-into-stock.nc",
       "Line 3: a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z up): "
       "G0 Z-1"},
      {"refuse-inverted-z.nc",
       "Line 3: a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z up): "
       "G00 Z-25.0000"},
      {"refuse-rapid-beside-own-path.nc",
       "Line 9: a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z up): "
       "N80 G0 Z-0.5"},
      // Into the pocket the program cleared, but no cutter given: which the
      // message says.
      {"adaptive-rapid-above-floor.nc",
       "Line 30: a rapid move down into the stock below Z 0 (Z 0 must be the stock top, Z up): "
       "N280 G0 Z-0.7: the program names a 1.5 mm flat end mill (line 2): --cutter program "
       "lets Kestrow check this rapid against what it cleared"},
      {"refuse-rapid-out-sideways.nc",
       "Line 5: a rapid move below Z 0 that is not straight up: G0 X0 Z5"},
      {"refuse-xz-arc-far-off-its-circle.nc",
       "Line 5: an arc in the XZ or YZ plane below Z 0 whose end is off its circle by more than a "
       "tenth of Max step or 0.02 mm: G18 G2 X15 Z1 K2137"},
      // Its points on the output's grid would pass the range of 64-bit integers.
      {"refuse-xz-helix-too-far-from-zero.nc",
       "Line 4: an arc in the XZ or YZ plane below Z 0 too far from zero for the output's grid: "
       "G18 G2 X4 Y1.5 I2 K0.5"},
      {"refuse-g82-deep.nc",
       "Line 3: a drilling cycle deeper than Max step that cannot be pecked: "
       "G82 X0 Y0 Z-3 R2 P0.5 F80"},
      {"refuse-drill-r-below.nc",
       "Line 3: a drilling cycle whose R plane is below Z 0: G81 X0 Y0 Z-3 R-0.5 F80"},
      {"refuse-no-motion-mode.nc", "Line 4: axis words with no motion mode in force: Z5"},
      {"refuse-units-on-cut-line.nc",
       "Line 3: a change of units on the line that starts a cut: G20 G1 Z-0.15 F10"},
      {"refuse-unknown-start.nc",
       "Line 4: a cut that starts where the program has not said where the tool is: G1 Z-1 F100"},
      {"refuse-spindle-stop-in-cut.nc",
       "Line 5: a move below Z 0 after a spindle, tool change or end command in the cut: G1 X10"},
      {"refuse-spindle-stop-on-circle.nc",
       "Line 4: a move below Z 0 after a spindle, tool change or end command in the cut: "
       "G2 X0 Y0 I5 J0 F300 M5"},
      {"refuse-offset-below-stock.nc",
       "Line 3: an offset (G92) that puts the tool below Z 0: G92 Z-4"},
      {"refuse-incremental-unknown-start.nc",
       "Line 5: a cut that starts where the program has not said where the tool is: G1 Z-3 F100"},
      {"refuse-incremental-unknown-height.nc",
       "Line 2: a move in Z from a height the program has not named: G1 Z-3 F100"},
      {"refuse-arc-turns.nc", "Line 3: an arc of more than one turn (P): G3 X20 Z5 I10 K0 P2 F100"},
      {"refuse-block-delete-mode.nc", "Line 3: a line the operator may skip (block delete): /G91"},
      {"refuse-comment-hides-code.nc",
       "Line 3: a comment within a comment with G-code words after its first \")\", where a "
       "control ends the comment and carries them out: G1 Z0 F100 (a (b) G1 Z-2 (c))"},
      {"refuse-modal-restore-in-cut.nc",
       "Line 6: M70 to M73 (saving or restoring the modal state) inside a cut: M72"},
      {"refuse-m72-nothing-saved.nc",
       "Line 5: M72 with no modal state saved (M70) to restore: M72"},
      // M72 restores G18: the arc is in XZ and dips 5 mm.
      {"refuse-xz-arc-after-m72.nc",
       "Line 7: an arc in the XZ or YZ plane that dips below Z 0 by more than Max step: "
       "G02 X10 Y0 I5 K0"},
      {"refuse-code-after-closing-percent.nc",
       "Line 9: code after the closing \"%\", which a control that skips \"%\" lines would "
       "run: G0 X20 Y0"},
      // Where the cycle leaves the tool differs between controls.
      {"refuse-ramp-after-cycle-no-retract-mode.nc",
       "Line 6: a cut below Z 0 that starts from an unknown height moving in X or Y: "
       "G1 X20 Z-1 F100"},
      {"refuse-spindle-start-in-cut-after-tool-change.nc",
       "Line 9: a move below Z 0 after a spindle, tool change or end command in the cut: G1 X10"},
      {"refuse-byte-order-mark-mid-file.nc",
       "Line 4: a character that is no part of a word: \xEF\xBB\xBFG1 Z-1 F100"},
      {"refuse-rotary-axis-turns.nc", "Line 5: an axis other than X, Y and Z: G0 A90."},
      {"refuse-tool-change-on-cut-line.nc",
       "Line 3: a spindle, tool change or end command on the line that starts a cut: "
       "G01 Z-1 F100 T2 M06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = Fixture(c.file);
    // At a step on the thousandths grid, a finer one and one off it.
    for (const double step : {0.5, 0.1, 0.1255})
      for (const Rules rules : {Rules::Auto, Rules::General}) {
        SCOPED_TRACE(step);
        const Converted out = Convert(source, step, rules);
        EXPECT_TRUE(out.Result.Failed);
        EXPECT_EQ(ErrorText(out.Result.Error), c.error);
      }
  }
}

// An arc in XZ that dips below Z 0 by no more than Max step is one cut of
// one pass, and said so; deeper, outside a cut, it is refused.
// Passes start from the material a cut meets: where an earlier cut ran
// along the same path, from its floor; a pass leaves out the lines before
// and after the ones that run below the pass before it.
TEST(Fixtures, PassesRunWhereTheMaterialIs) {
  const struct {
    const char* file;
    double step;
    std::int64_t passes;
    bool rewritten;
    std::size_t outputLines;  // the whole output, for the lines a pass leaves out
    const char* cutter = "";
    const char* modelCutter = "";  // the cutter the model judges with
  } cases[] = {
      // Two passes a level, none from Z 0 at the lower levels.
      {"multi-depth-profile.nc", 0.5, 6, true, 46},
      {"multi-depth-profile.nc", 1, 3, false, 23},
      // Down onto the floor of the first slot, proven clear.
      {"rapid-onto-own-path.nc", 0.5, 4, true, 23},
      // The turns above the pass before are left out, and the tool comes
      // down the bore to a little above where it cuts again; the turns
      // held at a pass's level run once, not again at the same height.
      {"helix-bore.nc", 0.5, 6, true, 26},
      // Stepped down without lifting: each pass runs the round at its level
      // once, lifts over the rounds below it and the sides it ran before.
      {"stepped-outline-tab.nc", 0.5, 6, true, 98},
      // Entered by an arc in XZ both times: the second cut starts from the
      // first's floor, not from Z 0 (four passes and four, not four and six).
      {"xz-entry-recut.nc", 0.5, 8, true, 260},
      {"engraving-within-max-step.nc", 0.5, 2, false, 0},
      // With the cutter known, the rapid down into the pocket is proven
      // clear, and the deeper cut starts at the pocket's floor (within the
      // map's rounding: three passes where two would do).
      {"adaptive-rapid-above-floor.nc", 0.5, 5, true, 0, "flat:1.5", "flat:1.5"},
      {"adaptive-rapid-above-floor.nc", 0.5, 5, true, 0, "program", "flat:1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.step) + " " + c.cutter);
    const std::string source = Fixture(c.file);
    std::string why;
    const CutterOption cutter =
        *c.cutter ? ReadCutterOption(c.cutter, why).value() : CutterOption{};
    const Converted out = Convert(source, c.step, Rules::Auto, cutter);
    EXPECT_EQ(ErrorText(out.Result.Error), "");
    EXPECT_EQ(out.Result.Report.Passes, c.passes);
    EXPECT_EQ(out.Result.Report.Rewritten, c.rewritten);
    if (c.outputLines)
      EXPECT_EQ(static_cast<std::size_t>(std::count(out.Output.begin(), out.Output.end(), '\n')),
                c.outputLines);
    EXPECT_EQ(Verdict(source, out, c.step), "");
    if (*c.modelCutter) {
      test::ModelOptions options;
      options.MaxStepMm = c.step;
      options.Cutter = test::ReadModelCutter(c.modelCutter);
      EXPECT_EQ(test::CheckToolpath(source, out.Output, options), "");
    }
  }
  // Between the pocket's paths, where only the cutter's width cleared it:
  // the point model cannot judge it, the cutter's can.
  {
    std::string source = Fixture("adaptive-rapid-above-floor.nc");
    source.replace(source.find("N270 G0 X5 Y2.4"), 15, "N270 G0 X5 Y2.5");
    std::string why;
    const Converted out =
        Convert(source, 0.5, Rules::Auto, ReadCutterOption("flat:1.5", why).value());
    EXPECT_EQ(ErrorText(out.Result.Error), "");
    test::ModelOptions options;
    options.MaxStepMm = 0.5;
    options.Cutter = test::ReadModelCutter("flat:1.5");
    EXPECT_EQ(test::CheckToolpath(source, out.Output, options), "");
    EXPECT_EQ(ErrorText(Convert(source, 0.5).Result.Error).substr(0, 17), "Line 30: a rapid ");
  }
  EXPECT_EQ(Convert(Fixture("rapid-onto-own-path.nc"), 0.5).Output,
            "(a slot cut twice: the second time the tool rapids down to 0.5 above the floor the "
            "first cut left)\r\n"
            "N10 G21 G90 G17\r\nN20 G0 Z5\r\nN30 G0 X0 Y0\r\nN40 G1 Z-0.5 F150\r\n"
            "N50 G1 X40 Y0 F600\r\nN60 G0 Z5\r\nG00 X0\r\nG00 Z0.5\r\nN40 G1 Z-1 F150\r\n"
            "N50 G1 X40 Y0 F600\r\nN60 G0 Z5\r\nN70 G0 X0 Y0\r\nN80 G0 Z-0.5\r\n"
            "N90 G1 Z-1.5 F150\r\nN100 G1 X40 Y0 F600\r\nN110 G0 Z5\r\nG00 X0\r\nN80 G0 Z-0.5\r\n"
            "N90 G1 Z-2 F150\r\nN100 G1 X40 Y0 F600\r\nN110 G0 Z5\r\nN120 M30\r\n");
}

TEST(Fixtures, AnArcThatDipsWithinMaxStepIsACut) {
  const std::string source = Fixture("xz-arc-dips-within-step.nc");
  const Converted c = Convert(source, 2);
  EXPECT_EQ(ErrorText(c.Result.Error), "");
  EXPECT_EQ(c.Result.Report.Cuts, 1);
  EXPECT_EQ(c.Result.Report.Passes, 1);
  EXPECT_EQ(c.Result.Report.Deepest, Decimal::FromUnits(-17, 1).operator-());
  EXPECT_EQ(Verdict(source, c, 2), "");
  EXPECT_EQ(ErrorText(Convert(source, 1).Result.Error),
            "Line 4: an arc in the XZ or YZ plane that dips below Z 0 by more than Max step: "
            "G18 G2 X4 Z0.3 I2 K0");
}

// Passes go through air only where the plan links them: the output's feed
// path below Z 0 that removes nothing, under the point tool and a cutter.
TEST(Fixtures, PassesCutAirOnlyWhereTheirLinksNeedIt) {
  const struct {
    const char* file;
    const char* cutter;  // the model's; "" for the point tool
    double linksMm;      // the air the links between passes need
  } cases[] = {
      // Each pass after the first comes down at the feed through the depth
      // the passes before it cleared: 0.5 + 1 + 1.5 + 2 + 2.5 mm.
      {"multi-depth-profile.nc", "", 7.5},
      {"multi-depth-profile.nc", "flat:3", 7.5},
      // One pass a cut, as the source: no links.
      {"engraving-within-max-step.nc", "", 0},
      {"engraving-within-max-step.nc", "flat:3", 0},
  };
  // Where a move starts or ends on ground a move before it cut (a corner, a
  // closed loop's end, a plunge's hole) the model reads up to about a cell
  // as air: measured 1.1 mm over the links in six passes of four moves with
  // the point tool, 1.3 mm with the cutter, and 0.1 mm in the engraving.
  constexpr double kCellsMm = 1.5;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.cutter);
    const std::string source = Fixture(c.file);
    const Converted out = Convert(source, 0.5);
    test::ModelOptions options;
    options.MaxStepMm = 0.5;
    if (*c.cutter) options.Cutter = test::ReadModelCutter(c.cutter);
    const test::ModelResult r = test::RunToolpathModel(source, out.Output, options);
    EXPECT_EQ(r.Problem, "");
    EXPECT_LE(r.Output.AirMm, c.linksMm + kCellsMm);
  }
}

// The measure of air is not blind: a pass that runs a path cleared before,
// or comes down through a cleared hole at the feed, is air there; the
// first time along it, it is not.
TEST(Fixtures, TheModelMeasuresTheAirOfAPassOverClearedGround) {
  const std::string slot = "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10 F600\nG0 Z5\n";
  const std::string ring = "G0 X5 Y0 Z5\nG1 Z-0.5 F100\nG2 X5 Y0 I-5 J0 F600\nG0 Z5\n";
  constexpr double kTwoPi = 6.283185307179586476925286766559;
  const struct {
    const std::string& source;
    const char* output;
    double belowZeroMm, airMm, minutes;  // at the programmed feed
  } cases[] = {
      // Down again through the first pass's 0.5 mm at F100.
      {slot,
       "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10 F600\nG0 Z5\nG0 X0\nG1 Z-1 F100\nG1 X10 F600\n"
       "G0 Z5\n",
       21.5, 0.5, 0.5 / 100},
      // Back along the first pass, 10 mm at F600.
      {slot, "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10 F600\nG1 X0\nG1 Z-1 F100\nG1 X10 F600\nG0 Z5\n",
       31, 10, 10.0 / 600},
      // Round the ring a second time.
      {ring, "G0 X5 Y0 Z5\nG1 Z-0.5 F100\nG2 X5 Y0 I-5 J0 F600\nG2 X5 Y0 I-5 J0\nG0 Z5\n",
       0.5 + 2 * 5 * kTwoPi, 5 * kTwoPi, 5 * kTwoPi / 600},
  };
  for (const char* cutter : {"", "flat:2"}) {
    test::ModelOptions options;
    options.MaxStepMm = 0.5;
    if (*cutter) options.Cutter = test::ReadModelCutter(cutter);
    // A move that starts or ends in a hole or on a path a move before it
    // cut reads up to a cell there as air (a plunge on a corner of cells
    // cuts all four): the point tool's cells are 0.05 mm.
    const double cell = *cutter ? options.Cutter->CellMm() : options.CellMm;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.output) + cutter);
      const test::ModelResult r = test::RunToolpathModel(c.source, c.output, options);
      EXPECT_EQ(r.Problem, "");
      EXPECT_NEAR(r.Output.BelowZeroMm, c.belowZeroMm, 1e-3);
      EXPECT_GE(r.Output.AirMm, c.airMm - 1e-6);
      EXPECT_LE(r.Output.AirMm, c.airMm + 2 * cell);
      EXPECT_NEAR(r.Output.AirMinutes, c.minutes, 2 * cell / 100);
      EXPECT_LE(r.Source.AirMm, 2 * cell);
    }
  }
}

// The model itself: it must see each fault it is there to catch.
TEST(Fixtures, TheModelCatchesWhatItChecks) {
  test::ModelOptions options;
  options.MaxStepMm = 0.5;
  const std::string source = "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n";
  const struct {
    const char* output;
    const char* problem;
  } cases[] = {
      {"G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n",
       "output line 2: a feed move cuts 1 mm at once, more than Max step"},
      {"G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z5\nG0 X0\nG1 Z-1\nG1 X10\nG0 Z5\nG0 X0\n"
       "G1 Z-1.2\nG0 Z5\n",
       // X0 Y0 is a corner of four cells, and cuts them all: the first is named.
       "the output cuts deeper than the source: Z-1.2 where the source cuts Z-1, in the cell at "
       "X-0.05 Y-0.05 mm"},
      {"G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z5\n",
       "the output leaves material the source cuts away"},
      {"G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z-0.6\nG0 X0\nG1 Z-1\nG1 X10\nG0 Z5\n",
       "output line 4: a rapid move into material at Z-0.6"},
      {"G0 X0 Y0 Z5\nG1 Z0 -1.0000 F100\n", "output line 2: cannot be read: a character that is no part of a word"},
      {"G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nM5\nG0 Z5\nG0 X0\nG1 Z-1\nG1 X10\nG0 Z5\n",
       "output line 7: a move cuts in M5 no S coolant off, where the source never cuts so"},
      {"G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nM8\nG0 Z5\nG0 X0\nG1 Z-1\nG1 X10\nG0 Z5\n",
       "output line 7: a move cuts in spindle not set no S M8, where the source never cuts so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(test::CheckToolpath(source, c.output, options), c.problem);
  }
  // A move below Z 0 longer than its samples can cover whole is not judged
  // (sampled coarser, it would skip cells), and the verdict says so.
  options.MaxSamplesPerMove = 100;
  EXPECT_EQ(test::CheckToolpath(source, "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z5\n", options),
            "source line 3: " + std::string(test::kTooLongToJudge));
}

}  // namespace
}  // namespace kw
