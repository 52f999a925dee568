#include "convert/PassLevels.h"

#include "convert/PassCount.h"

namespace kw {
namespace {

__extension__ typedef __int128 i128;

i128 Pow10(int n) {
  i128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

constexpr i128 kInt64Max = INT64_MAX;

}  // namespace

PassLevels::PassLevels(Decimal depth, std::int64_t count, int scale)
    : depth_(depth), count_(count), scale_(scale) {
  fineScale_ = scale > depth.Scale() ? scale : depth.Scale();
  const i128 whole = i128{depth.Units()} * Pow10(fineScale_ - depth.Scale());
  quotient_ = whole / count;
  remainder_ = static_cast<std::int64_t>(whole % count);
  valid_ = whole / Pow10(fineScale_ - scale) < kInt64Max / 2;
}

std::int64_t PassLevels::GridUnits(std::int64_t j) const {
  const i128 fine = j * quotient_ + i128{j} * remainder_ / count_;
  return static_cast<std::int64_t>(fine / Pow10(fineScale_ - scale_));
}

Decimal PassLevels::Level(std::int64_t j) const {
  if (j == 0) return Decimal();
  if (j == count_) return -depth_;
  return Decimal::FromUnits(-GridUnits(j), scale_);
}

bool PassLevels::Fits(const StepLimit& limit) const try {
  if (!valid_) return false;
  // Every step but the last is the floor or the ceiling of depth / count
  // on the grid; the last makes up the rest.
  if (count_ >= 2) {
    const i128 den = i128{count_} * Pow10(fineScale_ - scale_);
    const i128 whole = quotient_ * count_ + remainder_;
    const i128 ceiling = (whole + den - 1) / den;
    if (ceiling > kInt64Max || !limit.Fits(Decimal::FromUnits(static_cast<std::int64_t>(ceiling), scale_)))
      return false;
  }
  const Decimal last = count_ >= 2 ? depth_ + Level(count_ - 1) : depth_;
  return limit.Fits(last);
} catch (const EDecimalRange&) {
  return false;  // a grid too fine for the exact arithmetic
}

PassLevels PassLevels::Plan(Decimal depth, std::int64_t count, int scale, const StepLimit& limit) {
  // One step more at most doubles the slack below Max step; a count twice
  // the first that still does not fit means a step beyond what any grid
  // of 18 decimals can hold.
  for (std::int64_t n = count; n <= 2 * count + 2; ++n)
    for (int s = scale; s <= Decimal::kMaxScale; ++s) {
      PassLevels levels(depth, n, s);
      if (levels.Fits(limit)) return levels;
    }
  throw ETooManyPasses();
}

}  // namespace kw
