// Where the line rules are sound and where they are not: each condition
// of the choice, shown on a program that breaks it alone.
#include "convert/line/LineRulesFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/ConvertFile.h"
#include "convert/line/MoveCmd.h"

namespace kw {
namespace {

// "" when the line rules take the program, else their refusal.
std::string LineRules(const std::string& program, double step = 0.5) {
  OutputBuffer out;
  const ConversionResult r = ConvertText(program, step, out, Rules::Line);
  return r.Error ? ErrorText(r.Error) : "";
}

TEST(LineRulesFit, TheLineRulesTakeWhatTheyReadAsAGCodeReaderDoes) {
  const struct {
    const char* program;
    const char* refusal;
  } cases[] = {
      {"G00 Z2\nG00 X10 Y10\nG01 Z-1.6 F100\nG01 X20 Y10\nG00 Z2\n", ""},
      {"G01 X1 (tool x)\nG00 Z5 (lift)\n", ""},  // a comment's letter after the word
      {"g01 x1.5 y-2\nG01 F300\nM05\n(Z-1)\n", ""},
      {"G20\nG00 Z1\n", "Line 1: a program in inches (G20): G20"},
      {"G00 Z5 (NEXT)\n",
       "Line 1: a move whose X, Y or Z the line rules read differently (glued or tab-joined "
       "words, a letter in a comment, an exponent): G00 Z5 (NEXT)"},
      {"G01 X1Y2\n",
       "Line 1: a move whose X, Y or Z the line rules read differently (glued or tab-joined "
       "words, a letter in a comment, an exponent): G01 X1Y2"},
      {"G01 X1\tY2\n",
       "Line 1: a move whose X, Y or Z the line rules read differently (glued or tab-joined "
       "words, a letter in a comment, an exponent): G01 X1\tY2"},
      {"N10 G01 X1\n",
       "Line 1: a move without a leading G00 to G03 and a space (a modal move, a line number, a "
       "short or glued word): N10 G01 X1"},
      {"G1 Z1\n",
       "Line 1: a move without a leading G00 to G03 and a space (a modal move, a line number, a "
       "short or glued word): G1 Z1"},
      {"G00 X1\nY2\n",
       "Line 2: a move without a leading G00 to G03 and a space (a modal move, a line number, a "
       "short or glued word): Y2"},
      {"G00 X1 G91\n", "Line 1: incremental distance mode (G91): G00 X1 G91"},
      {"G00 X1 Y1 Z1\nG01 Z-1\nG91\nG90\n", "Line 3: incremental distance mode (G91): G91"},
      {"G00 X1 Y1 Z1\nG01 X2 Z-1\n", "Line 2: a plunge that also moves in X or Y: G01 X2 Z-1"},
      {"G00 X1 Y1 Z1\nG02 X1 Y1 Z-1 I1 J0\n", "Line 2: an arc that plunges: G02 X1 Y1 Z-1 I1 J0"},
      {"G00 X1 Y1 Z1\nG01 Z -1\n", "Line 2: a plunge with blanks inside its Z word: G01 Z -1"},
      {"G00 X1 Y1 Z1\nG01 Z-1.0005\n",
       "Line 2: a plunge depth the line rules would round or write with an exponent: "
       "G01 Z-1.0005"},
      {"G00 X1 Y1 Z1\nG01 Z-0.00001\n",
       "Line 2: a plunge depth the line rules would round or write with an exponent: "
       "G01 Z-0.00001"},
      {"G00 X1234.567 Y1 Z1\nG01 Z-1\nG01 X1240\nG00 Z1\n",
       "Line 2: a plunge start the line rules would round or write with an exponent when they "
       "return to it: G01 Z-1"},
      {"G00 X1 Y5025000 Z1\nG01 Z-1\nG01 X2 Y2\nG00 Z1\n",  // "5.025E006"
       "Line 2: a plunge start the line rules would round or write with an exponent when they "
       "return to it: G01 Z-1"},
      {"G00 X1 Y1 Z1\nG00 Z-1\n", "Line 2: a rapid plunge, into the stock below Z 0: G00 Z-1"},
      {"G00 X1 Y1 Z1\nG01 Z-1\nG01 X2\nM30\n",
       "Line 2: a program end or tool change inside a plunge's block: G01 Z-1"},
      {"G00 X1 Y1 Z1\nG01 Z-1\nG01 X2\nT2 M6\nG00 Z1\n",
       "Line 2: a program end or tool change inside a plunge's block: G01 Z-1"},
      {"G00 X1 Y1 Z1\nG01 Z-150\n",
       "Line 2: a plunge of 100 mm or more, whose pass depths the line rules round coarsely: "
       "G01 Z-150"},
      // The line after the block is cut once, at full depth.
      {"G00 X1 Y1 Z1\nG01 Z-1\nG01 X2\nG01 Y2 Z0\n",
       "Line 4: a line that leaves a plunge's depth moving in X or Y: G01 Y2 Z0"},
      {"G00 X1 Y1 Z1\nG02 X1 Y1 I1 J0\nG01 X1 Y1 I1\n", ""},
      {"G00 X1 Y1 Z1\nG01 Z-1\nG02 X1 Y1 Z1 I1 J0\n",  // a full circle on its way up
       "Line 3: a line that leaves a plunge's depth moving in X or Y: G02 X1 Y1 Z1 I1 J0"},
      {"G00 X1 Y1 Z1\nG02 X2 Y1 I0 J0\n",
       "Line 2: an arc whose end is not on its circle: G02 X2 Y1 I0 J0"},
      {"G00 X1 Y1 Z1\nG18\nG02 X2 Z1 I0.5 K0\n", "Line 2: an arc plane other than XY (G18, G19): G18"},
      {"G90.1\n", "Line 1: absolute arc centres (G90.1): G90.1"},
      {"G95\n", "Line 1: a feed mode other than per minute (G93, G95): G95"},
      {"/M08\n", "Line 1: a line the operator may skip (block delete): /M08"},
      // Passes after a spindle stop, or at the block's feed, or with a tool
      // change on the plunge line itself.
      {"G00 X0 Y0 Z5\nM03 S10000\nG01 Z-1 F100\nG01 X10 Y0\nM05\nG00 Z5\nM30\n",
       "Line 3: a spindle command inside a plunge's block, after which the next pass would cut: "
       "G01 Z-1 F100"},
      // Even where the block runs to the end: each pass but the last ends
      // with the spindle stopped.
      {"G00 Z3\nG00 X5 Y5\nG01 Z-0.5 F60\nG01 X8 Y5\nG01 X8 Y9\nM05\n",
       "Line 3: a spindle command inside a plunge's block, after which the next pass would cut: "
       "G01 Z-0.5 F60"},
      // The next pass would plunge at the speed or with the coolant the
      // block left; S and M8 on the plunge line are set again each pass.
      {"G00 X0 Y0 Z5\nM03 S8000\nG01 Z-1 F100\nG01 X10 F300 S12000\nG00 Z5\n",
       "Line 4: a spindle speed, coolant or other machine setting inside a plunge's block, which "
       "the passes after the first would keep: G01 X10 F300 S12000"},
      {"G00 X0 Y0 Z5\nM08\nG01 Z-1 F100\nG01 X10\nM09\nG00 Z5\n",
       "Line 5: a spindle speed, coolant or other machine setting inside a plunge's block, which "
       "the passes after the first would keep: M09"},
      {"G00 X0 Y0 Z5\nG01 Z-1 F100 S9000 M08\nG01 X10\nG00 Z5 M09\n", ""},
      // "10." is ten on a control that reads "10" as 0.010.
      {"G00 X0 Y0 Z5\nG01 Z-1. F100\nG00 Z5\n",
       "Line 2: whole numbers written with a point after them (X10.), which the line rules would "
       "write without it: G01 Z-1. F100"},
      // So is "10.0": a program that writes every whole number with a point
      // is for such a control, whatever the zeros or blanks after it.
      {"G00 X0 Y0 Z5.000\nG01 Z-1.000 F100\nG01 X10.0 Y1.5\nG00 Z5.000\n",
       "Line 1: whole numbers all written with a point (X20.0), for a control that would read "
       "the line rules' own (Z-2, X20) as thousandths: G00 X0 Y0 Z5.000"},
      {"G00 X0 Y0 Z5.000\nG01 Z-1.000 F100\nG01 X10 Y1.5\nG00 Z5.000\n", ""},  // X10 is ten
      // No whole number: nothing says how its control reads "Z-1", which
      // the passes of a 1.5 mm plunge would write, or the lift to "Z10"
      // between passes; with neither, the line rules fit.
      {"G00 X0 Y0 Z0.5\nG01 Z-1.5 F100\nG01 X2.5\nG01 X0\nG00 Z0.5\n",
       "Line 2: a whole number the line rules would write without a point (Z-1), in a program "
       "that writes none so: G01 Z-1.5 F100"},
      {"G00 X0 Y0 Z0.5\nG01 Z-1.2 F100\nG01 X2.5\nG00 Z0.5\n",
       "Line 2: a whole number the line rules would write without a point (Z-1), in a program "
       "that writes none so: G01 Z-1.2 F100"},
      {"G00 X0 Y0 Z0.5\nG01 Z-1.2 F100\nG01 X2.5\nG01 X0\nG00 Z0.5\n", ""},
      {"G00 X0 Y0 Z5\nG01 Z0.5 F60\nG01 Z-1\nG01 X10 Y0 F600\nG00 Z5\n",
       "Line 4: a feed set inside a plunge's block whose plunge line has none: G01 X10 Y0 F600"},
      {"G00 X0 Y0 Z5\nG01 Z-1 F100 T2 M06\nG00 Z5\n",
       "Line 2: a spindle, tool change or end command on a plunge line: G01 Z-1 F100 T2 M06"},
      {"G00 Z1\nG01 Z-1\nG01 X5\nG00 Z1\n",
       "Line 2: a plunge from where the program has not said the tool is: G01 Z-1"},
      {"G00 X1 Y1 Z1\nG54\n", "Line 2: a change of coordinates or tool offset: G54"},
      {"G00 X1 Y1 Z1\nG81 X1 Y1 Z-1 R1\n",
       "Line 2: a drilling cycle, a return home or a move in machine coordinates: "
       "G81 X1 Y1 Z-1 R1"},
      {"G01 X1E2\n", "Line 1: a word this reader does not know: G01 X1E2"},
  };
  for (const auto& c : cases) EXPECT_EQ(LineRules(c.program), c.refusal) << c.program;
}

// The same check with every arc, and every line with I or J, read the
// general reader's long way; other plain lines go the quick way as ever.
std::string LineRulesArcsTheLongWay(const std::string& program) {
  LineRulesFit fit;
  try {
    std::size_t from = 0;
    while (from < program.size()) {
      const std::size_t end = program.find('\n', from);
      const std::string_view line = std::string_view(program).substr(from, end - from);
      TMoveCmd strict;
      ParseMoveCmd(line, strict, true);
      std::size_t length = 0;
      unsigned words = 0;
      TMoveCmd plain;
      if (!ReadPlainMove(line, length, plain, words) || length != line.size() ||
          (words & (kWordI | kWordJ)) != 0 || plain.Command == "G02" || plain.Command == "G03")
        words = LineRulesFit::kNotPlain;
      fit.Line(line, strict, words);
      from = end + 1;
    }
    fit.Finish();
  } catch (const ENotLineRules& e) {
    return e.what();
  }
  return "";
}

TEST(LineRulesFit, PlainLinesAndArcsTakeAQuickWayToTheLongWaysOutcome) {
  const struct {
    const char* program;
    const char* refusal;
  } cases[] = {
      // Off the circle by 0.005 mm, or by 0.1 % of a large radius: at the
      // limit the quick way leaves it to the long way's functions.
      {"G00 X0 Y0 Z1\nG02 X2.0049 Y0 I1 J0\n", ""},
      {"G00 X0 Y0 Z1\nG02 X2.005 Y0 I1 J0\n", ""},
      {"G00 X0 Y0 Z1\nG02 X2.0051 Y0 I1 J0\n",
       "Line 2: an arc whose end is not on its circle: G02 X2.0051 Y0 I1 J0"},
      {"G00 X0 Y0 Z1\nG03 X2000.9 Y0 I1000 J0\n", ""},
      {"G00 X0 Y0 Z1\nG03 X2001 Y0 I1000 J0\n", ""},
      {"G00 X0 Y0 Z1\nG03 X2001.1 Y0 I1000 J0\n",
       "Line 2: an arc whose end is not on its circle: G03 X2001.1 Y0 I1000 J0"},
      {"G02 X5 Y0 I1 J0\n", ""},  // from where the program has not said
      {"G00 X0 Y0\nG02 X2 I1\nG03 Y2 J1\nG02 X2 Y4 I-0 J1\ng03 x2 y1 j-1.5 i0 f300\n", ""},
      {"G00 X0 Y0 Z5\nG01 Z-1\nG02 X2 Y0 I1 J0 F300\nG00 Z5\n",
       "Line 3: a feed set inside a plunge's block whose plunge line has none: "
       "G02 X2 Y0 I1 J0 F300"},
      {"G00 X0 Y0 Z5\nG01 Z-1 F100\nG02 X2 Y0 I1 J0 F300\nG02 X0 Y0 I-1 J0\nG00 Z5\n", ""},
      {"G00 X0 Y0\nG02 X2 Y0 I1 J0 S100\nG01 X1 I2\nG02 I1 J0\n", ""},
      {"G00 X0 Y0\nG02 I1 J0\nX2 Y0\n",
       "Line 3: an arc with neither centre nor radius: X2 Y0"},
      // The general reader's interpreter follows the position through the
      // arcs it has not read, for the lines it reads after them.
      {"G00 X0 Y0 Z1\nG02 X2 Y0 I1 J0\nG20\n",
       "Line 3: a change of units after the tool has moved: G20"},
      {"G00 X0 Y0 Z1\nG01 X2 Y0\nG20\n", "Line 3: a program in inches (G20): G20"},
      {"G00 X923456789012.345678 Y0\nG02 X923456789014.345678 Y0 I1 J0\nG02 Y0 I1 J0\n"
       "G01 X5\nG91 G01 X0.00000001\n",
       "Line 5: a number too long to follow exactly: G91 G01 X0.00000001"},
      {"G02 X2 Y0 I1 J0\nO1001\n", "Line 2: a program number (O) after the first move: O1001"},
      // Near a kilometre and to a millionth, where the numbers as written
      // decide (up to 999999.999999 mm and six places), and past it.
      {"G00 X-999998 Y999999.999999 Z1\nG02 X-999993.995001 Y999999.999999 I2 J0\n", ""},
      {"G00 X-999998 Y999999.999999 Z1\nG02 X-999993.994999 Y999999.999999 I2 J0\n",
       "Line 2: an arc whose end is not on its circle: "
       "G02 X-999993.994999 Y999999.999999 I2 J0"},
      {"G00 X999995.999999 Y0 Z1\nG03 X999999.999999 Y0.0049 I2 J0.000001\n", ""},
      {"G00 X1000000 Y0 Z1\nG03 X1000003.996 Y0 I2 J0\n", ""},
      {"G00 X0 Y0 Z1\nG02 X2.0000001 Y0 I1.0000001 J0\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineRules(c.program), c.refusal) << c.program;
    EXPECT_EQ(LineRulesArcsTheLongWay(c.program), c.refusal) << c.program;
  }
}

TEST(LineRulesFit, ArcsAtTheEdgeOfTheirCircleTakeTheLongWaysOutcome) {
  // Ends off the circle by about 0.005 mm, or 0.1 % of the radius, from
  // starts of every size up to past a kilometre, written to 0 to 7 places.
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const auto text = [](double v, int places) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", places, v);
    return std::string(s);
  };
  for (int n = 0; n < 4000; ++n) {
    const int places = static_cast<int>(next() % 8);
    const double start = static_cast<double>(next() % 2000000) - 1000000.0;
    const double scale = std::pow(10.0, static_cast<double>(next() % 7) - 2);
    const double radius = scale * (1 + static_cast<double>(next() % 1000) / 100);
    const double off = next() % 2 ? 0.005 : 0.001 * radius;
    const double spread = (static_cast<double>(next() % 2001) - 1000) * 1e-5;
    const double end = start + 2 * radius + off * (1 + spread);
    const std::string program = "G00 X" + text(start, places) + " Y0 Z1\nG0" +
                                (next() % 2 ? "2" : "3") + " X" + text(end, places) +
                                " Y0 I" + text(radius, places) + " J0\n";
    ASSERT_EQ(LineRules(program), LineRulesArcsTheLongWay(program)) << program;
  }
}

TEST(LineRulesFit, APlungeFromAnUnknownPointIsSoundWhereTheBlockStaysThere) {
  // Nothing ever moves in X or Y: the line rules write no way back.
  EXPECT_EQ(LineRules("G00 Z1\nG01 Z-1\nG00 Z1\n"), "");
  // The way back to an X the number text writes exactly.
  EXPECT_EQ(LineRules("G00 X12.5 Y3 Z1\nG01 Z-1\nG01 X20\nG00 Z1\n"), "");
}

}  // namespace
}  // namespace kw
