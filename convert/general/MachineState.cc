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

void GeneralRun::SetBackModes(std::string& text) const {
  const ModalState& end = cut_.EndState;
  const ModalState& start = cut_.StartState;
  const ModalState& first = cut_.FirstState;
  // The modes the cut began with, where its lines changed them.
  std::string words;
  auto word = [&](const std::string& w) {
    if (!words.empty()) words += ' ';
    words += w;
  };
  auto number = [&](char letter, const Value& v) {
    if (v.Set) word(letter + Number(v.Number));
  };
  if (end.ArcPlane != start.ArcPlane) word(PlaneWord(start.ArcPlane));
  if (end.Incremental != start.Incremental) word(start.Incremental ? "G91" : "G90");
  if (end.ArcCentreAbsolute != start.ArcCentreAbsolute)
    word(start.ArcCentreAbsolute ? "G90.1" : "G91.1");
  if (end.FeedMode != start.FeedMode) word(GCode(start.FeedMode));
  // The settings each pass starts in, where the cut changed them; the
  // first line of the cut sets again what it sets itself.
  if (end.PathMode != first.PathMode || end.PathP != first.PathP || end.PathQ != first.PathQ) {
    word(GCode(first.PathMode));
    number('P', first.PathP);
    number('Q', first.PathQ);
  }
  if (end.SpindleMode != first.SpindleMode || end.SpindleLimit != first.SpindleLimit) {
    word(GCode(first.SpindleMode));
    number('D', first.SpindleLimit);
  }
  if (start.Feed.Set && end.Feed != start.Feed && !cut_.Lines.front().HasFeed)
    word("F" + Number(start.Feed.Number));
  if (end.Speed != first.Speed) number('S', first.Speed);
  if (!words.empty()) {
    text += words;
    text += "\r\n";
  }
  // M codes of one group go on lines of their own.
  auto line = [&](const std::string& l) {
    text += l;
    text += "\r\n";
  };
  constexpr Switch on = Switch::On, off = Switch::Off;
  if ((end.Mist == on && first.Mist == off) || (end.Flood == on && first.Flood == off)) {
    line("M9");
    if (first.Mist == on) line("M7");
    if (first.Flood == on) line("M8");
  } else {
    if (first.Mist == on && end.Mist != on) line("M7");
    if (first.Flood == on && end.Flood != on) line("M8");
  }
  const struct {
    Switch End, First;
    const char* Code;
  } overrides[] = {{end.FeedOverride, first.FeedOverride, "M50"},
                   {end.SpindleOverride, first.SpindleOverride, "M51"},
                   {end.AdaptiveFeed, first.AdaptiveFeed, "M52"},
                   {end.FeedStop, first.FeedStop, "M53"}};
  for (const auto& o : overrides)
    if (o.End != o.First) line(std::string(o.Code) + (o.First != off ? " P1" : " P0"));
  for (std::uint64_t changed = first.OutputsKnown & (first.OutputsOn ^ end.OutputsOn); changed;
       changed &= changed - 1) {
    int n = 0;
    while (!((changed >> n) & 1)) ++n;
    line((((first.OutputsOn >> n) & 1) ? "M64 P" : "M65 P") + std::to_string(n));
  }
}

}  // namespace kw
