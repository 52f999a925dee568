// Synthetic G-code programs for the benchmark: the same bytes on every run,
// line shapes like those of real carving and pocketing programs.
#pragma once

#include <cstddef>
#include <string>

namespace kw::bench {

enum class ProgramKind {
  Flat,       // 3-D carving above the surface, every other line a half circle: no plunge
  FlatLines,  // the same carving in straight lines only
  Plunging,  // pockets cut in one plunge each, 5 to 20 passes at a 0.1 mm step
  Glued,     // the same pockets with their words glued (G01X1Y2): the general rules
};

// The Max step the plunging programs are written for.
inline constexpr double kBenchMaxStep = 0.1;

const char* KindName(ProgramKind kind);

// Writes a program of `bytes` bytes or a line more to `path` (CR LF line
// ends); returns its exact size.
std::size_t WriteProgram(const std::string& path, ProgramKind kind, std::size_t bytes);

}  // namespace kw::bench
