#include "number/NumberSyntax.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "number/Errors.h"

namespace kw {
namespace {

constexpr double kNotANumber = -12345.678;  // a marker no case expects as a value
constexpr double kOverflow = 98765.4321;    // likewise

// What a caller storing the number as a double sees.
double Stored(const std::string& text) {
  const auto v = ReadNumber(text);
  if (!v) return kNotANumber;
  try {
    return StoreDouble(*v);
  } catch (const EOverflow&) {
    return kOverflow;
  }
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
  const char* text;
  double expected;
};

TEST(NumberSyntax, Table) {
  const Case cases[] = {
      {"12.5", 12.5},
      {"007", 7},
      {"+.5", 0.5},
      {"5.", 5},
      {".", 0},
      {"-.", -0.0},
      {"-0", -0.0},
      {".E1", 0},
      {"", kNotANumber},
      {"+", kNotANumber},
      {"-", kNotANumber},
      {"E5", kNotANumber},
      {"1E", 1},
      {"1E+", 1},
      {"1E-", 1},
      {"1e-3", 0.001},
      {"1E+2", 100},
      {"   7   ", 7},
      {"\t7", kNotANumber},
      {"7\t", kNotANumber},
      {"- 5", kNotANumber},
      {"1 E5", kNotANumber},
      {"1 5", kNotANumber},
      {"1.2.3", kNotANumber},
      {"1,5", kNotANumber},
      {"1E--5", kNotANumber},
      {"0x10", kNotANumber},
      {"inf", kNotANumber},
      {"nan", kNotANumber},
      {"++1", kNotANumber},
      {"1.7976931348623157E308", DBL_MAX},
      {"1.8E308", kOverflow},
      {"1E0500", kOverflow},
      {"-1E0500", kOverflow},
      {"1E4999", kNotANumber},
      {"1E5000", kNotANumber},
      {"1E0004999", kNotANumber},  // leading zeros of the exponent cost nothing
      {"1E-400", 0},
      {"-1E-400", -0.0},
      {"1E-4999", 0},
      {"4.9406564584124654E-324", 4.9406564584124654E-324},  // smallest subnormal
      {"2.2250738585072014E-308", DBL_MIN},
      {"0.1", 0.1},
      {"-1.6", -1.6},
      {"123456789012345678", 123456789012345678.0},
      {"0.30000000000000004", 0.30000000000000004},
  };
  for (const Case& c : cases) {
    const double got = Stored(c.text);
    EXPECT_TRUE(SameBits(got, c.expected))
        << "text \"" << c.text << "\": got " << got << ", want " << c.expected;
  }
}

TEST(NumberSyntax, ExponentReadingStopsAt500) {
  // The digit that brings the exponent to 500 or more is the last one read.
  EXPECT_TRUE(ReadNumber("1E499"));
  EXPECT_TRUE(ReadNumber("0E4990"));    // 499, then 4990: still read
  EXPECT_FALSE(ReadNumber("0E49901"));  // a digit after 4990
  EXPECT_FALSE(ReadNumber("1E50000"));
  EXPECT_TRUE(ReadNumber("0E4999"));  // zero stays zero, however scaled
  EXPECT_EQ(Stored("0E4999"), 0.0);
}

TEST(NumberSyntax, EveryDigitCounts) {
  // No cut-off after some number of digits: a long tail still decides.
  const std::string longOne = "0." + std::string(400, '0') + "1E401";
  EXPECT_EQ(Stored(longOne), 1.0);
  EXPECT_EQ(Stored("1" + std::string(300, '0')), 1E300);
  EXPECT_EQ(Stored("1" + std::string(300, '0') + "E-300"), 1.0);
}

TEST(NumberSyntax, BeyondTheExtendedRangeIsNotANumber) {
  // 4933 digits read as one whole number exceed the extended range, even
  // behind the decimal point.
  EXPECT_FALSE(ReadNumber("9" + std::string(4933, '9')));
  EXPECT_FALSE(ReadNumber("0." + std::string(4934, '9')));
  // Far below it, a long run of fraction digits is fine.
  EXPECT_EQ(Stored("0." + std::string(10000, '0')), 0.0);
}

TEST(NumberSyntax, AScaleOfTenToMinus5120OrBelowGivesZeroOutright) {
  // Even where the digits themselves are large enough for the value to be
  // an ordinary double (here about 1.1E-192).
  const std::string text = "0." + std::string(191, '0') + std::string(4932, '1');
  ASSERT_TRUE(ReadNumber(text));
  EXPECT_TRUE(ReadNumber(text)->IsZero());
  EXPECT_EQ(Stored("-0." + std::string(200, '0') + "1E-4999"), -0.0);
}

TEST(NumberSyntax, PlainDecimalsReadQuicklyAsInFull) {
  const char* const texts[] = {"0",      "-0",       "-0.000",  "+.5",     "5.",
                               ".5",     "12.446",   "-1.6",    "0.1",     "1.00000",
                               "0.12345", "123456789012345678", "0.30000000000000004",
                               "9007199254740991",   "9007199254740992",   "-900719925474.0991",
                               "900719925474.0993",  "90071992547409.93"};
  for (const char* t : texts)
    EXPECT_TRUE(SameBits(ReadPlainDecimal(t), Stored(t))) << "text \"" << t << "\"";
  // Units of every size up to 2^53 and beyond, with 0 to 6 decimals.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int n = 0; n < 200000; ++n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const std::uint64_t units = state >> (state % 40 + 10);
    const int decimals = static_cast<int>(state % 7);
    std::string t = std::to_string(units);
    if (decimals > 0) {
      if (t.size() <= static_cast<std::size_t>(decimals))
        t.insert(0, static_cast<std::size_t>(decimals) + 1 - t.size(), '0');
      t.insert(t.size() - static_cast<std::size_t>(decimals), ".");
    }
    if (n % 2) t.insert(0, "-");
    ASSERT_TRUE(SameBits(ReadPlainDecimal(t), Stored(t))) << "text \"" << t << "\"";
  }
}

TEST(NumberSyntax, PlainDecimalsAsWholeUnitsExactly) {
  const struct {
    const char* text;
    bool read;
    std::int64_t units;  // of 10^-6, at most six digits before the point
  } cases[] = {
      {"0", true, 0},
      {"-0.000", true, 0},
      {"+.5", true, 500000},
      {"5.", true, 5000000},
      {"-12.446", true, -12446000},
      {"999999.999999", true, 999999999999},
      {"-999999.999999", true, -999999999999},
      {"1000000", false, 0},
      {"0000001", false, 0},          // seven digits, if only zeros
      {"0.0000001", false, 0},        // a seventh place
      {"0.1000000", false, 0},        // even a zero
      {"123456789012345678", false, 0},
      {"1234567890123456789", false, 0},  // more digits than a plain decimal
      {"123456789012345678901234567890", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"1.2.3", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    std::int64_t units = 7;
    EXPECT_EQ(ReadPlainUnits(c.text, 6, 6, units), c.read) << c.text;
    if (c.read) EXPECT_EQ(units, c.units) << c.text;
  }
}

TEST(NumberSyntax, ReadNumberOr0ForTheMaxStepBox) {
  EXPECT_EQ(ReadNumberOr0(" 0.1 "), 0.1);
  EXPECT_EQ(ReadNumberOr0("\t9.99\r"), 9.99);  // the box trims all blanks
  EXPECT_EQ(ReadNumberOr0("0,1"), 0.0);
  EXPECT_EQ(ReadNumberOr0("abc"), 0.0);
  EXPECT_EQ(ReadNumberOr0(""), 0.0);
  EXPECT_EQ(ReadNumberOr0("9.99999999999999999"), 10.0);  // nearest double is 10
  EXPECT_TRUE(std::isinf(ReadNumberOr0("1E400")));
  EXPECT_LT(ReadNumberOr0("-1E400"), 0);
}

}  // namespace
}  // namespace kw
