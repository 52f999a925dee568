// What a program makes the tool do, as straight segments: every move with
// the line it comes from, arcs and helices flattened to short chords, and
// drilling cycles drawn as their plunge and retract.  Read by the general
// G-code reader, so it is the path the converter understood.
//
// Lengths are in the program's units; times in minutes, at the feeds the
// program sets.  A rapid's speed is the machine's, not the program's: its
// time is counted at a rate the caller states.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

enum class SegmentKind : std::uint8_t { Rapid = 0, Feed = 1 };

struct Toolpath {
  // Six floats per segment: start X, Y, Z, end X, Y, Z.
  std::vector<float> Points;
  std::vector<std::uint32_t> Lines;  // the source line of each segment, from 1
  std::vector<SegmentKind> Kinds;
  std::size_t LineCount = 0;         // lines read
  bool Inch = false;
  double FeedLength = 0, RapidLength = 0;
  double FeedMinutes = 0;      // at the programmed feeds
  bool FeedUnknown = false;    // some feed move had no usable feed: its time is missing
  // Rapid travel in millimetres, each move in the units it ran in; with the
  // retracts between a G83 cycle's pecks, which are not drawn.
  double RapidMm = 0;
  double DwellMinutes = 0;     // the dwells at the bottom of drilling cycles (P, in seconds)
  // Where the reader stopped, if it did: the line from 1, and why.
  std::size_t StopLine = 0;
  std::string StopReason;

  std::size_t Segments() const { return Kinds.size(); }
};

// The largest distance between an arc and the chords drawn for it, in mm.
inline constexpr double kArcTolerance = 0.01;

// Reads a whole program (its raw bytes).  `progress`, if given, is called
// now and then with the fraction of the text read (0 to 1); returning
// false stops the reading there.
Toolpath ToolpathOf(std::string_view bytes,
                    const std::function<bool(double)>& progress = nullptr);

}  // namespace kw

namespace kw {

// The rate rapids are counted at when none is given, in mm per minute: an
// assumption, as the machine's own is not in the program.
inline constexpr double kDefaultRapidRate = 5000;

// How long a program's moves take: feed moves at the programmed feeds,
// the dwells of drilling cycles, and rapids at a stated rate.
struct MachiningTime {
  double Minutes = 0;
  bool AtLeast = false;  // some feed move's time is unknown: it takes longer
};

// The time of `path` with rapids at `rapidRate` mm per minute (an inch
// program's rapids are converted to millimetres first).
MachiningTime MachiningTimeOf(const Toolpath& path, double rapidRate);

// "1 h 02 min 05 s", "4 min 12 s", "9 s", rounded to the second; "at least "
// in front where some feed move's time is unknown.
std::string DurationText(const MachiningTime& time);

// A rate as it is written in the times' line: "5000", "2400.5".
std::string RateText(double rapidRate);

// One line on the machining time of a program and of its conversion:
// "time at the programmed feeds, rapids at 5000 mm/min: source 4 min 12 s,
// output 6 min 54 s".
std::string MachiningTimes(const MachiningTime& source, const MachiningTime& output,
                           double rapidRate);

}  // namespace kw
