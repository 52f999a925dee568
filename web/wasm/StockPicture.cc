#include "web/wasm/StockPicture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "stock/Cutter.h"
#include "stock/StockMap.h"
#include "stock/ToolComments.h"
#include "toolpath/Toolpath.h"

namespace kw {
namespace {

struct Box {
  double MinX = std::numeric_limits<double>::infinity(), MinY = MinX;
  double MaxX = -MinX, MaxY = -MinX;
  bool Empty() const { return !(MinX <= MaxX); }
  void Add(double x, double y) {
    MinX = std::min(MinX, x);
    MaxX = std::max(MaxX, x);
    MinY = std::min(MinY, y);
    MaxY = std::max(MaxY, y);
  }
};

// The box of a path's segments, all of them or only those reaching below Z 0.
void AddTo(Box& box, const Toolpath& path, bool cutsOnly) {
  const std::vector<float>& p = path.Points;
  for (std::size_t s = 0; s < path.Segments(); ++s) {
    const float* q = &p[6 * s];
    if (cutsOnly && !(q[2] < 0 || q[5] < 0)) continue;
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[3]) ||
        !std::isfinite(q[4]))
      continue;
    box.Add(q[0], q[1]);
    box.Add(q[3], q[4]);
  }
}

// Whether c continues the straight move from a through b, the same way:
// then the two moves sweep what the one from a to c does.
bool Continues(const Point3& a, const Point3& b, const Point3& c) {
  const double ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
  const double vx = c.X - b.X, vy = c.Y - b.Y, vz = c.Z - b.Z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double uu = ux * ux + uy * uy + uz * uz, vv = vx * vx + vy * vy + vz * vz;
  return ux * vx + uy * vy + uz * vz > 0 && cx * cx + cy * cy + cz * cz <= 1e-18 * uu * vv;
}

std::vector<float> Heights(const Toolpath& path, const Cutter& cutter, double cell, long i0,
                           long j0, int width, int height) {
  StockMap map(cell);
  const std::vector<float>& p = path.Points;
  // Runs of moves along one straight line are cut as one move: a program
  // of many short steps along a row costs a cut per row.
  bool open = false;
  Point3 from, to;
  for (std::size_t s = 0; s < path.Segments(); ++s) {
    const float* q = &p[6 * s];
    const Point3 a{q[0], q[1], q[2]}, b{q[3], q[4], q[5]};
    if (open && a.X == to.X && a.Y == to.Y && a.Z == to.Z && Continues(from, to, b)) {
      to = b;
      continue;
    }
    if (open) map.Cut(from, to, cutter);
    from = a;
    to = b;
    open = true;
  }
  if (open) map.Cut(from, to, cutter);
  std::vector<float> cells(static_cast<std::size_t>(width) * height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      cells[static_cast<std::size_t>(j) * width + i] = static_cast<float>(map.At(
          (static_cast<double>(i0 + i) + 0.5) * cell, (static_cast<double>(j0 + j) + 0.5) * cell));
  return cells;
}

}  // namespace

StockPicture StockPictureOf(std::string_view source, std::string_view output,
                            std::string_view cutter) {
  StockPicture picture;
  std::optional<Cutter> chosen;
  if (!cutter.empty() && cutter != "program") {
    std::string error;
    const std::optional<CutterOption> option = ReadCutterOption(cutter, error);
    if (!option) {
      picture.Error = error;
      return picture;
    }
    if (option->Given) {
      chosen = option->Given;
      picture.From = "given";
    }
  }
  const Toolpath before = ToolpathOf(source);
  const Toolpath after = ToolpathOf(output);
  picture.Inch = before.Inch;

  Box all;
  AddTo(all, before, false);
  Box cuts;
  AddTo(cuts, before, true);
  AddTo(cuts, after, true);
  if (!chosen && !all.Empty()) {
    const ProgramFrame frame{before.Inch, std::max(all.MaxX - all.MinX, all.MaxY - all.MinY)};
    for (const StatedTool& tool : ToolsNamed(source, frame)) {
      if (std::optional<Cutter> named = tool.AsCutter()) {
        chosen = named;
        picture.From = "program";
        picture.Line = tool.Line;
        break;
      }
    }
  }
  if (!chosen) picture.From = "point";
  if (chosen) picture.Cutter = chosen->Text();
  // The cutter in the program's units.
  if (chosen && before.Inch) chosen = chosen->Scaled(1 / 25.4);

  const Box& box = cuts.Empty() ? all : cuts;
  if (box.Empty()) {
    picture.Error = before.StopReason.empty() ? "the program has no moves" : before.StopReason;
    return picture;
  }
  const double radius = chosen ? chosen->Radius() : 0;
  const double span =
      std::max({box.MaxX - box.MinX + 2 * radius, box.MaxY - box.MinY + 2 * radius, 1e-3});
  // Cells to spare for the cutter's reach and the rounding to cells.
  double cell = span / (StockPicture::kMaxCells - 10);
  // A cutter of a few cells across covers few cells whole, none at the
  // joints of short moves; under kLineCells it is drawn as the point is.
  picture.LineWidth = StockPicture::kLineCells * cell;
  if (!chosen || chosen->Diameter() < picture.LineWidth) {
    picture.Widened = chosen.has_value();
    chosen = Cutter::Flat(picture.LineWidth);
  }
  const double reach = chosen->Radius() + cell;
  const long i0 = static_cast<long>(std::floor((box.MinX - reach) / cell));
  const long j0 = static_cast<long>(std::floor((box.MinY - reach) / cell));
  const long i1 = static_cast<long>(std::ceil((box.MaxX + reach) / cell));
  const long j1 = static_cast<long>(std::ceil((box.MaxY + reach) / cell));
  picture.Width = static_cast<int>(std::clamp<long>(i1 - i0, 1, StockPicture::kMaxCells));
  picture.Height = static_cast<int>(std::clamp<long>(j1 - j0, 1, StockPicture::kMaxCells));
  picture.Cell = cell;
  picture.X0 = static_cast<double>(i0) * cell;
  picture.Y0 = static_cast<double>(j0) * cell;
  picture.Source = Heights(before, *chosen, cell, i0, j0, picture.Width, picture.Height);
  picture.Output = Heights(after, *chosen, cell, i0, j0, picture.Width, picture.Height);
  return picture;
}

}  // namespace kw
