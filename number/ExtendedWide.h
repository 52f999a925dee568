// 64 x 64 -> 128-bit multiplication and 128 / 64-bit division, the two
// steps of extended arithmetic that do not fit a 64-bit register.  Where
// the compiler has a 128-bit integer they use it; elsewhere (MSVC, some
// 32-bit targets) the portable versions below do the same on 32-bit halves.
// Both are always compiled so the tests can hold one against the other.
#pragma once

#include <bit>
#include <cstdint>

namespace kw::wide {

struct U128 {
  std::uint64_t Hi = 0;
  std::uint64_t Lo = 0;
};

// a * b, on 32-bit halves.
constexpr U128 MulPortable(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // The middle column cannot overflow: three values below 2^32 each.
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
}

// (hi * 2^64 + lo) / d with its remainder, for hi < d (so the quotient fits
// 64 bits): long division in base 2^32 with two-digit quotient estimates,
// each corrected at most twice.
constexpr std::uint64_t DivPortable(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                    std::uint64_t& rem) {
  constexpr std::uint64_t b = std::uint64_t{1} << 32;
  const int s = std::countl_zero(d);  // normalise: d's top bit set
  d <<= s;
  const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFFu;
  const std::uint64_t n32 = s == 0 ? hi : (hi << s) | (lo >> (64 - s));
  const std::uint64_t n10 = lo << s;
  const std::uint64_t n1 = n10 >> 32, n0 = n10 & 0xFFFFFFFFu;

  std::uint64_t q1 = n32 / d1;
  std::uint64_t r = n32 - q1 * d1;
  while (q1 >= b || q1 * d0 > ((r << 32) | n1)) {
    --q1;
    r += d1;
    if (r >= b) break;
  }
  const std::uint64_t n21 = (n32 << 32) + n1 - q1 * d;  // mod 2^64: the true value fits

  std::uint64_t q0 = n21 / d1;
  r = n21 - q0 * d1;
  while (q0 >= b || q0 * d0 > ((r << 32) | n0)) {
    --q0;
    r += d1;
    if (r >= b) break;
  }
  rem = ((n21 << 32) + n0 - q0 * d) >> s;
  return (q1 << 32) | q0;
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 u128;

constexpr U128 Mul(std::uint64_t a, std::uint64_t b) {
  const u128 p = static_cast<u128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}

constexpr std::uint64_t Div(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                            std::uint64_t& rem) {
  const u128 n = (static_cast<u128>(hi) << 64) | lo;
  const std::uint64_t q = static_cast<std::uint64_t>(n / d);
  rem = lo - q * d;  // mod 2^64: the remainder is below d
  return q;
}
#else
constexpr U128 Mul(std::uint64_t a, std::uint64_t b) { return MulPortable(a, b); }
constexpr std::uint64_t Div(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                            std::uint64_t& rem) {
  return DivPortable(hi, lo, d, rem);
}
#endif

}  // namespace kw::wide
