#include "convert/general/NumberStyle.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(NumberStyle, WholeNumbersWithAPointAreTheProgramsStyle) {
  const struct {
    const char* program;
    bool points;
  } cases[] = {
      {"G0 X10. Y5.\nG1 Z-1. F100.\n", true},
      {"G0 X0 Y0 Z5.\nG1 Z-1.\n", true},        // 0 is 0 in any reading
      {"G0 X10. Y5\n", false},                  // Y5 is read as the program means it
      {"G0 X10.5 Y5.25\n", false},              // no whole number at all
      {"(X10.) G0 X10.5\n", false},             // a comment is no word
      {"(a (Z5) b) G0 X10.\n", true},           // nor one inside a comment
      {"g1 x-3.\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(WritesWholeNumbersWithPoint(c.program), c.points) << c.program;
}

}  // namespace
}  // namespace kw
