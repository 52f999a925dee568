/*
 * Checks the set-back text against a table of small state changes, one row for each kind of mode
 * or machine setting and a few that combine them. Each row edits three states that begin equal, so
 * only what the row touches can produce words. The expected strings are compared whole, which also
 * fixes the order of the words, the CR LF endings and the absence of anything extra.
 */
#include "convert/general/SetBack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace kw::general {
namespace {

// Builds a value that counts as set: units divided by ten to the scale, so Set(5, 2) is 0.05 and
// Set(12005, 1) is 1200.5.
Value Set(std::int64_t units, int scale) { return {Decimal::FromUnits(units, scale), true}; }

TEST(SetBack, TheWordsReturnWhatTheCutChanged) {
  // Each case changes the states of a cut that begins in G17 G90 G94 at
  // F300 S1000 and, unless it says so, ends in them.
  const struct {
    const char* what;
    // Runs after the three states are filled with the same values, and may alter any of them.
    std::function<void(ModalState& start, ModalState& first, ModalState& end)> change;
    bool firstLineSetsFeed, points;
    const char* words;
  } cases[] = {
      {"nothing changed", [](ModalState&, ModalState&, ModalState&) {}, false, true, ""},
      {"plane", [](ModalState&, ModalState&, ModalState& e) { e.ArcPlane = Plane::XZ; }, false,
       true, "G17\r\n"},
      {"plane back to G19",
       [](ModalState& s, ModalState& f, ModalState&) { s.ArcPlane = f.ArcPlane = Plane::YZ; },
       false, true, "G19\r\n"},
      {"distance mode", [](ModalState&, ModalState&, ModalState& e) { e.Incremental = true; },
       false, true, "G90\r\n"},
      {"arc centres", [](ModalState&, ModalState&, ModalState& e) { e.ArcCentreAbsolute = true; },
       false, true, "G91.1\r\n"},
      {"feed mode",
       [](ModalState&, ModalState&, ModalState& e) { e.FeedMode = FeedMode::PerRevolution; }, false,
       true, "G94\r\n"},
      {"feed", [](ModalState&, ModalState&, ModalState& e) { e.Feed = Set(150, 0); }, false, true,
       "F300.\r\n"},
      {"feed without points", [](ModalState&, ModalState&, ModalState& e) { e.Feed = Set(150, 0); },
       false, false, "F300\r\n"},
      {"feed the first line sets again",
       [](ModalState&, ModalState&, ModalState& e) { e.Feed = Set(150, 0); }, true, true, ""},
      {"feed not set before the cut", [](ModalState& s, ModalState&, ModalState&) { s.Feed = {}; },
       false, true, ""},
      {"speed", [](ModalState&, ModalState&, ModalState& e) { e.Speed = Set(12005, 1); }, false,
       true, "S1000.\r\n"},
      {"path control",
       [](ModalState&, ModalState& f, ModalState&) {
         // Changing the first state alone is enough, since the end state still holds the mode from
         // before. Q stays unset and so is missing from the text.
         f.PathMode = PathControl::Blending;
         f.PathP = Set(5, 2);
       },
       false, true, "G64 P0.05\r\n"},
      {"spindle mode",
       [](ModalState&, ModalState& f, ModalState& e) {
         f.SpindleMode = SpindleMode::ConstantSurface;
         f.SpindleLimit = Set(2000, 0);
         e.SpindleMode = SpindleMode::Rpm;
       },
       false, true, "G96 D2000.\r\n"},
      {"modes on one line",
       [](ModalState&, ModalState&, ModalState& e) {
         // The words come out in the function's own order, plane, distance mode, feed, whatever
         // order the changes are made in.
         e.ArcPlane = Plane::XZ;
         e.Incremental = true;
         e.Feed = Set(150, 0);
       },
       false, true, "G17 G90 F300.\r\n"},
      {"mist back on",
       [](ModalState&, ModalState& f, ModalState& e) {
         f.Mist = Switch::On;
         e.Mist = Switch::Off;
       },
       false, true, "M7\r\n"},
      {"coolant switched on inside the cut",
       [](ModalState&, ModalState& f, ModalState& e) {
         // Only flood has to stop, but M9 takes mist with it, hence the M7 after it.
         f.Flood = Switch::Off;
         f.Mist = Switch::On;
         e.Flood = e.Mist = Switch::On;
       },
       false, true, "M9\r\nM7\r\n"},
      {"overrides",
       [](ModalState&, ModalState& f, ModalState& e) {
         // The two switches differ in opposite directions, so one line ends in P1 and the other in
         // P0.
         f.FeedOverride = Switch::On;
         e.FeedOverride = Switch::Off;
         f.FeedStop = Switch::Off;
         e.FeedStop = Switch::On;
       },
       false, true, "M50 P1\r\nM53 P0\r\n"},
      {"outputs",
       [](ModalState&, ModalState& f, ModalState& e) {
         // Outputs 0, 1 and 3 differ: 0 was on and returns with M64, while 1 and 3 were off and
         // return with M65. Output 2 is the same in both states and gets no line.
         f.OutputsKnown = e.OutputsKnown = 0b1011;
         f.OutputsOn = 0b0001;
         e.OutputsOn = 0b1010;
       },
       false, true, "M64 P0\r\nM65 P1\r\nM65 P3\r\n"},
      {"words, then M codes",
       [](ModalState&, ModalState& f, ModalState& e) {
         e.Speed = Set(2000, 0);
         f.Mist = Switch::On;
       },
       false, true, "S1000.\r\nM7\r\n"},
  };
  for (const auto& c : cases) {
    ModalState start;
    start.Feed = Set(300, 0);
    start.Speed = Set(1000, 0);
    // The copies must be made before the row's change; made later, they would carry edits of the
    // start state into the other two.
    ModalState first = start, end = start;
    c.change(start, first, end);
    EXPECT_EQ(SetBackWords(start, first, end, c.firstLineSetsFeed, c.points), c.words) << c.what;
  }
}

}  // namespace
}  // namespace kw::general
