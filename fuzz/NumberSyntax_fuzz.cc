// The number syntax against a plain second reading of its grammar and
// against the C library's correctly rounded conversion.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/NumberGrammar.h"
#include "number/Errors.h"
#include "number/NumberSyntax.h"

namespace {

// Steps of one double from a to b, for finite values of the same sign.
std::uint64_t UlpsApart(double a, double b) {
  std::uint64_t n = 0;
  while (a != b && n < 1000) {
    a = std::nextafter(a, b);
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const kw::fuzz::NumberParts parts = kw::fuzz::SplitNumber(text);
  const std::optional<kw::Extended> value = kw::ReadNumber(text);

  if (!parts.IsNumber) {
    FUZZ_CHECK(!value);
    return 0;
  }
  // Roughly: the value lies in [10^(magnitude-1), 10^magnitude).
  const std::int64_t digits = static_cast<std::int64_t>(parts.Digits.size());
  const std::int64_t magnitude = digits + parts.Power;
  const bool zero = digits == 0 || (digits <= 4931 && parts.Power <= -5120);
  if (digits >= 4934 || (!zero && magnitude >= 4934)) {  // beyond the extended range
    FUZZ_CHECK(!value);
    return 0;
  }
  if (zero) FUZZ_CHECK(value && value->IsZero());  // a zero, or scaled to zero outright
  if (magnitude <= 4931 && digits <= 4931) FUZZ_CHECK(value);
  if (!value) return 0;
  // A scale of 10^-5120 or below gives zero outright, whatever the digits,
  // also when there are so many that the value itself would be a double.
  if (parts.Power <= -5120) {
    FUZZ_CHECK(value->IsZero());
    return 0;
  }

  const double d = value->ToDouble();
  FUZZ_CHECK(std::signbit(d) == parts.Negative);  // the sign is applied last, also to zero
  try {
    const double stored = kw::StoreDouble(*value);
    FUZZ_CHECK(!std::isinf(d) && stored == d);
  } catch (const kw::EOverflow&) {
    FUZZ_CHECK(std::isinf(d));
  }
  if (zero) return 0;

  // The same decimal value, correctly rounded to a double by the C library.
  const std::string canonical =
      std::string(parts.Negative ? "-" : "") + parts.Digits + "e" + std::to_string(parts.Power);
  errno = 0;
  const double reference = std::strtod(canonical.c_str(), nullptr);
  if (std::isinf(reference)) {
    FUZZ_CHECK(std::isinf(d) || std::fabs(d) == DBL_MAX);
    return 0;
  }
  if (std::isinf(d)) {
    FUZZ_CHECK(std::fabs(reference) == DBL_MAX);
    return 0;
  }
  // Three rounded factors and, past 19 digits, a rounding per digit leave
  // the extended value a few units of its last bit off; as a double that is
  // at most a step or two.
  FUZZ_CHECK(UlpsApart(d, reference) <= static_cast<std::uint64_t>(1 + digits / 500));
  // Up to 19 digits and four decimals the result is the correctly rounded one.
  if (digits <= 19 && parts.Power >= -4 && parts.Power <= 0) FUZZ_CHECK(d == reference);
  return 0;
}
