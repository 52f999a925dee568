/*
 * Keeps each feed of a drilling cycle into the stock within Max step: the line is copied as it
 * stands, given a peck that fits, or refused. Words are added according to the mode the output is
 * in, which can differ from the source's once a G81 has become G83.
 */
#include "convert/general/GeneralRun.h"

#include <cmath>
#include <string>

#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

void GeneralRun::WriteCycle(std::string_view line, const LineEffect& effect) {
  // A hole ending at Z 0 or above counts as no cut, and its R plane goes unchecked.
  if (!effect.CycleBottom.IsNegative()) {
    CopyLine(line, effect);
    return;
  }
  if (effect.CycleR.IsNegative())
    Refuse("a drilling cycle whose R plane is below Z 0", line);
  const ModalState& s = interpreter_.State();
  const StepLimit limit(maxStep_, s.Inch);
  const Decimal depth = -effect.CycleBottom;
  ++report_.Cuts;
  NoteDepth(depth, s.Inch);
  const int code = effect.CycleCode;
  const bool pecks = code == 73 || code == 83;
  if (limit.Fits(depth) || (pecks && effect.CycleQ.Set && limit.Fits(effect.CycleQ.Number))) {
    // One feed of at most Max step into the stock, or pecks that small.
    ++report_.Passes;
    CopyLine(line, effect);
    return;
  }
  if (code != 81 && !pecks)
    Refuse("a drilling cycle deeper than Max step that cannot be pecked", line);

  // G81 becomes the peck cycle G83; a peck cycle gets a peck of Max step.
  const int want = code == 81 ? 83 : code;
  const Decimal peck = limit.Largest(GridScale());
  // A depth of 10 with a peck of 3 counts as 4 passes, the last one short.
  report_.Passes += static_cast<std::int64_t>(std::ceil(depth.ToDouble() / peck.ToDouble()));
  report_.Rewritten = true;
  Edit edits[3];
  int n = 0;
  std::string insert;
  // On a line without a G word after a converted G81, the output is already in G83, so only Q is
  // added.
  const bool newSeries = writer_.Mode() != Motion::Cycle || writer_.Cycle() != want;
  if (effect.MotionWord) {
    if (want != code)
      edits[n++] = {effect.MotionWord->NumberAt, effect.MotionWord->NumberEnd, std::to_string(want)};
  } else if (newSeries) {
    insert = "G" + std::to_string(want) + " ";
  }
  if (newSeries) insert += CycleWords(effect, writer_.Points());
  if (const TWord* q = block_.Find('Q')) {
    edits[n++] = {q->NumberAt, q->NumberEnd, writer_.Number(peck)};
  } else {
    insert += "Q" + writer_.Number(peck) + " ";
  }
  if (!insert.empty()) edits[n++] = {InsertAt(), InsertAt(), insert};
  writer_.WriteEdited(line, edits, n);
  writer_.SetMode(Motion::Cycle, want);
}

}  // namespace kw
