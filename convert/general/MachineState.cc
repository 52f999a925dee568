#include "convert/general/GeneralRun.h"

#include <string>

#include "convert/general/MoveWords.h"

namespace kw {

using namespace general;

bool GeneralRun::SameSettings(const ModalState& a, const ModalState& b) {
  // A coolant the program has not switched on is off (M9 then restates it).
  auto on = [](Switch coolant) { return coolant == Switch::On; };
  return a.Speed == b.Speed && on(a.Mist) == on(b.Mist) && on(a.Flood) == on(b.Flood) &&
         a.PathMode == b.PathMode && a.PathP == b.PathP && a.PathQ == b.PathQ &&
         a.SpindleMode == b.SpindleMode && a.SpindleLimit == b.SpindleLimit &&
         a.FeedOverride == b.FeedOverride && a.SpindleOverride == b.SpindleOverride &&
         a.AdaptiveFeed == b.AdaptiveFeed && a.FeedStop == b.FeedStop &&
         a.OutputsKnown == b.OutputsKnown && a.OutputsOn == b.OutputsOn;
}

bool GeneralRun::ChangesSpindle(const ModalState& before, const LineEffect& effect) const {
  return effect.SpindleChange && interpreter_.State().SpindleDir != before.SpindleDir;
}

void GeneralRun::CheckMachineSetting(std::string_view line) const {
  const ModalState& now = interpreter_.State();
  const ModalState& first = cut_.FirstState;
  // A coolant the program has not switched on is off, as a control starts:
  // M9 switches off both, the one it never switched on as well.
  const auto newlySet = [](auto first, auto now) {
    return first == decltype(first)::NotSet && now != decltype(now)::NotSet;
  };
  if ((!first.Speed.Set && now.Speed.Set) ||
      (first.Mist == Switch::NotSet && now.Mist == Switch::On) ||
      (first.Flood == Switch::NotSet && now.Flood == Switch::On) ||
      newlySet(first.PathMode, now.PathMode) || newlySet(first.SpindleMode, now.SpindleMode) ||
      newlySet(first.FeedOverride, now.FeedOverride) ||
      newlySet(first.SpindleOverride, now.SpindleOverride) ||
      newlySet(first.AdaptiveFeed, now.AdaptiveFeed) || newlySet(first.FeedStop, now.FeedStop) ||
      (now.OutputsKnown & ~first.OutputsKnown) != 0)
    Refuse("a spindle speed, coolant or other machine setting changed inside a cut that the "
           "program has not set before it, so the passes after the first cannot be set back "
           "to it",
           line);
  // The material an earlier pass leaves under a slanted move is cut by its
  // later moves, which the source makes in the new setting only where the
  // slanted move has not cut first.
  if (cut_.Slanted)
    Refuse("a spindle speed, coolant or other machine setting changed inside a cut after a "
           "ramp, helix or arc that goes down or up while moving in X or Y: the earlier passes "
           "leave material under it that later moves would cut in the new setting",
           line);
}

}  // namespace kw
