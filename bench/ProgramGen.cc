#include "bench/ProgramGen.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace kw::bench {
namespace {

// A small fixed-seed generator, so every run converts the same program.
class Random {
 public:
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 11);
  }
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }
  double Coord(double lo, double hi) { return lo + (hi - lo) * (Next() % 100000) / 100000.0; }

 private:
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

class Writer {
 public:
  explicit Writer(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot create " + path);
  }
  ~Writer() { if (f_) std::fclose(f_); }
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[160];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 2, format, args);
    va_end(args);
    if (glued_) n = static_cast<int>(std::remove(line, line + n, ' ') - line);
    line[n] = '\r';
    line[n + 1] = '\n';
    if (std::fwrite(line, 1, n + 2, f_) != static_cast<std::size_t>(n + 2))
      throw std::runtime_error("write failed");
    size_ += n + 2;
  }
  std::size_t Size() const { return size_; }
  // From here on, lines go without their blanks.
  void Glue() { glued_ = true; }
  void Close() {
    if (std::fclose(f_) != 0) throw std::runtime_error("write failed");
    f_ = nullptr;
  }

 private:
  std::FILE* f_;
  std::size_t size_ = 0;
  bool glued_ = false;
};

// A raster over a relief: every line moves in X and Y and follows the
// surface in Z, which stays at or above zero.  With `arcs`, every other
// line is a clockwise half circle (I and J, its end on the circle) at the
// height the line before it reached, as CAM programs round their paths.
void FlatProgram(Writer& w, Random& r, std::size_t bytes, bool arcs) {
  w.Line("(relief carving, 3 mm ball nose)");
  w.Line("G90 G21");
  w.Line("M03 S18000");
  w.Line("G00 Z5");
  int row = 0;
  while (w.Size() < bytes) {
    const double y = row * 0.25;
    w.Line("G00 X0 Y%.3f", y);
    w.Line("G01 Z%.3f F400", r.Coord(0, 4));
    double x = 0;
    for (int i = 1; i <= 200 && w.Size() < bytes; ++i) {
      if (i % 50 == 0) w.Line("(row %d point %d)", row, i);
      x += 0.5;
      if (arcs && i % 2 == 0) {
        x += 2.5;
        w.Line("G02 X%.3f Y%.3f I1.5 J0", x, y);
      } else {
        w.Line("G01 X%.3f Y%.3f Z%.3f F1200", x, y, r.Coord(0, 4));
      }
    }
    w.Line("G00 Z5");
    ++row;
  }
  w.Line("M05");
}

// Pockets: go to the start, plunge to a depth of 5 to 20 steps, cut the
// outline (half of them close on their start point, half end elsewhere),
// lift.  Most of the program's bytes are block lines, each repeated once
// per pass.
void PlungingProgram(Writer& w, Random& r, std::size_t bytes) {
  w.Line("(pockets, 2 mm end mill)");
  w.Line("G90 G21");
  w.Line("M03 S12000");
  w.Line("G00 Z2");
  while (w.Size() < bytes) {
    // Starts in hundredths: five significant digits, which the line rules
    // write back exactly when they return there between passes.
    const double x0 = std::round(r.Coord(0, 300) * 100) / 100;
    const double y0 = std::round(r.Coord(0, 200) * 100) / 100;
    const int passes = r.Between(5, 20);  // PassCount passes - 1 at the 0.1 mm step
    w.Line("G00 X%.3f Y%.3f", x0, y0);
    w.Line("G00 Z0.5");
    w.Line("G01 Z-%.3f F100", (passes - 1.5) * kBenchMaxStep);
    const int n = r.Between(4, 40);
    double x = x0, y = y0;
    for (int i = 0; i < n; ++i) {
      if (i % 7 == 3) {
        // A clockwise arc about a centre near the tool, its end on the
        // circle, as a controller wants it.
        const double ci = r.Coord(-2, 2), cj = r.Coord(-2, 2);
        const double cx = x + ci, cy = y + cj, turn = r.Coord(0.5, 2.0);
        const double c = std::cos(-turn), s = std::sin(-turn);
        const double ex = cx + (x - cx) * c - (y - cy) * s, ey = cy + (x - cx) * s + (y - cy) * c;
        w.Line("G02 X%.3f Y%.3f I%.3f J%.3f", ex, ey, ci, cj);
        x = std::round(ex * 1000) / 1000;
        y = std::round(ey * 1000) / 1000;
      } else {
        x += r.Coord(-5, 5);
        y += r.Coord(-5, 5);
        w.Line("G01 X%.3f Y%.3f F300", x, y);
      }
    }
    if (r.Next() % 2) w.Line("G01 X%.3f Y%.3f", x0, y0);
    w.Line("G00 Z2");
  }
  w.Line("M05");
}

}  // namespace

const char* KindName(ProgramKind kind) {
  switch (kind) {
    case ProgramKind::Flat: return "flat";
    case ProgramKind::FlatLines: return "flat-lines";
    case ProgramKind::Plunging: return "plunging";
    default: return "glued";
  }
}

std::size_t WriteProgram(const std::string& path, ProgramKind kind, std::size_t bytes) {
  Writer w(path);
  Random r;
  if (kind == ProgramKind::Glued) w.Glue();
  if (kind == ProgramKind::Flat || kind == ProgramKind::FlatLines)
    FlatProgram(w, r, bytes, kind == ProgramKind::Flat);
  else
    PlungingProgram(w, r, bytes);
  const std::size_t size = w.Size();
  w.Close();
  return size;
}

}  // namespace kw::bench
