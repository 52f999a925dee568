// kestrow_extended_diff: the software extended type against the x87 unit,
// operation by operation, to the last bit.
//
//   kestrow_extended_diff [operations, default 10000000] [seed, default 1]
//
// Every operation and conversion of the extended type runs on both types
// with the same operands, and the results are compared as bit patterns
// (NaN payloads and the sign of zero included).  The operands are drawn by a
// fixed-seed generator weighted toward the hard cases: ties and near-ties at
// the 64th bit, the number reader's powers of ten, denormals and the
// smallest normals, the overflow edge, integers near 2^63 and 2^64, values
// at double's edges, zeros, infinities and NaNs.  The 128-bit helpers'
// portable versions are checked against the compiler's 128-bit integers
// too.  Prints a line per operation and the totals; exits 1 on any
// difference, after showing the first few with their operands in hex.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "number/Extended.h"
#include "number/ExtendedWide.h"

#if !defined(KESTROW_HAVE_X87_EXTENDED)
#error "the differential test needs the x87 unit: build it for x86-64 with GCC or Clang"
#endif

namespace {

using kw::ExtendedBits;
using Soft = kw::ExtendedSoft;
using X87 = kw::ExtendedX87;

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr int kBias = 16383;

// ---- the generator ----

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t Next() {  // SplitMix64
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::uint64_t s_;
};

// A significand with its top k bits random (the top one set) and zeros
// below: sums, products and roundings of these land exactly on ties.
std::uint64_t Short(Rng& r, int k) {
  const std::uint64_t m = kTop | r.Next();
  return k >= 64 ? m : m & ~(~std::uint64_t{0} >> k);
}

std::uint64_t Significand(Rng& r) {
  std::uint64_t m;
  switch (r.Below(8)) {
    case 0: case 1: case 2: m = kTop | r.Next(); break;
    case 3: case 4: m = Short(r, r.Between(1, 64)); break;
    case 5: m = ~std::uint64_t{0} << r.Below(12); break;  // a run of ones
    case 6: m = kTop | (std::uint64_t{1} << r.Below(63)); break;
    default: m = kTop + static_cast<std::uint64_t>(r.Below(4)); break;
  }
  if (r.OneIn(4)) {  // step off the pattern by a unit or two: near-ties
    const std::uint64_t d = static_cast<std::uint64_t>(r.Between(1, 2));
    m = r.OneIn(2) ? m + d : m - d;
    if (!(m & kTop)) m = kTop | m;
  }
  return m;
}

ExtendedBits Make(bool negative, int e, std::uint64_t m) {
  // A biased exponent of 0 or below makes a denormal, shifted down.
  if (e <= 0) {
    const int s = 1 - e;
    m = s >= 64 ? 1 : m >> s;
    if (m == 0) m = 1;
    e = 0;
  }
  if (e >= 0x7FFF) {
    e = 0x7FFE;
  }
  return {static_cast<std::uint16_t>((negative ? 0x8000 : 0) | e), m};
}

ExtendedBits Special(Rng& r) {
  const bool neg = r.OneIn(2);
  const std::uint16_t s = neg ? 0x8000 : 0;
  switch (r.Below(9)) {
    case 0: return {s, 0};                                        // zero
    case 1: return {static_cast<std::uint16_t>(s | 0x7FFF), kTop};  // infinity
    case 2: return {0xFFFF, 0xC000000000000000u};                 // the default NaN
    case 3: return {static_cast<std::uint16_t>(s | 0x7FFF), 0xC000000000000000u | (r.Next() >> r.Below(64))};
    case 4: {  // signalling NaN: bit 62 clear, some payload
      const std::uint64_t p = (r.Next() >> 2) >> r.Below(62);
      return {static_cast<std::uint16_t>(s | 0x7FFF), kTop | (p == 0 ? 1 : p)};
    }
    case 5: return {s, static_cast<std::uint64_t>(r.Between(1, 3))};  // smallest denormals
    case 6: return {s, (kTop - 1) - static_cast<std::uint64_t>(r.Below(3))};  // largest denormals
    case 7: return {static_cast<std::uint16_t>(s | 1), kTop + static_cast<std::uint64_t>(r.Below(3))};
    default: return {static_cast<std::uint16_t>(s | 0x7FFE), ~std::uint64_t{0} - static_cast<std::uint64_t>(r.Below(3))};
  }
}

// A value within a few units of 1: 1 - k 2^-64 or 1 + k 2^-63.
ExtendedBits NearOne(Rng& r) {
  const std::uint64_t k = static_cast<std::uint64_t>(r.Between(0, 3));
  const std::uint16_t s = r.OneIn(2) ? 0x8000 : 0;
  return r.OneIn(2) ? ExtendedBits{static_cast<std::uint16_t>(s | (kBias - 1)), ~std::uint64_t{0} - k}
                    : ExtendedBits{static_cast<std::uint16_t>(s | kBias), kTop + k};
}

// 10^n as the number reader scales by it, now and then one unit off.
ExtendedBits PowerOfTen(Rng& r) {
  static const int kTable[] = {1, 2, 3, 4, 5, 6, 9, 17, 19, 20, 26, 27, 28, 31, 32, 64, 96,
                               160, 288, 480, 512, 1024, 1536, 2048, 2560, 4096, 4608};
  const int n = r.OneIn(2) ? r.Below(32) : kTable[r.Below(static_cast<int>(std::size(kTable)))];
  ExtendedBits b = Soft::Pow10(n).Bits();
  if (r.OneIn(8)) b.Significand += r.OneIn(2) ? 1 : -1;
  if (!(b.Significand & kTop)) b.Significand = kTop;
  if (r.OneIn(4)) b.SignExponent |= 0x8000;
  return b;
}

// A whole number as the reader builds it: up to 19 digits, exact.
ExtendedBits Integer(Rng& r) {
  std::uint64_t v = r.Next() >> r.Below(64);
  if (v == 0) v = 1;
  const int z = std::countl_zero(v);
  return {static_cast<std::uint16_t>(kBias + 63 - z), v << z};
}

int Exponent(Rng& r) {
  switch (r.Below(8)) {
    case 0: return r.Between(1, 0x7FFE);                    // anywhere
    case 1: case 2: return r.Between(kBias - 70, kBias + 70);  // near 1
    case 3: return r.Between(-70, 70);                      // denormals, smallest normals
    case 4: return r.Between(0x7FFE - 70, 0x7FFE);          // the overflow edge
    case 5: return r.Between(15309 - 70, 15361 + 10);       // double's subnormals and below
    case 6: return r.Between(17406 - 3, 17406 + 2);         // double's overflow edge
    default: return r.Between(kBias + 60, kBias + 64);      // 2^60 .. 2^64: whole numbers
  }
}

ExtendedBits Operand(Rng& r) {
  switch (r.Below(16)) {
    case 0: case 1: return Special(r);
    case 2: case 3: return PowerOfTen(r);
    case 4: return Integer(r);
    case 5: {  // an exact double
      const double d = std::bit_cast<double>(r.Next());
      return Soft(d).Bits();
    }
    default: return Make(r.OneIn(2), Exponent(r), Significand(r));
  }
}

// A second operand near the first in exponent, so that additions align
// and cancel and products and quotients leave the range at the edges.
// The same value or its negative, too: equal operands, x - x, and two NaNs
// that differ only in sign.
ExtendedBits Near(Rng& r, ExtendedBits a) {
  if (r.OneIn(3)) return Operand(r);
  if (r.OneIn(8)) return {static_cast<std::uint16_t>(a.SignExponent ^ (r.OneIn(2) ? 0x8000 : 0)), a.Significand};
  const int ea = a.SignExponent & 0x7FFF;
  if (ea == 0x7FFF) return Operand(r);
  // Shifts of about 64 put the smaller operand's bits at the rounding
  // place and below it.
  static const int kCritical[] = {0, 1, 2, 62, 63, 64, 65, 66, 67, 127, 128};
  const int delta = r.OneIn(2) ? r.Between(-130, 130)
                               : (r.OneIn(2) ? 1 : -1) * kCritical[r.Below(11)] + r.Between(-1, 1);
  const int e = (ea == 0 ? 1 : ea) + delta;
  return Make(r.OneIn(2), e, Significand(r));
}

// Operand pairs whose exact product has 64 to 67 significant bits.
void ProductTie(Rng& r, ExtendedBits& a, ExtendedBits& b) {
  const int k = r.Between(1, 64);
  const int j = std::min(64, std::max(1, r.Between(64, 67) - k));
  const int ea = Exponent(r);
  a = Make(r.OneIn(2), ea, Short(r, k));
  // The product near 1, or at the bottom of the range, where it rounds
  // as a denormal.
  const int eb = r.OneIn(3)   ? Exponent(r)
                 : r.OneIn(2) ? kBias - (ea - kBias) + r.Between(-80, 80)
                              : kBias - ea + r.Between(-70, 3);
  b = Make(r.OneIn(2), eb, Short(r, j));
}

// Operand pairs whose quotient lies next to a tie: a is (q + 1/2) b cut to
// 64 bits, so a / b is q + 1/2 give or take a few units far below the 64th
// bit of q.
void QuotientTie(Rng& r, ExtendedBits& a, ExtendedBits& b) {
  const std::uint64_t q = kTop | r.Next(), d = r.OneIn(3) ? Short(r, r.Between(1, 64)) : Significand(r);
  kw::wide::U128 p = kw::wide::Mul(q, d);
  const std::uint64_t lo = p.Lo + (d >> 1);
  p.Hi += lo < p.Lo;
  p.Lo = lo;
  const int z = std::countl_zero(p.Hi);
  std::uint64_t m = z == 0 ? p.Hi : (p.Hi << z) | (p.Lo >> (64 - z));
  if (r.OneIn(2)) m += static_cast<std::uint64_t>(r.Between(0, 2));
  if (!(m & kTop)) m |= kTop;
  const int eb = r.OneIn(2) ? Exponent(r) : r.Between(kBias - 100, kBias + 100);
  b = Make(r.OneIn(2), eb, d);
  // The quotient near 1, anywhere, or at the bottom of the range.
  const int ea = r.OneIn(3)   ? eb + r.Between(-80, 80)
                 : r.OneIn(2) ? eb + r.Between(-16500, 16500)
                              : eb - kBias + r.Between(-70, 3);
  a = Make(r.OneIn(2), ea, m);
}

// ---- one operation on both types ----

struct Result {
  std::uint64_t a = 0, b = 0;  // the two words of the outcome
  friend bool operator==(const Result&, const Result&) = default;
};
Result Of(ExtendedBits x) { return {x.SignExponent, x.Significand}; }
Result Of(bool x) { return {x, 0}; }
Result Of(double x) { return {std::bit_cast<std::uint64_t>(x), 0}; }
Result Of(std::int64_t x) { return {static_cast<std::uint64_t>(x), 0}; }

enum class Op {
  Add, Sub, Mul, Div, Neg, Eq, Lt, Le, Gt, Ge, Floor, Trunc, Abs, IsFinite, IsZero,
  FromDouble, FromInt, FromInt64, FromUint64, ToDouble, ToInt64, Pow2, Pow10, WideMul, WideDiv,
  Count
};
constexpr const char* kOpNames[] = {
    "+", "-", "*", "/", "unary -", "==", "<", "<=", ">", ">=", "Floor", "Trunc", "Abs",
    "IsFinite", "IsZero", "from double", "from int", "from int64", "from uint64", "ToDouble",
    "ToInt64", "Pow2", "Pow10", "128-bit multiply", "128-bit divide"};
static_assert(std::size(kOpNames) == static_cast<std::size_t>(Op::Count));

struct Case {
  Op op;
  ExtendedBits a, b;    // extended operands
  std::uint64_t u = 0, v = 0, w = 0;  // integer or double operands
};

template <class T>
Result Run(const Case& c) {
  const T a = T::FromBits(c.a), b = T::FromBits(c.b);
  switch (c.op) {
    case Op::Add: return Of((a + b).Bits());
    case Op::Sub: return Of((a - b).Bits());
    case Op::Mul: return Of((a * b).Bits());
    case Op::Div: return Of((a / b).Bits());
    case Op::Neg: return Of((-a).Bits());
    case Op::Eq: return Of(a == b);
    case Op::Lt: return Of(a < b);
    case Op::Le: return Of(a <= b);
    case Op::Gt: return Of(a > b);
    case Op::Ge: return Of(a >= b);
    case Op::Floor: return Of(a.Floor().Bits());
    case Op::Trunc: return Of(a.Trunc().Bits());
    case Op::Abs: return Of(a.Abs().Bits());
    case Op::IsFinite: return Of(a.IsFinite());
    case Op::IsZero: return Of(a.IsZero());
    case Op::FromDouble: return Of(T(std::bit_cast<double>(c.u)).Bits());
    case Op::FromInt: return Of(T(static_cast<int>(static_cast<std::int32_t>(c.u))).Bits());
    case Op::FromInt64: return Of(T(static_cast<std::int64_t>(c.u)).Bits());
    case Op::FromUint64: return Of(T(c.u).Bits());
    case Op::ToDouble: return Of(a.ToDouble());
    case Op::ToInt64: return Of(a.ToInt64());
    case Op::Pow2: return Of(T::Pow2(static_cast<int>(static_cast<std::int64_t>(c.u))).Bits());
    case Op::Pow10: return Of(T::Pow10(static_cast<int>(c.u)).Bits());
    default: return {};
  }
}

// The 128-bit helpers: the portable versions (run as "soft") against the
// compiler's 128-bit integers (as "native").
Result RunWide(const Case& c, bool portable) {
  if (c.op == Op::WideMul) {
    const kw::wide::U128 p = portable ? kw::wide::MulPortable(c.u, c.v) : kw::wide::Mul(c.u, c.v);
    return {p.Hi, p.Lo};
  }
  std::uint64_t rem = 0;
  const std::uint64_t q = portable ? kw::wide::DivPortable(c.u, c.v, c.w, rem) : kw::wide::Div(c.u, c.v, c.w, rem);
  return {q, rem};
}

std::uint64_t Word(Rng& r) {
  switch (r.Below(4)) {
    case 0: return r.Next();
    case 1: return r.Next() >> r.Below(64);
    case 2: return ~std::uint64_t{0} - static_cast<std::uint64_t>(r.Below(3));
    default: return (std::uint64_t{1} << r.Below(64)) + static_cast<std::uint64_t>(r.Between(-1, 1));
  }
}

Case Draw(Rng& r) {
  Case c;
  // The arithmetic operations get most of the draws.
  const int pick = r.Below(41);
  c.op = pick < 20 ? static_cast<Op>(pick / 5) : static_cast<Op>(pick - 16);
  c.a = Operand(r);
  c.b = Near(r, c.a);
  switch (c.op) {
    case Op::Add:
    case Op::Sub:
      if (r.OneIn(6)) {
        // A power of two (or a run of ones) and one smaller by about 2^64:
        // the difference sits at the rounding place, and the bits of the
        // smaller one beyond 128 decide it.
        const int e = Exponent(r);
        c.a = Make(r.OneIn(2), e, r.OneIn(2) ? kTop : ~std::uint64_t{0});
        c.b = Make(r.OneIn(2), e - r.Between(62, 70), Significand(r));
      }
      break;
    case Op::Mul:
    case Op::Div:
      if (r.OneIn(3)) {
        (c.op == Op::Mul ? ProductTie : QuotientTie)(r, c.a, c.b);
      } else if (r.OneIn(6)) {
        // About the smallest normal, by a factor next to 1: rounding across
        // the line between denormals and normals.
        c.a = Make(r.OneIn(2), r.Between(0, 2), Significand(r));
        c.b = NearOne(r);
      }
      break;
    case Op::Eq: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
      if (r.OneIn(4)) c.b = c.a;  // equal operands, and equal but for the sign
      if (r.OneIn(4)) c.b.SignExponent ^= 0x8000;
      break;
    case Op::FromDouble: {
      std::uint64_t d = r.Next();
      if (r.OneIn(4)) d &= 0x800FFFFFFFFFFFFFu;                 // subnormal or zero
      if (r.OneIn(4)) d |= 0x7FF0000000000000u;                 // infinity or NaN
      if (r.OneIn(8)) d &= 0xFFF0000000000000u | (d & 0xF);    // near zero payload
      c.u = d;
      break;
    }
    case Op::FromInt: case Op::FromInt64: case Op::FromUint64:
      c.u = Word(r);
      if (r.OneIn(2)) c.u = 0 - c.u;
      break;
    case Op::ToInt64: {
      // Only values in the int64 range: beyond it the native conversion
      // is undefined.
      ExtendedBits x = c.a;
      const int e = x.SignExponent & 0x7FFF;
      if (e >= kBias + 63) {
        x = (x.SignExponent & 0x8000) && r.OneIn(4) ? ExtendedBits{0xC03E, kTop}  // -2^63
                                                    : ExtendedBits{static_cast<std::uint16_t>((x.SignExponent & 0x8000) | (kBias + 62)), x.Significand | kTop};
      }
      c.a = x;
      break;
    }
    case Op::Pow2: {
      const int edges[] = {-16446, -16445, -16382, 16383, 16384, 0, -1074, 1023};
      c.u = static_cast<std::uint64_t>(r.OneIn(2) ? r.Between(-17000, 17000)
                                                  : edges[r.Below(8)] + r.Between(-3, 3));
      break;
    }
    case Op::Pow10:
      // Mostly the tables; now and then a power worked out on the spot.
      c.u = static_cast<std::uint64_t>(r.OneIn(64) ? r.Between(0, 4608) : r.Below(32) * (r.OneIn(2) ? 1 : 32) % 4609);
      break;
    case Op::WideMul:
      c.u = Word(r);
      c.v = Word(r);
      break;
    case Op::WideDiv:
      c.w = Word(r);
      if (c.w == 0) c.w = 1;
      c.u = r.OneIn(2) ? c.w - 1 : Word(r) % c.w;
      c.v = Word(r);
      break;
    default:
      break;
  }
  return c;
}

std::string Hex(ExtendedBits x) {
  char s[32];
  std::snprintf(s, sizeof s, "%04x:%016" PRIx64, x.SignExponent, x.Significand);
  return s;
}

void Show(const Case& c, const Result& soft, const Result& native, bool wide) {
  const char* name = kOpNames[static_cast<int>(c.op)];
  if (wide) {
    std::printf("  %-16s u=%016" PRIx64 " v=%016" PRIx64 " w=%016" PRIx64 "\n", name, c.u, c.v, c.w);
  } else {
    std::printf("  %-16s a=%s b=%s u=%016" PRIx64 "\n", name, Hex(c.a).c_str(), Hex(c.b).c_str(), c.u);
  }
  std::printf("  %16s %s %016" PRIx64 " %016" PRIx64 "   %s %016" PRIx64 " %016" PRIx64 "\n", "",
              wide ? "portable" : "soft", soft.a, soft.b, wide ? "int128" : "x87", native.a, native.b);
}

}  // namespace

int main(int argc, char** argv) {
  const long long operations = argc > 1 ? std::atoll(argv[1]) : 10000000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 0) : 1;
  X87::EnsurePrecision();

  Rng rng(seed);
  long long done[static_cast<int>(Op::Count)] = {};
  long long differ[static_cast<int>(Op::Count)] = {};
  long long differences = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (long long i = 0; i < operations; ++i) {
    const Case c = Draw(rng);
    const bool wide = c.op == Op::WideMul || c.op == Op::WideDiv;
    const Result soft = wide ? RunWide(c, true) : Run<Soft>(c);
    const Result x87 = wide ? RunWide(c, false) : Run<X87>(c);
    ++done[static_cast<int>(c.op)];
    if (soft == x87) continue;
    ++differ[static_cast<int>(c.op)];
    if (++differences <= 10) {
      if (differences == 1) std::printf("differences:\n");
      Show(c, soft, x87, wide);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  for (int k = 0; k < static_cast<int>(Op::Count); ++k)
    std::printf("%-18s %12lld operations %8lld differences\n", kOpNames[k], done[k], differ[k]);
  std::printf("seed %" PRIu64 ": %lld operations, %lld differences, %.1f s\n", seed, operations,
              differences, seconds);
  return differences == 0 ? 0 : 1;
}
