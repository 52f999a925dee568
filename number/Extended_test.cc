/*
 * Feeds small expressions to the extended type and compares the outcome with results written out
 * in full, mostly as exact bit patterns. A table row holds its expression as a function, so the
 * arithmetic happens only when the checking loop calls it, with operands made at that moment by
 * the short helpers at the top. Results that stay extended are compared through Check; conversions
 * to double and int64, comparisons and the finite and zero tests have row types and loops of their
 * own. The tests share no state and can run in any order.
 */
#include "number/Extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

// Hard cases of the extended arithmetic, each with the 80-bit result the
// x87 unit gives.  They run on whichever type the build uses, so the x87
// build checks the unit and the software build checks the software type
// against the same bits.  Values are built through the type's own
// operations where they can be; FromBits names the rest.
//
// Every operand passes through a volatile, so that the x87 build works the
// cases out on the unit at run time: the compiler would otherwise fold
// them, and its folding picks between two NaNs otherwise than the unit.

namespace kw {
namespace {

using E = Extended;

template <class T>
T Opaque(T v) {
  // The read in the return is what counts: the compiler may not assume that it yields the value
  // just stored.
  volatile T copy = v;
  return copy;
}
// One overload for each numeric constructor of the type. An argument must match one exactly: a
// long or long long that is not the platform's int64 type would be ambiguous, hence the
// std::int64_t{...} in the tables. Negative zero has to be written -0.0, since the int -0 is plain
// 0.
E V(double v) { return E(Opaque(v)); }
E V(int v) { return E(Opaque(v)); }
E V(std::int64_t v) { return E(Opaque(v)); }
E V(std::uint64_t v) { return E(Opaque(v)); }
// Also the tables' source of infinities: P(16384) is past the largest exponent.
E P(int n) { return E::Pow2(Opaque(n)); }
// Takes the encoding as it is stored: the sign in bit 15 of se above a 15-bit exponent biased by
// 16383, and in m all 64 significand bits, the leading 1 included. So 1 is 3FFF with
// 8000000000000000.
E X(std::uint16_t se, std::uint64_t m) { return E::FromBits({Opaque(se), Opaque(m)}); }
// Exponent field 7FFF belongs to infinities and NaNs, so 7FFE with every significand bit set is
// the top of the finite range, (2 - 2^-63) 2^16383.
E Largest() { return X(0x7FFE, ~std::uint64_t{0}); }

// Comparing this text rather than the values tells -0 from 0 and lets a NaN match itself, which ==
// would not; a failure then prints both encodings. The text takes 21 characters and its
// terminator, within the 32 of the buffer.
std::string Hex(ExtendedBits b) {
  char s[32];
  std::snprintf(s, sizeof s, "%04X:%016" PRIX64, b.SignExponent, b.Significand);
  return s;
}

// A row for Check. The value is a plain function pointer, so the lambdas in the tables must
// capture nothing.
struct Case {
  const char* what;
  E (*value)();
  std::uint16_t se;
  std::uint64_t m;
};

// A failed row is reported under its description and the loop goes on, so one run shows all the
// rows that are wrong.
void Check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(Hex(c->value().Bits()), Hex({c->se, c->m})) << c->what;
  }
}

// A significand has 64 bits, so from 2^63 up to 2^64 neighbours are 1 apart. 2^64 - 1 + 0.5 lies
// halfway between the odd 2^64 - 1 and 2^64, and goes to the latter, with the exponent one higher.
TEST(Extended, RoundsToNearestTiesToEven) {
  // The product ties work the same way above 2^64, where the step is 2: (2^32 + 1)^2 = 2^64 + 2^33
  // + 1, and the final 1 is half a step. The rows with 2^-100 need the bits far below the rounding
  // place to count still: dropping them would turn a value just off the tie into the tie itself.
  const Case cases[] = {
      {"1 / 3, up", [] { return V(1) / V(3); }, 0x3FFD, 0xAAAAAAAAAAAAAAAB},
      {"0.9 / 0.3, above 3", [] { return V(0.9) / V(0.3); }, 0x4000, 0xC000000000000355},
      {"12345 / 1000, as a number is read", [] { return V(12345) / E::Pow10(3); }, 0x4002, 0xC5851EB851EB851F},
      {"2^64 - 1 + 0.5: a tie, to even up a place",
       [] { return V(~std::uint64_t{0}) + V(0.5); }, 0x403F, 0x8000000000000000},
      {"2^64 - 2 + 0.5: a tie, to even down",
       [] { return V(~std::uint64_t{1}) + V(0.5); }, 0x403E, 0xFFFFFFFFFFFFFFFE},
      {"(2^32 + 1)^2: a product tie, to even down",
       [] { return V(std::int64_t{0x100000001}) * V(std::int64_t{0x100000001}); }, 0x403F, 0x8000000100000000},
      {"(2^32 + 1)(2^32 + 3): a product tie, to even up",
       [] { return V(std::int64_t{0x100000001}) * V(std::int64_t{0x100000003}); }, 0x403F, 0x8000000200000002},
      {"1 - 2^-64, exact", [] { return V(1) - P(-64); }, 0x3FFE, 0xFFFFFFFFFFFFFFFF},
      {"1 - 2^-65: a tie, to 1", [] { return V(1) - P(-65); }, 0x3FFF, 0x8000000000000000},
      {"1 + 2^-64: a tie, to 1", [] { return V(1) + P(-64); }, 0x3FFF, 0x8000000000000000},
      {"1 + 2^-64 + 2^-100: above the tie",
       [] { return (P(-64) + P(-100)) + V(1); }, 0x3FFF, 0x8000000000000001},
      {"1 - (2^-64 + 2^-100): below the tie",
       [] { return V(1) - (P(-64) + P(-100)); }, 0x3FFE, 0xFFFFFFFFFFFFFFFF},
  };
  Check(std::begin(cases), std::end(cases));
}

// Below 2^-16382 the exponent field is 0, the leading bit is clear and the step stays at 2^-16445.
// The square of 2^-8200 is 2^-16400, that is 2^45 steps, hence 0000200000000000.
TEST(Extended, DenormalsAndOverflow) {
  // The smallest normal times 1 - 2^-64 is 2^63 - 0.5 steps, a tie that goes to 2^63; this sets
  // the leading bit, so the exponent field must become 1. At the other end the step is 2^16320,
  // which makes 2^(16383 - 64) half of it, just enough to reach infinity.
  const Case cases[] = {
      {"2^-16445, the smallest denormal", [] { return P(-16445); }, 0x0000, 0x0000000000000001},
      {"2^-16446, half of it: zero", [] { return P(-16446); }, 0x0000, 0},
      {"2^-16382, the smallest normal", [] { return P(-16382); }, 0x0001, 0x8000000000000000},
      {"2^-8200 squared, an exact denormal",
       [] { return P(-8200) * P(-8200); }, 0x0000, 0x0000200000000000},
      {"half the smallest denormal: a tie, to zero",
       [] { return P(-16445) / V(2); }, 0x0000, 0},
      {"1.5 smallest denormals: a tie, to 2", [] { return P(-16445) * V(1.5); }, 0x0000, 2},
      {"2.5 smallest denormals: a tie, to 2", [] { return P(-16445) * V(2.5); }, 0x0000, 2},
      {"3.5 smallest denormals: a tie, to 4", [] { return P(-16445) * V(3.5); }, 0x0000, 4},
      {"the smallest normal / 3, rounded at the denormal's place",
       [] { return P(-16382) / V(3); }, 0x0000, 0x2AAAAAAAAAAAAAAB},
      {"the largest denormal", [] { return P(-16382) - P(-16445); }, 0x0000, 0x7FFFFFFFFFFFFFFF},
      {"the largest denormal and one more: the smallest normal",
       [] { return (P(-16382) - P(-16445)) + P(-16445); }, 0x0001, 0x8000000000000000},
      {"the smallest normal (1 - 2^-64): a tie, up to the smallest normal",
       [] { return P(-16382) * (V(1) - P(-64)); }, 0x0001, 0x8000000000000000},
      {"the largest finite * 2: infinite", [] { return Largest() * V(2); }, 0x7FFF, 0x8000000000000000},
      {"-(the largest finite) * 2", [] { return -Largest() * V(2); }, 0xFFFF, 0x8000000000000000},
      {"the largest finite + half a unit: a tie, up to infinity",
       [] { return Largest() + P(16383 - 64); }, 0x7FFF, 0x8000000000000000},
      {"the largest finite + a quarter unit", [] { return Largest() + P(16383 - 65); }, 0x7FFE, 0xFFFFFFFFFFFFFFFF},
      {"2^16384: infinite", [] { return P(16384); }, 0x7FFF, 0x8000000000000000},
  };
  Check(std::begin(cases), std::end(cases));
}

// Checks signs and payloads, which a comparison of values would miss. An exact cancellation such
// as 5 - 5 gives +0, while invalid operations give one fixed NaN with its sign bit set.
TEST(Extended, ZerosInfinitiesAndNaNs) {
  // Quieting sets bit 62 and keeps the rest, so 8000000000000005 becomes C000000000000005.
  // Widening a double's NaN also moves its payload up 11 bits: 123 becomes 91800, in hexadecimal.
  const Case cases[] = {
      {"-0 + -0", [] { return V(-0.0) + V(-0.0); }, 0x8000, 0},
      {"-0 + 0", [] { return V(-0.0) + V(0); }, 0x0000, 0},
      {"5 - 5", [] { return V(5) - V(5); }, 0x0000, 0},
      {"-5 + 5", [] { return V(-5) + V(5); }, 0x0000, 0},
      {"-0 * 5", [] { return V(-0.0) * V(5); }, 0x8000, 0},
      {"0 / -5", [] { return V(0) / V(-5); }, 0x8000, 0},
      {"-0", [] { return -V(0); }, 0x8000, 0},
      {"1 / 0", [] { return V(1) / V(0); }, 0x7FFF, 0x8000000000000000},
      {"-1 / 0", [] { return V(-1) / V(0); }, 0xFFFF, 0x8000000000000000},
      {"1 / -inf", [] { return V(1) / -(V(1) / V(0)); }, 0x8000, 0},
      {"0 / 0: the default NaN", [] { return V(0) / V(0); }, 0xFFFF, 0xC000000000000000},
      {"inf - inf", [] { return P(16384) - P(16384); }, 0xFFFF, 0xC000000000000000},
      {"0 * inf", [] { return V(0) * P(16384); }, 0xFFFF, 0xC000000000000000},
      {"inf / inf", [] { return P(16384) / P(16384); }, 0xFFFF, 0xC000000000000000},
      {"a signalling NaN operand comes back quiet",
       [] { return X(0x7FFF, 0x8000000000000005) * V(1); }, 0x7FFF, 0xC000000000000005},
      {"of two NaNs, the larger significand",
       [] { return X(0xFFFF, 0xC000000000000002) + X(0x7FFF, 0xC000000000000001); }, 0xFFFF, 0xC000000000000002},
      {"of two NaNs equal but for the sign, the positive",
       [] { return X(0xFFFF, 0xC000000000000001) - X(0x7FFF, 0xC000000000000001); }, 0x7FFF, 0xC000000000000001},
      {"1 - NaN keeps the NaN's sign", [] { return V(1) - X(0x7FFF, 0xC000000000000001); }, 0x7FFF, 0xC000000000000001},
      {"-NaN", [] { return -X(0x7FFF, 0xC000000000000001); }, 0xFFFF, 0xC000000000000001},
      {"Abs of -NaN", [] { return X(0xFFFF, 0xC000000000000001).Abs(); }, 0x7FFF, 0xC000000000000001},
      {"a double signalling NaN widens quiet",
       [] { return V(std::bit_cast<double>(std::uint64_t{0x7FF0000000000123})); }, 0x7FFF, 0xC000000000091800},
  };
  Check(std::begin(cases), std::end(cases));
}

// 2^63 - 0.5 uses all 64 bits, so it is held exactly; the floor of its negative is -2^63, which
// needs the next exponent.
TEST(Extended, WholeNumbersAndConversions) {
  // 10^n is 5^n 2^n, and 5^27 still fits 64 bits where 5^28 does not, so 10^28 is the first power
  // to be rounded. 4608 is 512 * 9, the largest power that Scale in NumberSyntax.cc asks for.
  const Case cases[] = {
      {"Floor(-0.5)", [] { return V(-0.5).Floor(); }, 0xBFFF, 0x8000000000000000},
      {"Trunc(-0.5)", [] { return V(-0.5).Trunc(); }, 0x8000, 0},
      {"Floor(0.5)", [] { return V(0.5).Floor(); }, 0x0000, 0},
      {"Floor(-0)", [] { return V(-0.0).Floor(); }, 0x8000, 0},
      {"Floor(-2.5)", [] { return V(-2.5).Floor(); }, 0xC000, 0xC000000000000000},
      {"Trunc(-2.5)", [] { return V(-2.5).Trunc(); }, 0xC000, 0x8000000000000000},
      {"Floor of a negative denormal", [] { return (-P(-16445)).Floor(); }, 0xBFFF, 0x8000000000000000},
      {"Floor(-(2^63 - 0.5)), carried a place up",
       [] { return (-(V(std::int64_t{INT64_MAX}) + V(0.5))).Floor(); }, 0xC03E, 0x8000000000000000},
      {"Trunc(2^63 - 0.5)", [] { return (V(std::int64_t{INT64_MAX}) + V(0.5)).Trunc(); }, 0x403D, 0xFFFFFFFFFFFFFFFE},
      {"Floor(2^64 - 1), already whole", [] { return V(~std::uint64_t{0}).Floor(); }, 0x403E, 0xFFFFFFFFFFFFFFFF},
      {"2^64 - 1", [] { return V(~std::uint64_t{0}); }, 0x403E, 0xFFFFFFFFFFFFFFFF},
      {"-2^63", [] { return V(std::int64_t{INT64_MIN}); }, 0xC03E, 0x8000000000000000},
      {"-1", [] { return V(-1); }, 0xBFFF, 0x8000000000000000},
      {"0.1", [] { return V(0.1); }, 0x3FFB, 0xCCCCCCCCCCCCD000},
      {"the largest double", [] { return V(DBL_MAX); }, 0x43FE, 0xFFFFFFFFFFFFF800},
      {"the smallest subnormal double", [] { return V(std::numeric_limits<double>::denorm_min()); }, 0x3BCD, 0x8000000000000000},
      {"-0.0", [] { return V(-0.0); }, 0x8000, 0},
      {"10^19", [] { return E::Pow10(19); }, 0x403E, 0x8AC7230489E80000},
      {"10^27, the last exact one", [] { return E::Pow10(27); }, 0x4058, 0xCECB8F27F4200F3A},
      {"10^28, rounded", [] { return E::Pow10(28); }, 0x405C, 0x813F3978F8940984},
      {"10^333, worked out on the spot", [] { return E::Pow10(333); }, 0x4451, 0x933E37A534CBAAE8},
      {"10^4000, worked out on the spot", [] { return E::Pow10(4000); }, 0x73E6, 0xD1BA8323FE558C61},
      {"10^4608", [] { return E::Pow10(4608); }, 0x7BCA, 0xAE3511626ED559F0},
  };
  Check(std::begin(cases), std::end(cases));
}

// A double's subnormals have fewer bits, so rounding to 53 bits first and to the subnormal place
// afterwards would round twice. 2^-1075 (1 + 2^-63) would lose its last bit in the first step,
// become a tie and end as 0; rounded once it is the smallest subnormal.
TEST(Extended, ToDoubleRoundsOnceIntoDoublesRange) {
  struct DoubleCase {
    const char* what;
    E (*value)();
    std::uint64_t bits;
  };
  // The largest double has a step of 2^971, so adding 2^970 is the tie that overflows. StoreDouble
  // depends on the infinity this gives to throw EOverflow.
  const DoubleCase cases[] = {
      {"1 + 2^-53: a tie, to even down", [] { return V(1) + P(-53); }, 0x3FF0000000000000},
      {"1 + 3 2^-53: a tie, to even up", [] { return V(1) + V(3) * P(-53); }, 0x3FF0000000000002},
      {"1 + 2^-53 + 2^-63: above the tie",
       [] { return V(1) + P(-53) + P(-63); }, 0x3FF0000000000001},
      {"the largest double + half a unit: a tie, up to infinity",
       [] { return V(DBL_MAX) + P(970); }, 0x7FF0000000000000},
      {"the largest double + a quarter unit", [] { return V(DBL_MAX) + P(969); }, 0x7FEFFFFFFFFFFFFF},
      {"2^1024", [] { return P(1024); }, 0x7FF0000000000000},
      {"2^-1075: a tie, to the even zero", [] { return P(-1075); }, 0},
      {"-2^-1075 (1 + 2^-63): above the tie",
       [] { return -(P(-1075) * (V(1) + P(-63))); }, 0x8000000000000001},
      {"2^-1076: zero", [] { return P(-1076); }, 0},
      {"3 2^-1076: up to the smallest subnormal", [] { return V(3) * P(-1076); }, 1},
      {"3 2^-1075: a subnormal tie, to even 2", [] { return V(3) * P(-1075); }, 2},
      {"the largest subnormal + half a unit: up to the smallest normal",
       [] { return V(std::int64_t{(std::int64_t{1} << 52) - 1}) * P(-1074) + P(-1075); },
       0x0010000000000000},
      {"an extended denormal: zero", [] { return P(-16445); }, 0},
      {"a negative extended denormal: -0", [] { return -P(-16445); }, 0x8000000000000000},
      {"a NaN keeps its sign and the top of its payload",
       [] { return X(0xFFFF, 0xC000000000000800); }, 0xFFF8000000000001},
      {"0.1 comes back unchanged", [] { return V(0.1); }, 0x3FB999999999999A},
  };
  for (const DoubleCase& c : cases) {
    // Compared as bits, so that the sign of a zero and the payload of a NaN are checked too.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.value().ToDouble()), c.bits) << c.what;
  }
}

// The rows stay inside the int64 range, as ToInt64 requires; -2^63 is its lowest value, and +2^63
// would already be outside.
TEST(Extended, ToInt64Truncates) {
  struct IntCase {
    const char* what;
    E (*value)();
    std::int64_t expected;
  };
  const IntCase cases[] = {
      {"-2^63", [] { return -P(63); }, INT64_MIN},
      {"2^63 - 1", [] { return V(std::int64_t{INT64_MAX}); }, INT64_MAX},
      {"2^62 + 0.5", [] { return P(62) + V(0.5); }, std::int64_t{1} << 62},
      {"-1.5", [] { return V(-1.5); }, -1},
      {"0.9", [] { return V(0.9); }, 0},
      {"-0.9", [] { return V(-0.9); }, 0},
      {"a denormal", [] { return P(-16445); }, 0},
  };
  for (const IntCase& c : cases) EXPECT_EQ(c.value().ToInt64(), c.expected) << c.what;
}

// The five operators are checked separately because none follows from another by negation once a
// NaN is involved: both a <= b and a > b are then false.
TEST(Extended, ComparesAsIeee) {
  struct CompareCase {
    const char* what;
    E (*a)();
    E (*b)();
    bool eq, lt, le, gt, ge;
  };
  auto nan = [] { return V(0) / V(0); };
  // The flags stand in the order ==, <, <=, >, >=. Negative pairs are there because a larger
  // magnitude then means a smaller value, and the denormal pairs because neighbours can differ in
  // the exponent field.
  const CompareCase cases[] = {
      {"NaN, 1", nan, [] { return V(1); }, false, false, false, false, false},
      {"1, NaN", [] { return V(1); }, nan, false, false, false, false, false},
      {"NaN, the same NaN", nan, nan, false, false, false, false, false},
      {"-0, 0", [] { return V(-0.0); }, [] { return V(0); }, true, false, true, false, true},
      {"the smallest denormal, 0", [] { return P(-16445); }, [] { return V(0); }, false, false, false, true, true},
      {"-(the smallest denormal), -0", [] { return -P(-16445); }, [] { return V(-0.0); }, false, true, true, false, false},
      {"the smallest normal, the largest denormal", [] { return P(-16382); },
       [] { return P(-16382) - P(-16445); }, false, false, false, true, true},
      {"1, 1 + 2^-63", [] { return V(1); }, [] { return V(1) + P(-63); }, false, true, true, false, false},
      {"-1, -(1 + 2^-63)", [] { return V(-1); }, [] { return -(V(1) + P(-63)); }, false, false, false, true, true},
      {"-inf, -(the largest finite)", [] { return -P(16384); }, [] { return -Largest(); }, false, true, true, false, false},
      {"inf, inf", [] { return P(16384); }, [] { return P(16384); }, true, false, true, false, true},
      {"-1, 1", [] { return V(-1); }, [] { return V(1); }, false, true, true, false, false},
  };
  for (const CompareCase& c : cases) {
    const E a = c.a(), b = c.b();
    EXPECT_EQ(a == b, c.eq) << c.what;
    EXPECT_EQ(a < b, c.lt) << c.what;
    EXPECT_EQ(a <= b, c.le) << c.what;
    EXPECT_EQ(a > b, c.gt) << c.what;
    EXPECT_EQ(a >= b, c.ge) << c.what;
  }
}

TEST(Extended, FiniteAndZero) {
  struct ClassCase {
    const char* what;
    E (*value)();
    bool finite, zero;
  };
  // A NaN is neither finite nor zero, and a denormal is not zero although its exponent field is 0
  // as a zero's is.
  const ClassCase cases[] = {
      {"0", [] { return V(0); }, true, true},
      {"-0", [] { return V(-0.0); }, true, true},
      {"a denormal", [] { return P(-16445); }, true, false},
      {"the largest finite", Largest, true, false},
      {"-inf", [] { return -P(16384); }, false, false},
      {"NaN", [] { return V(0) / V(0); }, false, false},
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(c.value().IsFinite(), c.finite) << c.what;
    EXPECT_EQ(c.value().IsZero(), c.zero) << c.what;
  }
}

}  // namespace
}  // namespace kw
