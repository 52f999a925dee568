// A memory of the paths the tool has already cut along, needing no cutter.
//
// The promise.  Record(path, zStart, zEnd) says the tool ran along `path`
// (a straight XY segment, or an arc in the XY plane about a centre, a helix
// when Z changes) with Z changing evenly along it, from zStart to zEnd.  A
// later Find(path) for the same XY path, in either direction, returns the
// heights of one earlier recorded run along it, given at the query's own
// start and end: {atStart, atEnd}.  Then at every fraction t of the way
// along the path, the material under the tool's axis has been cut down to at
// most
//     u(t) = atStart + t * (atEnd - atStart).
// So a later run at heights h(t) (also even along the path) cuts at most
// max(0, u(t) - h(t)) deep anywhere under the tool, and since both are even
// along the path that greatest depth is at one of the two ends.
//
// Why it holds for any cutter shape: the earlier run put the tool at every
// point p(t) of the path at height u(t) and cleared what the tool took
// there.  The later tool at p(t) at h(t) <= u(t) is the earlier tool
// position moved straight down by u(t) - h(t); what it takes that the
// earlier did not lies between the two positions of the same tip surface, at
// most u(t) - h(t) deep.  (Nothing is claimed for h(t) > u(t): that tool
// position cuts nothing new.)
//
// Of several runs along one path the memory keeps one, the one lower on
// average (the smaller atStart + atEnd); a single run's heights are always a
// true bound, which the pointwise lower of two sloped runs, taken at the
// ends, would not be.  (Two ramps crossing, 0 to -2 and -2 to 0, are cut to
// -1 in the middle, not to -2.)
//
// Which paths are the same: both ends (and an arc's centre and length)
// rounded to the grid (1 µm for millimetres, the program's own 0.001
// otherwise) and the same turning sense once the direction is made the same.
// (The length tells a full circle from a short arc whose ends round alike.)  Two paths that
// match lie within half a grid step of one another at their ends: the
// output grid on which the program's moves are written anyway.  A full
// circle matches itself in either sense.
//
// The memory holds only for one tool at one length offset in one coordinate
// system: the caller calls Clear() on a tool change, a tool length offset
// and any change of coordinates (G92, G10, G5x, a move it cannot follow).
//
// Bounds.  52 bytes a slot (a 32-byte key, two doubles, a 4-byte tag) in one
// open-addressed table, at most half full, doubled as it fills: at most
// `capacity` paths (2^15 by default, in 2^16 slots: 3.3 MiB).  Full, it
// forgets every path and starts again (the paths a program retraces are
// mostly those it has just cut; forgetting only costs passes).  Ends beyond
// 2^31 grid steps from 0 are not remembered.  Record and Find are O(1) on
// average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kw {

// A path in the XY plane: a straight segment, or an arc about a centre.
struct XYPath {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Arc = false;
  double CentreX = 0, CentreY = 0;
  double Sweep = 0;  // an arc's turn in radians, positive counter-clockwise (G3)
};

class RetraceMemory {
 public:
  explicit RetraceMemory(double grid = 0.001, std::size_t capacity = std::size_t{1} << 15);

  struct Heights {
    double AtStart = 0, AtEnd = 0;
  };

  void Record(const XYPath& path, double zStart, double zEnd);
  std::optional<Heights> Find(const XYPath& path) const;

  // The same through a path's key, found once for both: nothing for a path
  // beyond the grid's range, which is never remembered.
  struct Key;
  struct PathKey;
  std::optional<PathKey> KeyFor(const XYPath& path) const;
  void Record(const PathKey& path, double zStart, double zEnd);
  std::optional<Heights> Find(const PathKey& path) const;
  void Clear();
  std::size_t Size() const { return size_; }
  std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

  struct Key {
    std::int32_t X0, Y0, X1, Y1, CentreX, CentreY, Length;
    std::uint8_t Kind;  // 0 a segment, 1 an arc turning counter-clockwise from (X0,Y0), 2 clockwise
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct PathKey {
    Key K;
    bool Reversed = false;  // the path runs from the key's second end to its first
  };

 private:
  struct Slot {
    Key K{0, 0, 0, 0, 0, 0, 0, 0};
    Heights H;  // at the key's first and second end
  };
  static std::size_t Hash(const Key& k);
  // The path's key with its ends in a fixed order; `reversed` tells whether
  // the path runs from the key's second end to its first.
  std::optional<Key> KeyOf(const XYPath& path, bool& reversed) const;
  // The slot holding `key`, or (`fresh`) the empty one where it goes.
  Slot& SlotOf(const Key& key, bool& fresh);
  const Slot* Lookup(const Key& key) const;
  void Grow();

  double perGrid_;
  std::size_t capacity_;
  std::vector<Slot> slots_;  // a power of two of them, or none
  // Beside each slot a tag from its key's hash (0 for an empty one), so
  // that a probe reads a few bytes a slot and the slot itself only on a
  // likely match: most paths are never found again.
  std::vector<std::uint32_t> tags_;
  std::size_t size_ = 0;
};

}  // namespace kw
