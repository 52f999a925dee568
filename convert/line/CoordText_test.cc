/*
 * Tests the number text written for coordinates, the value in thousandths that this text stands
 * for, and the rewriting of a line's Z word. Fixed tables pin the edge cases, while long
 * pseudo-random runs compare the results with a second calculation made by other means. The two
 * number functions must agree, because one judges a step by what the other writes.
 */
#include "convert/line/CoordText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <regex>
#include <string>

#include "number/Errors.h"

namespace kw {
namespace {

struct Case {
  double value;
  const char* text;
};

TEST(FormatCoord, Table) {
  // Several rows turn on the stored double, not the decimal as typed. 1.0005 is held slightly
  // below the half and gives "1", and 123.455 likewise gives "123.45", while 100.125 is exact in
  // binary, a true half, and rounds up to "100.13". From 99999.5 the fifth digit carries over and
  // the exponent form begins.
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.0004, "0"},
      {-0.0004, "0"},
      {0.0005, "0.001"},
      {0.0625, "0.063"},
      {-0.0625, "-0.063"},
      {1.5, "1.5"},
      {2, "2"},
      {10, "10"},
      {100, "100"},
      {-1.6, "-1.6"},
      {0.1 * 3, "0.3"},
      {-0.25 / 3, "-0.083"},
      {-0.25 / 3 * 2, "-0.167"},
      {12.3456, "12.346"},
      {1.0005, "1"},
      {99.9995, "99.999"},
      {123.456, "123.46"},
      {123.455, "123.45"},
      {100.125, "100.13"},
      {1234.5678, "1234.6"},
      {12345.678, "12346"},
      {12344.5, "12345"},
      {-12344.5, "-12345"},
      {99999.4, "99999"},
      {99999.5, "1E005"},
      {123456.7, "1.2346E005"},
      {-123456.7, "-1.2346E005"},
      {1000000, "1E006"},
      {120000, "1.2E005"},
      {9223372036854774.0, "9.2234E015"},
      {-9223372036854774.0, "-9.2234E015"},
      {0.001, "0.001"},
      {0.01, "0.01"},
      {0.1, "0.1"},
      {0.4, "0.4"},
      {2.75, "2.75"},
      {1E-300, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCoord(c.value), c.text) << "value " << c.value;
}

TEST(FormatCoord, ValuesWithoutAThousandthsCountAreInvalid) {
  // The first value is the very next double after 9223372036854774, which the table above still
  // formats; times 1000 it passes the signed 64-bit range.
  const double bad[] = {9223372036854776.0, -9223372036854776.0, 1E300,
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double x : bad) {
    try {
      FormatCoord(x);
      ADD_FAILURE() << "no error for " << x;
    } catch (const EInvalidOp& e) {
      EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
  }
}

// The five-digit rounding decided on the exact stored value, worked out
// independently: the exact decimal expansion of c, cut at five digits, up
// when the sixth is 5 or more.
double ExpectedRounding(double c) {
  // The callers' values are zero-free counts of thousandths, so 0.001 is the smallest. Its lowest
  // bit is 2^-62, so 120 decimals hold the whole expansion and the buffer has room to spare.
  char buf[200];
#ifdef __cpp_lib_to_chars
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(c), std::chars_format::scientific, 120);
  std::string s(buf, r.ptr);
#else
  // A C++ library without the floating-point to_chars (the WebAssembly
  // build's): its C library's printf writes the exact expansion too.
  std::string s(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.120e", std::fabs(c))));
#endif
  const std::size_t e = s.find('e');
  const int exp10 = std::atoi(s.c_str() + e + 1);
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  long long five = std::stoll(digits.substr(0, 5));
  // Looking at the sixth digit alone is enough because the expansion is exact. The double nearest
  // 123.455 starts 1.23454, so the digits stay 12345 and the result is 12345e-2, or 123.45.
  if (digits[5] >= '5') ++five;
  // A carry to 100000 needs no special case, since the exponent still scales it correctly. The
  // sign dropped by fabs is put back here.
  return std::copysign(std::strtod((std::to_string(five) + "e" + std::to_string(exp10 - 4)).c_str(), nullptr), c);
}

TEST(FormatCoord, FiveDigitRoundingMatchesTheExactExpansion) {
  // Allows no trailing zero after a point, no plus sign, and only three-digit exponents from 005
  // to 015.
  const std::regex grammar(R"(0|-?([1-9][0-9]*|0)(\.[0-9]*[1-9])?|-?[1-9](\.[0-9]*[1-9])?E0(0[5-9]|1[0-5]))");
  // The fixed seed makes each run test the same values, so a failure can be repeated.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 200000; ++i) {
    // Thousandths counts over every magnitude, with many halves at the
    // fifth digit among them.
    const int digits = 1 + static_cast<int>(random() % 19);
    long long k = static_cast<long long>(random() % 9223372036854775807ULL);
    // Dividing by ten spreads the counts over all lengths; left alone, nearly all of them would
    // have 18 or 19 digits.
    for (int d = 19; d > digits; --d) k /= 10;
    if (k == 0) continue;
    const double c = static_cast<double>(static_cast<long double>(k) / 1000.0L);
    // Close to the top, the conversion to double can round up to 9223372036854776, which
    // FormatCoord refuses.
    if (c >= 9223372036854774.0) continue;
    const double x = (i & 1) ? -c : c;
    const std::string text = FormatCoord(x);
    ASSERT_TRUE(std::regex_match(text, grammar)) << text;
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), ExpectedRounding(x)) << "k=" << k << " text=" << text;
  }
}

// The written value, for judging a step: the number FormatCoord writes, in
// thousandths, on both sides of the five-digit limit.
TEST(WrittenThousandths, IsTheValueFormatCoordWrites) {
  const struct {
    double value;
    std::int64_t thousandths;
  } cases[] = {
      {0, 0},           {-0.0004, 0},          {-0.1255, -126},      {0.12549999, 125},
      {-99.9994, -99999}, {99.9996, 100000},   {123.456, 123460},    {-123456.7, -123460000},
      {1e14, 100000000000000000},
  };
  for (const auto& c : cases) EXPECT_EQ(WrittenThousandths(c.value), c.thousandths) << c.value;
  // 2e15 still has a thousandths count and FormatCoord can write it; the error comes from this
  // function's own limit of 10^15.
  EXPECT_THROW(WrittenThousandths(2e15), EInvalidOp);
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // A fraction from 0 up to 1 with 53 random bits, scaled by 10^-3 to 10^10, so both sides of
    // the five-digit limit at 100 are met.
    const double v = std::ldexp(static_cast<double>(random() >> 11), -53) *
                     std::pow(10.0, static_cast<int>(random() % 14) - 3) * (i % 2 ? -1 : 1);
    const std::string text = FormatCoord(v);
    const double read = std::strtod(text.c_str(), nullptr);  // "1.2346E006" too
    // Rounding removes the small binary error of the text read back and multiplied by 1000.
    ASSERT_EQ(WrittenThousandths(v), std::llround(read * 1000)) << v << " " << text;
  }
}

struct ZCase {
  const char* line;
  double z;
  const char* result;
};

TEST(ReplaceZ, Table) {
  // What is replaced runs from the first Z letter, wherever it stands, to the next space. A tab
  // does not end it, and spaces after it are kept, so four blanks before F100 remain four.
  const ZCase cases[] = {
      {"g01 z-1.6 f100", -0.4, "G01 Z-0.4 F100"},
      {"G01 X10 Z-2", -1, "G01 X10 Z-1"},
      {"  g01   z-1.6    f100  ", -0.4, "G01   Z-0.4    F100"},
      {"z-1", -0.4, "Z-0.4"},
      {"G01 Z-1.6 F100", -0.0, "G01 Z0 F100"},
      {"G01 X1 (ZIGZAG) Z-1", -0.5, "G01 X1 (Z-0.5 Z-1"},
      {"G01 Z-1.6\t F100", -0.4, "G01 Z-0.4 F100"},
      {"G01 Z-1.6\tF100", -0.4, "G01 Z-0.4"},
      {"G01 Z-1 (rough cut)", -0.25, "G01 Z-0.25 (ROUGH CUT)"},
      {"\tG01 Z-1\r", -0.5, "G01 Z-0.5"},
  };
  for (const ZCase& c : cases) EXPECT_EQ(ReplaceZ(c.line, c.z), c.result) << c.line;
}

TEST(ReplaceZ, AFormatErrorLeavesNoLine) {
  EXPECT_THROW(ReplaceZ("G01 Z-1", 1E300), EInvalidOp);
}

}  // namespace
}  // namespace kw
