// The material model with a cutter: it judges a conversion by what the
// cutter clears, not by the line its tip draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "convert/ConvertFile.h"
#include "tests/toolpath/Model.h"

namespace kw::test {
namespace {

std::string Verdict(const std::string& source, const std::string& output, double step,
                    const char* cutter) {
  ModelOptions options;
  options.MaxStepMm = step;
  if (cutter) options.Cutter = ReadModelCutter(cutter);
  return CheckToolpath(source, output, options);
}

TEST(CutterModel, JudgesWhatTheCutterClears) {
  // A pocket two lines wide (Y 0 and Y 2) in two levels: a 3 mm cutter
  // clears Y -1.5 to 3.5 to Z-1, a point only its two lines.
  const std::string pocket =
      "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X20\nG1 Y2\nG1 X0\nG0 Z5\nG0 X0 Y0\nG1 Z-1\nG1 X20\n"
      "G1 Y2\nG1 X0\nG0 Z5\n";
  const std::string onInPocket = pocket + "G0 X5 Y1\nG1 Z-1.4\nG1 X15\nG0 Z5\n";
  const std::string rapidInPocket = pocket + "G0 X5 Y1\nG0 Z-0.8\nG1 Z-1.4\nG1 X15\nG0 Z5\n";
  // A slot with a tab at X10 to X12 that the source crosses by a rapid at
  // Z-0.2, into the tab.
  const std::string tabSlot =
      "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z-0.2\nG0 X12\nG1 Z-0.5\nG1 X20\nG0 Z5\n";
  const struct {
    const char* what;
    std::string source;
    std::string output;
    double step;
    const char* point;  // the point model's verdict
    const char* cutter;
    const char* verdict;  // the verdict under the cutter
  } cases[] = {
      {"a rapid down into the pocket, off the tip's lines, where a flat cutter has cleared",
       onInPocket, rapidInPocket, 0.5, "output line 14: a rapid move into material at Z-0.8",
       "flat:3", ""},
      // A ball or a V leaves the pocket's floor raised between its lines.
      {"the same rapid with a ball", onInPocket, rapidInPocket, 0.5,
       "output line 14: a rapid move into material at Z-0.8", "ball:3",
       "output line 14: a rapid move into material: the cutter at Z-0.799349 below its top at "
       "Z-0.645218, in the cell at X4.875 Y0.9375 mm"},
      {"the same rapid with a V", onInPocket, rapidInPocket, 0.5,
       "output line 14: a rapid move into material at Z-0.8", "v:3:90",
       "output line 14: a rapid move into material: the cutter at Z-0.755806 below its top at "
       "Z-0.03125, in the cell at X4.875 Y0.9375 mm"},
      // The point model reads the two holes as one, in one of its cells.
      {"a plunge a hair beside a hole: the flat cutter's rim goes into fresh material",
       "G0 X0.01 Y0.01 Z5\nG1 Z-1 F100\nG0 Z5\nG0 X0.04 Y0.04\nG1 Z-1.4\nG0 Z5\n",
       "G0 X0.01 Y0.01 Z5\nG1 Z-0.5 F100\nG1 Z-1\nG0 Z5\nG0 X0.04 Y0.04\nG1 Z-1.4\nG0 Z5\n", 0.5,
       "", "flat:3",
       "output line 6: a feed move cuts 1.4 mm at once, more than Max step, in the cell at "
       "X0.5625 Y1.3125 mm"},
      {"the same with a ball, whose rim is high",
       "G0 X0.01 Y0.01 Z5\nG1 Z-1 F100\nG0 Z5\nG0 X0.04 Y0.04\nG1 Z-1.4\nG0 Z5\n",
       "G0 X0.01 Y0.01 Z5\nG1 Z-0.5 F100\nG1 Z-1\nG0 Z5\nG0 X0.04 Y0.04\nG1 Z-1.4\nG0 Z5\n", 0.5,
       "", "ball:3", ""},
      // The source's rapid into the tab excuses, for a point, every rapid
      // into material; with a cutter only those where the source's does.
      {"a rapid down beside the slot, into material the source feeds into",
       tabSlot + "G0 X0 Y1.6\nG1 Z-0.5\nG1 X20\nG0 Z5\n",
       tabSlot + "G0 X0 Y1.6\nG0 Z-0.5\nG1 X20\nG0 Z5\n", 0.5, "", "flat:3",
       "output line 10: a rapid move into material: the cutter at Z-0.5 below its top at Z0, in "
       "the cell at X-1.5 Y1.125 mm"},
      {"the source's own rapid into the tab", tabSlot, tabSlot, 0.5, "", "flat:3", ""},
      // What the cutter model catches, as the point model does.
      {"a pass deeper than the source", "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n",
       "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z5\nG0 X0\nG1 Z-1\nG1 X10\nG0 Z5\nG0 X0\n"
       "G1 Z-1.2\nG0 Z5\n",
       0.5,
       "the output cuts deeper than the source: Z-1.2 where the source cuts Z-1, in the cell at "
       "X-0.05 Y-0.05 mm",
       "flat:3",
       "output line 10: a move cuts deeper than the source: Z-1.2 where the source leaves Z-1, in "
       "the cell at X-1.5 Y-0.5625 mm"},
      {"a last pass left out", "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n",
       "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nG0 Z5\n", 0.5,
       "the output leaves material the source cuts away", "v:6:60",
       "the output leaves material the source cuts away"},
      {"the whole depth at once", "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n",
       "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n", 0.5,
       "output line 2: a feed move cuts 1 mm at once, more than Max step", "ball:6",
       "output line 2: a feed move cuts 0.988258 mm at once, more than Max step, in the cell at "
       "X-0.375 Y-0.375 mm"},
      {"a pass in another spindle state", "G0 X0 Y0 Z5\nG1 Z-1 F100\nG1 X10\nG0 Z5\n",
       "G0 X0 Y0 Z5\nG1 Z-0.5 F100\nG1 X10\nM5\nG0 Z5\nG0 X0\nG1 Z-1\nG1 X10\nG0 Z5\n", 0.5,
       "output line 7: a move cuts in M5 no S coolant off, where the source never cuts so",
       "flat:3",
       "output line 7: a move cuts in M5 no S coolant off, where the source never cuts so, in the "
       "cell at X-1.5 Y-0.5625 mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Verdict(c.source, c.output, c.step, nullptr), c.point);
    EXPECT_EQ(Verdict(c.source, c.output, c.step, c.cutter), c.verdict);
  }
}

// A cutter of this kind clears around each tool position at least what a
// point there does, at every height: every conversion the point model
// passes, each of these cutters passes too.
TEST(CutterModel, PassesEveryConversionThePointModelPasses) {
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(KESTROW_FIXTURES_DIR))
    files.push_back(f.path());
  std::sort(files.begin(), files.end());
  int judged = 0;
  for (const auto& file : files) {
    const std::string source = ReadFile(file.string());
    for (const double step : {0.5}) {
      OutputBuffer out;
      const ConversionResult result = ConvertText(source, step, out);
      if (result.Error || result.Failed) continue;
      const std::string output = out.ToString();
      if (Verdict(source, output, step, nullptr) != "") continue;
      ++judged;
      for (const char* cutter : {"flat:3", "ball:6", "v:6:60"}) {
        SCOPED_TRACE(file.filename().string() + " at " + std::to_string(step) + " with " + cutter);
        EXPECT_EQ(Verdict(source, output, step, cutter), "");
      }
    }
  }
  EXPECT_GT(judged, 0);
}

TEST(CutterModel, ReadsTheCutterText) {
  const struct {
    const char* text;
    std::optional<ModelCutter> cutter;
  } cases[] = {
      {"flat:3", ModelCutter{ModelCutter::Shape::Flat, 3, 0}},
      {"BALL:6.35", ModelCutter{ModelCutter::Shape::Ball, 6.35, 0}},
      {"v:6:60", ModelCutter{ModelCutter::Shape::V, 6, 60}},
      {"flat:", std::nullopt},
      {"flat:0", std::nullopt},
      {"flat:3:90", std::nullopt},
      {"v:6", std::nullopt},
      {"v:6:180", std::nullopt},
      {"bull:6", std::nullopt},
      {"program", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ModelCutter> got = ReadModelCutter(c.text);
    ASSERT_EQ(got.has_value(), c.cutter.has_value());
    if (!got) continue;
    EXPECT_EQ(got->Kind, c.cutter->Kind);
    EXPECT_EQ(got->DiameterMm, c.cutter->DiameterMm);
    EXPECT_EQ(got->AngleDegrees, c.cutter->AngleDegrees);
  }
}

}  // namespace
}  // namespace kw::test
