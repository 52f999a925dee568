/*
 * Compares the state a pass ends in with the states it must return to and writes only the
 * differences. Words that can share a line are gathered first, from the plane to the spindle
 * speed; coolant, overrides and outputs follow as separate lines. Nothing is kept between calls,
 * so the text depends on the arguments alone.
 */
#include "convert/general/SetBack.h"

#include <cstdint>
#include <string>

#include "convert/general/MoveWords.h"
#include "convert/general/NumberStyle.h"

namespace kw::general {

std::string SetBackWords(const ModalState& start, const ModalState& first, const ModalState& end,
                         bool firstLineSetsFeed, bool points) {
  std::string text;
  // The modes the cut began with, where its lines changed them.
  std::string words;
  auto word = [&](const std::string& w) {
    if (!words.empty()) words += ' ';
    words += w;
  };
  // A setting that has no value in the state to return to adds no word.
  auto number = [&](char letter, const Value& v) {
    if (v.Set) word(letter + NumberText(v.Number, points));
  };
  if (end.ArcPlane != start.ArcPlane) word(PlaneWord(start.ArcPlane));
  if (end.Incremental != start.Incremental) word(start.Incremental ? "G91" : "G90");
  if (end.ArcCentreAbsolute != start.ArcCentreAbsolute)
    word(start.ArcCentreAbsolute ? "G90.1" : "G91.1");
  if (end.FeedMode != start.FeedMode) word(GCode(start.FeedMode));
  // The settings each pass starts in, where the cut changed them; the
  // first line of the cut sets again what it sets itself.
  if (end.PathMode != first.PathMode || end.PathP != first.PathP || end.PathQ != first.PathQ) {
    // Mode, P and Q go out together even if only one of them differs, so blending with P 0.05 and
    // no Q gives "G64 P0.05".
    word(GCode(first.PathMode));
    number('P', first.PathP);
    number('Q', first.PathQ);
  }
  if (end.SpindleMode != first.SpindleMode || end.SpindleLimit != first.SpindleLimit) {
    word(GCode(first.SpindleMode));
    number('D', first.SpindleLimit);
  }
  // Feed is compared with the state before the cut, not the one after its first line; a first line
  // with its own F sets the feed again in each pass, so nothing is written then.
  if (start.Feed.Set && end.Feed != start.Feed && !firstLineSetsFeed)
    word("F" + NumberText(start.Feed.Number, points));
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
  // M9 stops mist and flood together, so whichever the pass starts with must be switched on again
  // after it. With mist alone on at first and both on at the end, the lines are M9, M7.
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
  // The XOR marks outputs whose state differs, and the mask drops those not known at the pass
  // start. Clearing the lowest set bit each round gives ascending numbers and ends the loop.
  for (std::uint64_t changed = first.OutputsKnown & (first.OutputsOn ^ end.OutputsOn); changed;
       changed &= changed - 1) {
    // The scan ends because the loop condition guarantees at least one set bit.
    int n = 0;
    while (!((changed >> n) & 1)) ++n;
    line((((first.OutputsOn >> n) & 1) ? "M64 P" : "M65 P") + std::to_string(n));
  }
  return text;
}

}  // namespace kw::general
