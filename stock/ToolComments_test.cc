#include "stock/ToolComments.h"

#include <gtest/gtest.h>

#include <string>

namespace kw {
namespace {

constexpr CutterShape F = CutterShape::Flat, B = CutterShape::Ball, V = CutterShape::V;

struct Case {
  const char* comment;
  bool inch;
  int number;
  std::optional<CutterShape> shape;
  double diameter, angle;  // mm, degrees
  const char* notStated;
};

// Each line is of a form a CAM program writes, with values of our own.
TEST(ToolComments, FormsTheProgramsWrite) {
  const Case cases[] = {
      // Tool type, diameter and corner radius (a mill's post header).
      {"T4 D=6. CR=0. - ZMIN=-12. - flat end mill", false, 4, F, 6, 0, ""},
      {"T2  D=0.125 CR=0. - ZMIN=-0.5 - FLAT END MILL", true, 2, F, 3.175, 0, ""},
      {"T3 D=4. CR=0. - ZMIN=-3. - FRESA CON PUNTA PLANA", false, 3, F, 4, 0, ""},
      {"T1 D=2 CR=0 - flat end mill", false, 1, F, 2, 0, ""},
      {"T5 D=3. CR=1.5 - ZMIN=-2. - ball end mill", false, 5, B, 3, 0, ""},
      {"T6 D=10. CR=1. - ZMIN=-4. - bullnose end mill", false, 6, B, 10, 0, ""},
      {"T7 D=2.5 CR=0. TAPER=118DEG - ZMIN=-8. - DRILL", false, 7, V, 2.5, 118, ""},
      {"T8 D=12. CR=0. TAPER=45DEG - ZMIN=-1. - chamfer mill", false, 8, V, 12, 45, ""},
      {"T9 D=2.5 CR=0. - ZMIN=-8. - drill", false, 9, {}, 2.5, 0, "the comment states no point angle"},
      {"T10 D=6. CR=3. - ZMIN=-3. - lollipop mill", false, 10, {}, 6, 0,
       "the comment names a tool the material model does not follow"},
      {"T11 D=6. CR=0. - ZMIN=-3. - FRAISE 2 TAILLES", false, 11, {}, 6, 0,
       "the comment names a tool the material model does not follow"},
      {"T12 D=0. CR=0. - ZMIN=-3. - flat end mill", false, 12, {}, 0, 0,
       "the diameter stated is not greater than 0"},
      // Tool number and diameter alone.
      {"T2 : 6.0", false, 2, {}, 6, 0, "the comment states no shape"},
      {" T0 : 0.125 ", true, 0, {}, 3.175, 0, "the comment states no shape"},
      // A diameter phrase, with or without its unit.
      {"T3 Diameter: 0.8mm", false, 3, {}, 0.8, 0, "the comment states no shape"},
      {"MSG, Change tool bit to cutter diameter 0.03125in", false, -1, {}, 0.79375, 0,
       "the comment states no shape"},
      {"mill diameter 0.00000in", true, -1, {}, 0, 0, "the diameter stated is not greater than 0"},
      {"Compensated Tool Path. Diameter: 5.0", false, -1, {}, 5, 0, "the comment states no shape"},
      // Descriptions: one length with a unit and a tool word.
      {"6mm Endmill001", false, -1, F, 6, 0, ""},
      {"HSS, 4-Flute Endmill, 3mm", false, -1, F, 3, 0, ""},
      {"6MM CRB 3FL 20 LOC", false, -1, {}, 6, 0, "the comment states no shape"},
      {"6mm ball end mill", false, -1, B, 6, 0, ""},
      {"V-bit 90deg 6.35mm", false, -1, V, 6.35, 90, ""},
      {"V-bit 6.35mm", false, -1, {}, 6.35, 0, "the comment states no point angle"},
      {"6mm dovetail cutter", false, -1, {}, 6, 0,
       "the comment names a tool the material model does not follow"},
      // Plausibility: smaller than the program's extent (50 here).
      {"T1 : 60", false, 1, {}, 0, 0, "the diameter stated is not smaller than the program's extent"},
      {"T1 D=2.5 CR=0. - flat end mill", true, 1, {}, 0, 0,
       "the diameter stated is not smaller than the program's extent"},
  };
  for (const Case& c : cases) {
    const ProgramFrame frame{c.inch, c.inch ? 2.0 : 50.0};
    const std::optional<StatedTool> tool = ToolInComment(c.comment, frame);
    ASSERT_TRUE(tool) << c.comment;
    EXPECT_EQ(tool->Number, c.number) << c.comment;
    EXPECT_EQ(tool->Shape, c.shape) << c.comment;
    EXPECT_NEAR(tool->Diameter, c.diameter, 1e-12) << c.comment;
    EXPECT_EQ(tool->Angle, c.angle) << c.comment;
    EXPECT_EQ(tool->NotStated, c.notStated) << c.comment;
    EXPECT_EQ(tool->AsCutter().has_value(), std::string(c.notStated).empty()) << c.comment;
  }
}

TEST(ToolComments, NoToolInOtherComments) {
  for (const char* comment : {"Workpiece 120mm x 80mm, 3mm thick", "milling depth = -0.0730",
                              "Climb milling mode", "Rotate 90 degrees", "M6 T2", "Profile015",
                              "tool change at 0.0000  0.0000  1.5000", "Block-name: G54",
                              "1/4 in ball nose, 0.25in" /* two lengths: which is the diameter? */}) {
    EXPECT_FALSE(ToolInComment(comment, ProgramFrame{false, 100})) << comment;
  }
}

TEST(ToolComments, CommentsOfALine) {
  const auto comments = CommentsOf("G1 X1 (first (inner) part) Y2 (second) ; the rest (of it)");
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[0], "first (inner) part");
  EXPECT_EQ(comments[1], "second");
  EXPECT_EQ(comments[2], " the rest (of it)");
  EXPECT_TRUE(CommentsOf("G0 X1 Y2").empty());
}

TEST(ToolComments, ToolsOfAProgramEachOnce) {
  const std::string program =
      "%\r\n"
      "(T1 D=3. CR=0. - ZMIN=-2. - flat end mill)\r\n"
      "(T2 D=1. CR=0. TAPER=118DEG - ZMIN=-4. - drill)\r\n"
      "T1 M6\r\n"
      "G0 X0 Y0 (T1 D=3. CR=0. - ZMIN=-2. - flat end mill)\r\n"
      "; T3 Diameter: 0.5mm\r\n"
      "M30\r\n";
  const std::vector<StatedTool> tools = ToolsNamed(program, ProgramFrame{false, 40});
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].Number, 1);
  EXPECT_EQ(tools[0].Line, 2u);
  EXPECT_EQ(tools[0].AsCutter(), Cutter::Flat(3));
  EXPECT_EQ(tools[1].AsCutter(), Cutter::V(1, 118));
  EXPECT_EQ(tools[1].Line, 3u);
  EXPECT_EQ(tools[2].Number, 3);
  EXPECT_EQ(tools[2].Line, 6u);
  EXPECT_FALSE(tools[2].AsCutter());
}

}  // namespace
}  // namespace kw
