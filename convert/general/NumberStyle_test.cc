#include "convert/general/NumberStyle.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(NumberStyle, WholeNumbersGetAPointUnlessTheSourceWritesOneWithout) {
  const struct {
    const char* program;
    bool points;
  } cases[] = {
      {"G0 X10. Y5.\nG1 Z-1. F100.\n", true},
      {"G0 X20.0 Y10.000\nG1 Z-1.000\n", true},  // zeros after the point
      {"G0 X20 . Y10 .\nG1 Z - 1 .\n", true},    // blanks inside a number mean nothing
      {"G0 X0 Y0 Z5.\nG1 Z-1.\n", true},         // 0 is 0 in any reading
      {"G0 X10.5 Y5.25\nG1 Z-1.5\n", true},      // no whole number at all: the safe form
      {"G0 X0 Y0\n", true},
      {"G0 X10. Y5\n", false},                   // Y5 is read as the program means it
      {"G0 X10.5\nG1 Z2\n", false},
      {"G0 X10.\rG1 Z-3\r", false},              // any line end
      {"G1 X1.5 F100\nG4 P2\nN10 G0 X1.5\n", true},  // F, P and N are no axis words
      {"(X10) G0 X10.\n", true},                 // a comment is no word
      {"(a (Z5) b) G0 X10.\n", true},            // nor one inside a comment
      {"G0 X10. ; Z5\n", true},
      {"g1 x-3\n", false},
      {"G1 I5 J0\n", false},
      {"G1 X.5 Y0.\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeNumbersNeedPoint(c.program), c.points) << c.program;
}

TEST(NumberStyle, TheFormOfOneNumber) {
  const struct {
    char letter;
    const char* number;
    WholeForm form;
  } cases[] = {
      {'X', "20.", WholeForm::WithPoint},     {'X', "20.000", WholeForm::WithPoint},
      {'Z', "-2 .", WholeForm::WithPoint},    {'R', "+1.0", WholeForm::WithPoint},
      {'Z', "-2", WholeForm::WithoutPoint},   {'k', "0010", WholeForm::WithoutPoint},
      {'X', "20.5", WholeForm::None},         {'X', "0.", WholeForm::None},
      {'X', "0", WholeForm::None},            {'Y', "-0.000", WholeForm::None},
      {'X', ".5", WholeForm::None},           {'F', "100", WholeForm::None},
      {'Q', "1.", WholeForm::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WholeFormOf(c.letter, c.number), c.form) << c.letter << c.number;
}

}  // namespace
}  // namespace kw
