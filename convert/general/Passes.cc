// A cut's passes: planned (CutPlan.h) and written (PassWriter.h) once
// the reader has the whole cut.
#include "convert/general/GeneralRun.h"

#include <cstdint>
#include <optional>

#include "convert/general/CutPlan.h"

namespace kw {

using namespace general;

void GeneralRun::WriteCut() {
  inCut_ = false;
  const CutLine& first = cut_.Lines.front();
  // From a point not known the way back is known only if the cut never
  // left it (in incremental mode two unknown points need not be one).
  if ((cut_.MovesX && !cut_.Start.X.Known) || (cut_.MovesY && !cut_.Start.Y.Known))
    Refuse("a cut that starts where the program has not said where the tool is", first.Text,
           first.Number);
  const Decimal depth = -cut_.Lowest;
  // The passes run from the top of the material the cut meets down to its
  // deepest point.
  CurrentCutter();
  cut_.Top = MaterialTop();
  CutPlan plan = PlanLevels(cut_, maxStep_, GridScale());
  const std::int64_t count = plan.Count;
  writer_.ExpectPasses(cut_, count);
  PlanPasses(cut_, plan);
  // Where earlier cuts cleared the plunge's point, the first pass comes
  // down there at rapid.
  if (const std::optional<Decimal> bound = LineTop(cut_.Lines.front()); bound && bound->IsNegative())
    plan.FirstPlunge = PlungeStart(cut_, plan, *bound);
  report_.LinesLeftOut += writer_.WriteCut(cut_, plan);

  RememberCut();
  ++report_.Cuts;
  report_.Passes += count;
  if (count > 1) report_.Rewritten = true;
  NoteDepth(depth, cut_.StartState.Inch);
}

void GeneralRun::NoteDepth(const Decimal& depth, bool inch) {
  // Compared in millimetres: a program may change its units between cuts.
  const Decimal mm = inch ? depth.Times(254, 1) : depth;
  if (mm <= deepestMm_) return;
  deepestMm_ = mm;
  report_.Deepest = depth;
  report_.Inch = inch;
}

}  // namespace kw
