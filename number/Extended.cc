#include "number/Extended.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kw {
namespace {

// 10^n as the nearest m * 2^e with a 64-bit m, exactly: 5^n as a
// little-endian array of 32-bit words, rounded to 64 significant bits
// (nearest, ties to even), then scaled by 2^n.  The C library's strtold
// would do, but not every runtime we build for rounds it correctly, and
// these constants decide the last bit of every number the program reads.
struct Scaled {
  std::uint64_t m;
  int e;
};

Scaled NearestPow10(int n) {
  std::vector<std::uint32_t> w{1};
  // Thirteen factors of 5 at a time: 5^13 still fits 32 bits, and the
  // tables are then built in a fraction of a millisecond.
  for (int left = n; left > 0; left -= 13) {
    std::uint64_t factor = 1;
    for (int i = 0; i < left && i < 13; ++i) factor *= 5;
    std::uint64_t carry = 0;
    for (auto& word : w) {
      const std::uint64_t v = std::uint64_t{word} * factor + carry;
      word = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry) w.push_back(static_cast<std::uint32_t>(carry));
  }
  auto bit = [&](long i) -> unsigned { return (w[i / 32] >> (i % 32)) & 1u; };
  long top = static_cast<long>(w.size()) * 32 - 1;
  while (!bit(top)) --top;
  const long bits = top + 1;
  if (bits <= 64) {
    std::uint64_t m = 0;
    for (long i = top; i >= 0; --i) m = (m << 1) | bit(i);
    return {m, n};
  }
  // Keep the top 64 bits; round to nearest, ties to even.
  const long shift = bits - 64;
  std::uint64_t m = 0;
  for (long i = top; i >= shift; --i) m = (m << 1) | bit(i);
  const bool half = bit(shift - 1);
  bool rest = false;
  for (long i = shift - 2; i >= 0 && !rest; --i) rest = bit(i);
  long e = shift + n;
  if (half && (rest || (m & 1))) {
    if (++m == 0) {  // carried out of the top bit
      m = std::uint64_t{1} << 63;
      ++e;
    }
  }
  return {m, static_cast<int>(e)};
}

// m * 2^e is well inside the normal range for every n here, so the one
// multiplication is exact in either extended type.
template <class T>
T NearestPow10As(int n) {
  const Scaled s = NearestPow10(n);
  return T(s.m) * T::Pow2(s.e);
}

template <class T>
struct PowerTables {
  std::array<T, 32> low{};   // 10^0 .. 10^31
  std::array<T, 16> mid{};   // 10^(32 i), i = 0 .. 15
  std::array<T, 10> high{};  // 10^(512 i), i = 0 .. 9
  PowerTables() {
    for (int i = 0; i < 32; ++i) low[i] = NearestPow10As<T>(i);
    for (int i = 0; i < 16; ++i) mid[i] = NearestPow10As<T>(32 * i);
    for (int i = 0; i < 10; ++i) high[i] = NearestPow10As<T>(512 * i);
  }
};

template <class T>
T Pow10Of(int n) {
  static const PowerTables<T> t;
  if (n < 32) return t.low[n];
  if (n % 512 == 0 && n / 512 < 10) return t.high[n / 512];
  if (n % 32 == 0 && n / 32 < 16) return t.mid[n / 32];
  return NearestPow10As<T>(n);
}

}  // namespace

ExtendedSoft ExtendedSoft::Pow10(int n) { return Pow10Of<ExtendedSoft>(n); }

#if defined(KESTROW_HAVE_X87_EXTENDED)
ExtendedX87 ExtendedX87::Pow10(int n) { return Pow10Of<ExtendedX87>(n); }
#endif

}  // namespace kw
