#include "number/ExtendedWide.h"

#include <gtest/gtest.h>

#include <cstdint>

// The portable 128-bit steps, which MSVC builds run, against results worked
// out by hand; and the compiler's 128-bit versions, where there are any,
// against the same.
namespace kw::wide {
namespace {

struct MulCase {
  std::uint64_t a, b, hi, lo;
};
const MulCase kMulCases[] = {
    {0x0, 0x0, 0x0, 0x0},
    {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE, 0x1},
    {0x100000000, 0x100000000, 0x1, 0x0},
    {0xFFFFFFFF, 0xFFFFFFFF, 0x0, 0xFFFFFFFE00000001},
    {0x8000000000000000, 0x2, 0x1, 0x0},
    {0xFFFFFFFFFFFFFFFF, 0x1FFFFFFFF, 0x1FFFFFFFE, 0xFFFFFFFE00000001},  // carries through the middle
    {0x8000000100000000, 0x8000000100000000, 0x4000000100000001, 0x0},
    {0xC5851EB851EB851F, 0x8AC7230489E80000, 0x6B13680EF11F9000, 0x26DB992A3B180000},
};

struct DivCase {
  std::uint64_t hi, lo, d, q, rem;
};
const DivCase kDivCases[] = {
    {0x0, 0x1, 0x1, 0x1, 0x0},
    {0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFE},
    {0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF},
    {0x2, 0xFFFFFFFFFFFFFFFF, 0x3, 0xFFFFFFFFFFFFFFFF, 0x2},  // a small divisor, shifted up
    {0xFFFFFFFF, 0x0, 0x100000000, 0xFFFFFFFF00000000, 0x0},
    // The first and the second quotient digit each estimated too high.
    {0x2956DDFDF9D, 0x1BC45, 0x2956DDFDF9E, 0xFFFFFFFFFF9CEAE7, 0x2E925088B3},
    {0xC6AB8081CB367A46, 0xFFFFFFFFFFFFFFFF, 0xC6AB8081CB367A47, 0xFFFFFFFFFFFFFFFF, 0xC6AB8081CB367A46},
    {0x7FFF800000000000, 0x0, 0x800000000000FFFF, 0xFFFEFFFFFFFE0003, 0x7FFF0001FFFB0003},
    {0x1, 0x0, 0x8000000000000001, 0x1, 0x7FFFFFFFFFFFFFFF},
};

TEST(ExtendedWide, Multiply) {
  for (const MulCase& c : kMulCases) {
    const U128 p = MulPortable(c.a, c.b), q = Mul(c.a, c.b);
    EXPECT_EQ(p.Hi, c.hi) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(p.Lo, c.lo) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(q.Hi, c.hi) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(q.Lo, c.lo) << std::hex << c.a << " * " << c.b;
  }
}

TEST(ExtendedWide, Divide) {
  for (const DivCase& c : kDivCases) {
    std::uint64_t r1 = 0, r2 = 0;
    EXPECT_EQ(DivPortable(c.hi, c.lo, c.d, r1), c.q) << std::hex << c.hi << ':' << c.lo << " / " << c.d;
    EXPECT_EQ(r1, c.rem) << std::hex << c.hi << ':' << c.lo << " / " << c.d;
    EXPECT_EQ(Div(c.hi, c.lo, c.d, r2), c.q) << std::hex << c.hi << ':' << c.lo << " / " << c.d;
    EXPECT_EQ(r2, c.rem) << std::hex << c.hi << ':' << c.lo << " / " << c.d;
  }
}

}  // namespace
}  // namespace kw::wide
