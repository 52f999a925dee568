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
// Bounds.  About 90 bytes a path (a 32-byte key, two doubles, the hash map's
// node and bucket); at most `capacity` paths (2^20 by default, about 90 MB):
// once full it remembers no new path (forgetting only costs passes).  Ends
// beyond 2^31 grid steps from 0 are not remembered.  Record and Find are
// O(1) on average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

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
  explicit RetraceMemory(double grid = 0.001, std::size_t capacity = std::size_t{1} << 20);

  struct Heights {
    double AtStart = 0, AtEnd = 0;
  };

  void Record(const XYPath& path, double zStart, double zEnd);
  std::optional<Heights> Find(const XYPath& path) const;
  void Clear() { paths_.clear(); }
  std::size_t Size() const { return paths_.size(); }

  struct Key {
    std::int32_t X0, Y0, X1, Y1, CentreX, CentreY, Length;
    std::uint8_t Kind;  // 0 a segment, 1 an arc turning counter-clockwise from (X0,Y0), 2 clockwise
    friend bool operator==(const Key&, const Key&) = default;
  };

 private:
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  // The path's key with its ends in a fixed order; `reversed` tells whether
  // the path runs from the key's second end to its first.
  std::optional<Key> KeyOf(const XYPath& path, bool& reversed) const;

  double grid_;
  std::size_t capacity_;
  std::unordered_map<Key, Heights, KeyHash> paths_;  // heights at the key's first and second end
};

}  // namespace kw
