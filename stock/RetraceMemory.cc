#include "stock/RetraceMemory.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kw {
namespace {

// The grid step nearest `v × perGrid` (ties to even), or nothing beyond the
// 32-bit range.  Adding and taking away 1.5 × 2^52 rounds a double of
// magnitude below 2^51 to a whole number in IEEE arithmetic, as every
// target computes it; no library call.
std::optional<std::int32_t> OnGrid(double v, double perGrid) {
  const double q = v * perGrid;
  if (!(std::fabs(q) < 2147483647.0)) return std::nullopt;
  constexpr double kRound = 6755399441055744.0;  // 1.5 × 2^52
  return static_cast<std::int32_t>((q + kRound) - kRound);
}

}  // namespace

RetraceMemory::RetraceMemory(double grid, std::size_t capacity)
    : perGrid_(1 / grid), capacity_(capacity) {}

std::size_t RetraceMemory::Hash(const Key& k) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ k.Kind;
  for (std::int32_t v : {k.X0, k.Y0, k.X1, k.Y1, k.CentreX, k.CentreY, k.Length}) {
    h ^= static_cast<std::uint32_t>(v);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return static_cast<std::size_t>(h);
}

std::optional<RetraceMemory::Key> RetraceMemory::KeyOf(const XYPath& path, bool& reversed) const {
  const auto x0 = OnGrid(path.X0, perGrid_), y0 = OnGrid(path.Y0, perGrid_);
  const auto x1 = OnGrid(path.X1, perGrid_), y1 = OnGrid(path.Y1, perGrid_);
  std::optional<std::int32_t> cx = 0, cy = 0, length = 0;
  if (path.Arc) {
    cx = OnGrid(path.CentreX, perGrid_);
    cy = OnGrid(path.CentreY, perGrid_);
    const double radius = std::sqrt((path.X0 - path.CentreX) * (path.X0 - path.CentreX) +
                                    (path.Y0 - path.CentreY) * (path.Y0 - path.CentreY));
    length = OnGrid(std::fabs(path.Sweep) * radius, perGrid_);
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

void RetraceMemory::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  tags_.clear();
  tags_.shrink_to_fit();
  size_ = 0;
}

namespace {

std::uint32_t TagOf(std::size_t hash) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32) | 1u;
}

}  // namespace

RetraceMemory::Slot& RetraceMemory::SlotOf(const Key& key, bool& fresh) {
  const std::size_t hash = Hash(key), mask = slots_.size() - 1;
  const std::uint32_t tag = TagOf(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    // An empty slot (by its tag: a forgotten path's key may still be in
    // it) is where the key goes; the caller fills it.
    fresh = tags_[i] == 0;
    if (fresh) {
      tags_[i] = tag;
      return slots_[i];
    }
    if (tags_[i] == tag && slots_[i].K == key) return slots_[i];
  }
}

const RetraceMemory::Slot* RetraceMemory::Lookup(const Key& key) const {
  if (slots_.empty()) return nullptr;
  const std::size_t hash = Hash(key), mask = slots_.size() - 1;
  const std::uint32_t tag = TagOf(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    if (tags_[i] == 0) return nullptr;
    if (tags_[i] == tag && slots_[i].K == key) return &slots_[i];
  }
}

void RetraceMemory::Grow() {
  std::vector<Slot> old = std::move(slots_);
  std::vector<std::uint32_t> oldTags = std::move(tags_);
  const std::size_t size = old.empty() ? 1024 : old.size() * 2;
  slots_.assign(size, Slot{});
  tags_.assign(size, 0);
  for (std::size_t i = 0; i < old.size(); ++i)
    if (oldTags[i] != 0) {
      bool fresh = false;
      SlotOf(old[i].K, fresh) = old[i];
    }
}

std::optional<RetraceMemory::PathKey> RetraceMemory::KeyFor(const XYPath& path) const {
  bool reversed = false;
  const std::optional<Key> key = KeyOf(path, reversed);
  if (!key) return std::nullopt;
  return PathKey{*key, reversed};
}

void RetraceMemory::Record(const XYPath& path, double zStart, double zEnd) {
  if (const std::optional<PathKey> key = KeyFor(path)) Record(*key, zStart, zEnd);
}

std::optional<RetraceMemory::Heights> RetraceMemory::Find(const XYPath& path) const {
  const std::optional<PathKey> key = KeyFor(path);
  return key ? Find(*key) : std::nullopt;
}

void RetraceMemory::Record(const PathKey& path, double zStart, double zEnd) {
  if (std::isnan(zStart) || std::isnan(zEnd)) return;
  const Key* key = &path.K;
  const Heights run = path.Reversed ? Heights{zEnd, zStart} : Heights{zStart, zEnd};
  // Full, it forgets all it holds and starts again: the paths a program
  // retraces are mostly those it has just cut.
  if (size_ >= capacity_) {
    if (const Slot* found = Lookup(*key)) {
      Slot& slot = const_cast<Slot&>(*found);
      if (run.AtStart + run.AtEnd < slot.H.AtStart + slot.H.AtEnd) slot.H = run;
      return;
    }
    std::fill(tags_.begin(), tags_.end(), 0u);
    size_ = 0;
  }
  // At most half full, so that a probe ends soon.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  bool fresh = false;
  Slot& slot = SlotOf(*key, fresh);
  if (fresh) {
    slot = Slot{*key, run};
    ++size_;
  } else if (run.AtStart + run.AtEnd < slot.H.AtStart + slot.H.AtEnd) {
    slot.H = run;
  }
}

std::optional<RetraceMemory::Heights> RetraceMemory::Find(const PathKey& path) const {
  const Slot* found = Lookup(path.K);
  if (!found) return std::nullopt;
  const Heights h = found->H;
  return path.Reversed ? Heights{h.AtEnd, h.AtStart} : h;
}

}  // namespace kw
