// Arcs in the XZ and YZ planes below Z 0: which the passes can cut, as the
// cut is read.  The points of their straight moves are PlaneArcPoints.h's.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "convert/general/GeneralRun.h"
#include "convert/general/MoveWords.h"
#include "convert/general/PlaneArcPoints.h"

namespace kw {

using namespace general;

std::int32_t GeneralRun::CheckPlaneArc(std::string_view line, const LineEffect& effect) {
  if (interpreter_.State().Incremental)
    Refuse("an arc in the XZ or YZ plane below Z 0 in incremental distance mode", line);
  const std::optional<ArcGeometry> geometry = CheckArc(line, effect);
  if (!geometry) Refuse("an arc in the XZ or YZ plane from or to an unknown position", line);
  const bool yz = effect.ArcPlane == Plane::YZ;
  const bool ccw = effect.Mode == Motion::ArcCcw;
  const ArcGeometry& g = *geometry;
  const bool helix = g.Start.W != g.End.W;
  const ArcFrame f = ArcFrameOf(g, yz);
  // Its points are found on the output's grid in 64-bit integers: the
  // circle must lie well inside their range (2^60 grid units, 1.15e15 mm),
  // with room for the steps between them.
  {
    const double reach = std::fabs(g.CentreU) + std::fabs(g.CentreV) +
                         std::sqrt(std::max(f.Su * f.Su + f.Sv * f.Sv, f.Eu * f.Eu + f.Ev * f.Ev));
    if (!(reach * GridUnit(GridScale()) < 0x1p60))
      Refuse("an arc in the XZ or YZ plane below Z 0 too far from zero for the output's grid",
             line);
  }
  const double startUp = yz ? f.Sv : f.Su, endUp = yz ? f.Ev : f.Eu;
  // An end off its circle makes the path a spiral between the two radii.
  // The moves are measured against one circle, so the radii may differ by
  // no more than a tenth of Max step (the step's bound keeps 0.9 of it for
  // the moves) and 0.02 mm, within which the spiral strays across past the
  // passes by no more than a cutter's width covers.
  {
    const bool inch = interpreter_.State().Inch;
    const double off = std::fabs(std::sqrt(f.Su * f.Su + f.Sv * f.Sv) -
                                 std::sqrt(f.Eu * f.Eu + f.Ev * f.Ev)) *
                       (inch ? 25.4 : 1.0);
    if (!(off <= 0.02 && off <= 0.1 * maxStep_))
      Refuse("an arc in the XZ or YZ plane below Z 0 whose end is off its circle by more than "
             "a tenth of Max step or 0.02 mm",
             line);
  }
  // Ends in one direction from the centre, or all but, on radii a little
  // apart: the reader takes that for a whole turn (or for none, by a
  // hair's rounding of its angles), not the short way between them.
  const double span = Ahead(PseudoAngle(f.Su, f.Sv), PseudoAngle(f.Eu, f.Ev), ccw);
  if ((f.Su == f.Eu && f.Sv == f.Ev) || span < 1e-9 || span > 4 - 1e-9)
    Refuse("a full circle in the XZ or YZ plane below Z 0", line);
  // On the lower half of its circle: both ends at or below the centre's
  // height (an end at it, as an R-form centre computes it), and the top
  // of the circle not passed.
  const double slack = 1e-9 * std::max(1.0, std::fabs(f.Su) + std::fabs(f.Sv));
  const bool lower =
      !(startUp > slack || endUp > slack || PassesDirection(f, ccw, f.UpU(), f.UpV()));
  for (const TWord& w : block_.Words) {
    const bool allowed = w.Letter == 'N' || w.Letter == 'X' || w.Letter == 'Y' ||
                         w.Letter == 'Z' || w.Letter == 'I' || w.Letter == 'J' ||
                         w.Letter == 'K' || w.Letter == 'R' || w.Letter == 'F' ||
                         (w.Letter == 'G' && (w.Value == Decimal::Whole(2) ||
                                              w.Value == Decimal::Whole(3) ||
                                              w.Value == Decimal::Whole(17) ||
                                              w.Value == Decimal::Whole(18) ||
                                              w.Value == Decimal::Whole(19)));
    if (!allowed)
      Refuse("an arc in the XZ or YZ plane below Z 0 on a line with other words", line);
  }
  // The straight moves may stay above the arc by at most 0.9 Max step
  // (the last pass cuts that much below them); with the points raised onto
  // the grid and a step more, that leaves this much for the sagitta.
  const double unit = GridUnit(GridScale());
  const double gap = 0.9 * StepLimit(maxStep_, interpreter_.State().Inch).Units();
  if (!helix && !(gap / 2 > 2 / unit))
    Refuse("an arc in the XZ or YZ plane below Z 0 with a Max step too small to cut it in "
           "straight moves on the output's grid",
           line);
  PlaneArc arc;
  arc.Geometry = g;
  arc.Yz = yz;
  arc.Ccw = ccw;
  arc.Gap = gap;
  arc.Limit = StepLimit(maxStep_, interpreter_.State().Inch).Units();
  arc.Text = line;
  arc.Number = lineNumber_;
  arc.FromS = yz ? effect.From.Y.Value : effect.From.X.Value;
  arc.ToS = yz ? effect.To.Y.Value : effect.To.X.Value;
  arc.FromZ = effect.From.Z.Value;
  arc.ToZ = effect.To.Z.Value;
  if (effect.FeedWord) arc.Feed = {effect.FeedWord->Value, true};
  for (const TWord& w : block_.Words)
    if (w.Letter == 'G' && w.Value != Decimal::Whole(2) && w.Value != Decimal::Whole(3))
      arc.PlaneWord = true;
  arc.Lowest = PlaneArcLowest(arc, GridScale());
  arc.Lower = lower;
  arc.Helix = helix;
  arc.CentreAbsolute = effect.ArcCentreAbsolute;
  if (helix)
    for (const TWord& w : block_.Words)
      if (w.Letter != 'N' && w.Letter != 'G' && w.Letter != 'Z') arc.Words.push_back(w);
  cut_.Arcs.push_back(arc);
  return static_cast<std::int32_t>(cut_.Arcs.size() - 1);
}

}  // namespace kw
