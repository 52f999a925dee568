#include "number/ExtendedSoft.h"

#include <bit>
#include <cstdint>

#include "number/ExtendedWide.h"

namespace kw {
namespace {

constexpr unsigned kSign = 0x8000;
constexpr unsigned kExpMask = 0x7FFF;
constexpr unsigned kBias = 16383;
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuiet = std::uint64_t{1} << 62;
// The unit's default NaN ("real indefinite"): what an invalid operation
// gives when no operand is a NaN.
constexpr ExtendedBits kDefaultNaN{0xFFFF, 0xC000000000000000u};

bool IsNaNBits(ExtendedBits x) {
  return (x.SignExponent & kExpMask) == kExpMask && (x.Significand << 1) != 0;
}

ExtendedBits Infinity(unsigned sign) { return {static_cast<std::uint16_t>(sign | kExpMask), kTop}; }
ExtendedBits Zero(unsigned sign) { return {static_cast<std::uint16_t>(sign), 0}; }

// The NaN an operation gives when at least one operand is a NaN: that one,
// or of two the one with the larger significand (the positive one when
// they are equal), made quiet.  A quiet NaN's significand is always the
// larger against a signalling one, so that rule needs no case of its own.
ExtendedBits PickNaN(ExtendedBits a, ExtendedBits b) {
  ExtendedBits r = b;
  if (IsNaNBits(a)) {
    if (!IsNaNBits(b) || a.Significand > b.Significand ||
        (a.Significand == b.Significand && a.SignExponent < b.SignExponent))
      r = a;
  }
  r.Significand |= kQuiet;
  return r;
}

// A finite non-zero value as m * 2^(e - 16383 - 63) with m's top bit set;
// e is below 1 for a denormal.
struct Parts {
  unsigned sign;
  int e;
  std::uint64_t m;
};

Parts Unpack(ExtendedBits x) {
  const unsigned sign = x.SignExponent & kSign;
  const int e = x.SignExponent & kExpMask;
  if (e != 0) return {sign, e, x.Significand};
  const int z = std::countl_zero(x.Significand);
  return {sign, 1 - z, x.Significand << z};
}

// The value (hi + lo / 2^64) * 2^(e - 16383 - 63), hi's top bit set,
// rounded to nearest, ties to even: to a normal value, to a denormal (one
// rounding, at the denormal's own last place) or to an infinity.
ExtendedBits Round(unsigned sign, int e, std::uint64_t hi, std::uint64_t lo) {
  if (e >= 1) {
    if (lo > kTop || (lo == kTop && (hi & 1))) {
      if (++hi == 0) {  // carried out of the top: 2^64 is 2^63 one place up
        hi = kTop;
        ++e;
      }
    }
    if (e >= static_cast<int>(kExpMask)) return Infinity(sign);
    return {static_cast<std::uint16_t>(sign | static_cast<unsigned>(e)), hi};
  }
  // Denormal: the last place is 2^-16445, so shift right by 1 - e.
  const int s = 1 - e;
  if (s > 64) return Zero(sign);  // below a quarter of the smallest denormal
  const std::uint64_t kept = s == 64 ? 0 : hi >> s;
  const std::uint64_t dropped = hi << (64 - s);  // the dropped bits, as a fraction
  std::uint64_t m = kept;
  if (dropped > kTop || (dropped == kTop && (lo != 0 || (kept & 1)))) ++m;
  // Rounding up to 2^63 reaches the smallest normal, exponent 1.
  return {static_cast<std::uint16_t>(sign | (m >> 63)), m};
}

}  // namespace

ExtendedSoft ExtendedSoft::Add(ExtendedSoft x, ExtendedSoft y, bool subtract) {
  const ExtendedBits a = x.Bits(), b = y.Bits();
  const unsigned signA = a.SignExponent & kSign;
  const unsigned signB = (b.SignExponent & kSign) ^ (subtract ? kSign : 0);
  const unsigned expA = a.SignExponent & kExpMask, expB = b.SignExponent & kExpMask;
  if (expA == kExpMask || expB == kExpMask) {
    if (x.IsNaN() || y.IsNaN()) return FromBits(PickNaN(a, b));
    if (expA != kExpMask) return FromBits(Infinity(signB));
    if (expB == kExpMask && signA != signB) return FromBits(kDefaultNaN);  // inf - inf
    return x;
  }
  if (b.Significand == 0) {
    if (a.Significand == 0) return FromBits(Zero(signA & signB));  // -0 only from -0 + -0
    return x;
  }
  if (a.Significand == 0) return FromBits({static_cast<std::uint16_t>(signB | expB), b.Significand});

  Parts p = Unpack(a), q = Unpack(b);
  q.sign = signB;
  if (p.e < q.e || (p.e == q.e && p.m < q.m)) {
    const Parts t = p;
    p = q;
    q = t;
  }
  // p.m : 0 and q.m : 0 aligned to it, as 128-bit numbers; bits of q shifted
  // out beyond the 128 are kept as one sticky bit, which cannot move a
  // rounding decision since the result keeps 64 bits.
  const int d = p.e - q.e;
  std::uint64_t bh, bl;
  if (d == 0) {
    bh = q.m;
    bl = 0;
  } else if (d < 64) {
    bh = q.m >> d;
    bl = q.m << (64 - d);
  } else if (d < 128) {
    bh = 0;
    bl = d == 64 ? q.m : (q.m >> (d - 64)) | ((q.m << (128 - d)) != 0);
  } else {
    bh = 0;
    bl = 1;
  }

  std::uint64_t hi, lo;
  int e = p.e;
  if (p.sign == q.sign) {
    lo = bl;
    hi = p.m + bh;
    if (hi < p.m) {  // carried out: one place right, keeping the sticky bit
      lo = (lo >> 1) | (hi << 63) | (lo & 1);
      hi = (hi >> 1) | kTop;
      ++e;
    }
  } else {
    lo = 0 - bl;
    hi = p.m - bh - (bl != 0);
    if (hi == 0 && lo == 0) return ExtendedSoft();  // x - x is +0
    if (hi == 0) {
      hi = lo;
      lo = 0;
      e -= 64;
    }
    const int z = std::countl_zero(hi);
    if (z != 0) {
      hi = (hi << z) | (lo >> (64 - z));
      lo <<= z;
      e -= z;
    }
  }
  return FromBits(Round(p.sign, e, hi, lo));
}

ExtendedSoft ExtendedSoft::Mul(ExtendedSoft x, ExtendedSoft y) {
  const ExtendedBits a = x.Bits(), b = y.Bits();
  const unsigned sign = (a.SignExponent ^ b.SignExponent) & kSign;
  const unsigned expA = a.SignExponent & kExpMask, expB = b.SignExponent & kExpMask;
  if (expA == kExpMask || expB == kExpMask) {
    if (x.IsNaN() || y.IsNaN()) return FromBits(PickNaN(a, b));
    if (a.Significand == 0 || b.Significand == 0) return FromBits(kDefaultNaN);  // 0 * inf
    return FromBits(Infinity(sign));
  }
  if (a.Significand == 0 || b.Significand == 0) return FromBits(Zero(sign));
  const Parts p = Unpack(a), q = Unpack(b);
  wide::U128 r = wide::Mul(p.m, q.m);  // 2^126 <= r < 2^128
  int e = p.e + q.e - static_cast<int>(kBias) + 1;
  if (!(r.Hi & kTop)) {
    r.Hi = (r.Hi << 1) | (r.Lo >> 63);
    r.Lo <<= 1;
    --e;
  }
  return FromBits(Round(sign, e, r.Hi, r.Lo));
}

ExtendedSoft ExtendedSoft::Div(ExtendedSoft x, ExtendedSoft y) {
  const ExtendedBits a = x.Bits(), b = y.Bits();
  const unsigned sign = (a.SignExponent ^ b.SignExponent) & kSign;
  const unsigned expA = a.SignExponent & kExpMask, expB = b.SignExponent & kExpMask;
  if (expA == kExpMask || expB == kExpMask) {
    if (x.IsNaN() || y.IsNaN()) return FromBits(PickNaN(a, b));
    if (expA == expB) return FromBits(kDefaultNaN);  // inf / inf
    return FromBits(expA == kExpMask ? Infinity(sign) : Zero(sign));
  }
  if (b.Significand == 0) return FromBits(a.Significand == 0 ? kDefaultNaN : Infinity(sign));
  if (a.Significand == 0) return FromBits(Zero(sign));

  const Parts p = Unpack(a), q = Unpack(b);
  int e = p.e - q.e + static_cast<int>(kBias);
  std::uint64_t hi, lo, rem;
  if (p.m >= q.m) {
    // The quotient p.m * 2^64 / q.m lies in [2^64, 2^65): its top bit is
    // the 1 taken off here, and the 64 below come from the division.
    const std::uint64_t low = wide::Div(p.m - q.m, 0, q.m, rem);
    hi = kTop | (low >> 1);
    lo = (low << 63) | (rem != 0);
  } else {
    // The quotient lies in [2^63, 2^64): one more bit from the remainder.
    hi = wide::Div(p.m, 0, q.m, rem);
    const bool half = rem >= q.m - rem;  // 2 rem >= q.m, without overflow
    const std::uint64_t rest = half ? rem - (q.m - rem) : rem;
    lo = (half ? kTop : 0) | (rest != 0);
    --e;
  }
  return FromBits(Round(sign, e, hi, lo));
}

bool ExtendedSoft::Less(ExtendedSoft x, ExtendedSoft y, bool orEqual) {
  if (x.IsNaN() || y.IsNaN()) return false;
  if (x.IsZero() && y.IsZero()) return orEqual;
  const bool negA = x.se_ & kSign, negB = y.se_ & kSign;
  if (negA != negB) return negA;
  // Same sign: the canonical encodings order as (exponent, significand).
  const unsigned ea = x.se_ & kExpMask, eb = y.se_ & kExpMask;
  if (ea == eb && x.m_ == y.m_) return orEqual;
  const bool magnitudeLess = ea < eb || (ea == eb && x.m_ < y.m_);
  return magnitudeLess != negA;
}

ExtendedSoft ExtendedSoft::Integral(bool floor) const {
  const unsigned e = se_ & kExpMask;
  if (e == kExpMask) return IsNaN() ? FromBits(PickNaN(Bits(), Bits())) : *this;
  if (e >= kBias + 63 || m_ == 0) return *this;  // already whole, or zero
  const bool negative = se_ & kSign;
  if (e < kBias) {  // 0 < |x| < 1
    if (floor && negative) return ExtendedSoft(-1);
    return FromBits(Zero(se_ & kSign));
  }
  const int fractionBits = static_cast<int>(kBias + 63 - e);  // 1 .. 63
  const std::uint64_t mask = (std::uint64_t{1} << fractionBits) - 1;
  std::uint64_t m = m_ & ~mask;
  unsigned se = se_;
  if (floor && negative && (m_ & mask) != 0) {
    m += mask + 1;
    if (m == 0) {  // -(2^k - fraction) floors to -2^k, one place up
      m = kTop;
      ++se;
    }
  }
  return Make(se, m);
}

double ExtendedSoft::ToDouble() const {
  const std::uint64_t sign = static_cast<std::uint64_t>(se_ & kSign) << 48;
  const unsigned e = se_ & kExpMask;
  if (e == kExpMask) {
    if ((m_ << 1) == 0) return std::bit_cast<double>(sign | 0x7FF0000000000000u);
    // A NaN keeps its sign and the top of its payload, and is quiet.
    return std::bit_cast<double>(sign | 0x7FF8000000000000u | ((m_ << 1) >> 12));
  }
  // Double's biased exponent for the value, were it normal there.
  const int de = static_cast<int>(e) - static_cast<int>(kBias) + 1023;
  if (m_ == 0 || de < -52) {
    // Zero, an extended denormal or anything below half double's smallest
    // subnormal (2^-1075): zero of the same sign.  Exactly 2^-1075 (de of
    // -52) is a tie and goes to the even zero; below it there is no tie.
    return std::bit_cast<double>(sign);
  }
  if (de >= 0x7FF) return std::bit_cast<double>(sign | 0x7FF0000000000000u);
  // Keep 53 bits for a normal double, fewer for a subnormal one.
  const int shift = de >= 1 ? 11 : 12 - de;  // 11 .. 64
  std::uint64_t r = shift == 64 ? 0 : m_ >> shift;
  const std::uint64_t dropped = m_ << (64 - shift);  // as a fraction
  if (dropped > kTop || (dropped == kTop && (r & 1))) ++r;
  // r carries the integer bit: adding it to exponent - 1 gives the
  // encoding, a carry out of the significand going into the exponent and
  // one past the largest double giving the infinity's encoding.
  const std::uint64_t bits = de >= 1 ? (static_cast<std::uint64_t>(de - 1) << 52) + r : r;
  return std::bit_cast<double>(sign | bits);
}

std::int64_t ExtendedSoft::ToInt64() const {
  const unsigned e = se_ & kExpMask;
  if (e < kBias) return 0;  // |x| < 1, zero and denormals
  const bool negative = se_ & kSign;
  if (e >= kBias + 63) {  // NaN, infinity, or |x| >= 2^63
    return INT64_MIN;     // the x87 "integer indefinite"; -2^63 is itself
  }
  const std::uint64_t magnitude = m_ >> (kBias + 63 - e);
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

ExtendedSoft ExtendedSoft::Pow2(int n) {
  if (n > 16383) return FromBits(Infinity(0));
  if (n >= -16382) return Make(static_cast<unsigned>(n + 16383), kTop);
  if (n >= -16445) return Make(0, std::uint64_t{1} << (n + 16445));
  return ExtendedSoft();  // 2^-16446 is half the smallest denormal: the even zero
}

}  // namespace kw
