#include "stock/RetraceMemory.h"

#include <cmath>
#include <tuple>

namespace kw {
namespace {

// The grid step nearest `v / grid`, or nothing beyond the 32-bit range.
std::optional<std::int32_t> OnGrid(double v, double grid) {
  const double steps = std::round(v / grid);
  if (!(std::fabs(steps) < 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(steps);
}

}  // namespace

RetraceMemory::RetraceMemory(double grid, std::size_t capacity) : grid_(grid), capacity_(capacity) {}

std::size_t RetraceMemory::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ k.Kind;
  for (std::int32_t v : {k.X0, k.Y0, k.X1, k.Y1, k.CentreX, k.CentreY, k.Length}) {
    h ^= static_cast<std::uint32_t>(v);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return static_cast<std::size_t>(h);
}

std::optional<RetraceMemory::Key> RetraceMemory::KeyOf(const XYPath& path, bool& reversed) const {
  const auto x0 = OnGrid(path.X0, grid_), y0 = OnGrid(path.Y0, grid_);
  const auto x1 = OnGrid(path.X1, grid_), y1 = OnGrid(path.Y1, grid_);
  std::optional<std::int32_t> cx = 0, cy = 0, length = 0;
  if (path.Arc) {
    cx = OnGrid(path.CentreX, grid_);
    cy = OnGrid(path.CentreY, grid_);
    const double radius = std::sqrt((path.X0 - path.CentreX) * (path.X0 - path.CentreX) +
                                    (path.Y0 - path.CentreY) * (path.Y0 - path.CentreY));
    length = OnGrid(std::fabs(path.Sweep) * radius, grid_);
  }
  if (!x0 || !y0 || !x1 || !y1 || !cx || !cy || !length) return std::nullopt;
  Key key{*x0, *y0, *x1, *y1, *cx, *cy, *length, 0};
  reversed = std::tie(key.X1, key.Y1) < std::tie(key.X0, key.Y0);
  if (reversed) {
    std::swap(key.X0, key.X1);
    std::swap(key.Y0, key.Y1);
  }
  if (path.Arc) {
    const bool ccw = path.Sweep > 0;
    // Run backwards, a counter-clockwise arc is the clockwise one; a full
    // circle is the same path in either sense, counted counter-clockwise.
    if (key.X0 == key.X1 && key.Y0 == key.Y1) {
      reversed = !ccw;
      key.Kind = 1;
    } else {
      key.Kind = ccw != reversed ? 1 : 2;
    }
  }
  return key;
}

void RetraceMemory::Record(const XYPath& path, double zStart, double zEnd) {
  bool reversed = false;
  const std::optional<Key> key = KeyOf(path, reversed);
  if (!key || std::isnan(zStart) || std::isnan(zEnd)) return;
  const Heights run = reversed ? Heights{zEnd, zStart} : Heights{zStart, zEnd};
  const auto found = paths_.find(*key);
  if (found == paths_.end()) {
    if (paths_.size() < capacity_) paths_.emplace(*key, run);
    return;
  }
  if (run.AtStart + run.AtEnd < found->second.AtStart + found->second.AtEnd) found->second = run;
}

std::optional<RetraceMemory::Heights> RetraceMemory::Find(const XYPath& path) const {
  bool reversed = false;
  const std::optional<Key> key = KeyOf(path, reversed);
  if (!key) return std::nullopt;
  const auto found = paths_.find(*key);
  if (found == paths_.end()) return std::nullopt;
  const Heights h = found->second;
  return reversed ? Heights{h.AtEnd, h.AtStart} : h;
}

}  // namespace kw
