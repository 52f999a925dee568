/*
 * Checks exact decimals through their text, arithmetic, comparison and limits. Values are made
 * from units and a scale, digit by digit with the builder, or from a double, and are compared as
 * text or as Decimals. Several cases sit right at the 18 decimals or the 64-bit limit, where a
 * result must be exact or be refused.
 */
#include "number/Decimal.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace kw {
namespace {

Decimal D(std::int64_t units, int scale) { return Decimal::FromUnits(units, scale); }

TEST(Decimal, TextIsShortAndExact) {
  // Units with trailing zeros, such as 1000 at scale 3, check that the text comes from the reduced
  // form.
  const struct {
    Decimal value;
    const char* text;
  } cases[] = {
      {D(0, 0), "0"},           {D(-0, 3), "0"},         {D(5, 1), "0.5"},
      {D(-5, 1), "-0.5"},       {D(12446, 3), "12.446"}, {D(1000, 3), "1"},
      {D(-1, 18), "-0.000000000000000001"},              {D(INT64_MAX, 0), "9223372036854775807"},
      {D(120, 1), "12"},        {D(7, 5), "0.00007"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.Text(), c.text);
}

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ(D(1, 1) + D(2, 1), D(3, 1));  // 0.1 + 0.2 is 0.3, no tail
  EXPECT_EQ(D(15, 1) - D(15, 1), Decimal());
  EXPECT_EQ(D(73, 3).Times(254, 1), D(18542, 4));  // 0.073 in is 1.8542 mm
  // Zero has scale 0, so these two comparisons have to align their operands first.
  EXPECT_LT(D(-1, 3), Decimal());
  EXPECT_GT(D(1, 18), Decimal());
  EXPECT_EQ(D(100, 2), Decimal::Whole(1));  // one form for one value
  EXPECT_THROW(D(INT64_MAX, 0) + D(1, 0), EDecimalRange);
  // The first difference, 0.999999999999999999, still fits; taking INT64_MAX from it would need 37
  // digits.
  EXPECT_THROW(D(1, 0) - D(1, 18) - D(INT64_MAX, 0), EDecimalRange);
}

TEST(Decimal, BuilderTakesDigitsAsAReaderMeetsThem) {
  const struct {
    const char* digits;  // "." marks the point
    const char* text;    // "" where the number is too long
  } cases[] = {
      {"007", "7"},           {"5.", "5"},      {".5", "0.5"},    {"1.2500", "1.25"},
      {"0.000000000000000001", "0.000000000000000001"},
      {"1.0000000000000000000000000", "1"},  // trailing zeros cost nothing
      {"123456789012345678", "123456789012345678"},
      {"1234567890123456789012", ""},        // more digits than 64 bits hold
      {"0.0000000000000000001", ""},         // more decimals than 18
  };
  for (const auto& c : cases) {
    DecimalBuilder b;
    bool point = false, ok = true;
    for (const char* p = c.digits; *p; ++p) {
      if (*p == '.') point = true;
      else ok = ok && b.Digit(*p - '0', point);
    }
    EXPECT_EQ(ok ? b.Value().Text() : "", c.text) << c.digits;
  }
}

TEST(Decimal, ShortestIsWhatTheUserTyped) {
  EXPECT_EQ(ShortestDecimal(0.1).Text(), "0.1");
  // Needs all 17 digits, the last precision tried.
  EXPECT_EQ(ShortestDecimal(0.30000000000000004).Text(), "0.30000000000000004");
  EXPECT_EQ(ShortestDecimal(9.99).Text(), "9.99");
  EXPECT_EQ(ShortestDecimal(1e-5).Text(), "0.00001");
  EXPECT_EQ(ShortestDecimal(2.5).Text(), "2.5");
  EXPECT_EQ(ShortestDecimal(0.0).Text(), "0");
  // The zeros are only counted; the digit after them pushes the scale past 18 and is refused.
  EXPECT_THROW(ShortestDecimal(1e-300), EDecimalRange);
}

}  // namespace
}  // namespace kw
