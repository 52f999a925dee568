#include "ui/FormDesc.h"

#include <gtest/gtest.h>

namespace kw::ui {
namespace {

TEST(ScaleToText, ScalesByTheTextHeightOver13RoundingToNearest) {
  const struct {
    int value, textHeight, scaled;
  } cases[] = {
      {121, 13, 121}, {113, 13, 113},  // the designed size is kept as it is
      {121, 16, 149}, {113, 16, 139},  // large fonts: 148.9 and 139.1
      {7, 12, 6},     {18, 12, 17},    // 6.46 and 16.6
      {13, 12, 12},   {0, 16, 0},
      {-11, 16, -14},                  // -13.54
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleToText(c.value, c.textHeight, 13), c.scaled)
        << c.value << " at text height " << c.textHeight;
}

}  // namespace
}  // namespace kw::ui
