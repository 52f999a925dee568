// Follows a program line by line as an RS274/NGC controller does: the modal
// state (motion mode, plane, units, distance modes, feed, cycle values)
// and where the tool stands, exactly, in program coordinates.
//
// Each line gives a LineEffect: what it made the tool do, from where to
// where.  An M code it does not know (a parts counter, a post's own code)
// is marked for the caller to judge; those that call or end subprograms
// (M97, M98, M99) are refused.  What the interpreter cannot follow safely (an unknown G or M
// code, a rotary axis, axis words with no motion mode in force, a change
// of units mid-program, an incremental drilling cycle) comes back as a
// reason and leaves the state as it was.  A position it cannot know (after
// a move in machine coordinates, a return home, a change of coordinate
// system or tool offset) is marked unknown rather than guessed.
#pragma once

#include <cstdint>
#include <string_view>

#include "gcode/Block.h"
#include "number/Decimal.h"

namespace kw {

enum class Motion : std::uint8_t { None, Rapid, Linear, ArcCw, ArcCcw, Cycle };
enum class Plane : std::uint8_t { XY, XZ, YZ };

struct Axis {
  Decimal Value;
  bool Known = false;
  friend bool operator==(const Axis&, const Axis&) = default;
};

struct Point {
  Axis X, Y, Z;
  friend bool operator==(const Point&, const Point&) = default;
};

// An optional number a line or the state carries.
struct Value {
  Decimal Number;
  bool Set = false;
  friend bool operator==(const Value&, const Value&) = default;
};

struct ModalState {
  Motion Mode = Motion::None;
  int CycleCode = 0;                 // 73 or 81..89 while Mode is Cycle
  Plane ArcPlane = Plane::XY;
  bool Incremental = false;          // G91
  bool ArcCentreAbsolute = false;    // G90.1
  bool Inch = false;                 // G20
  int FeedMode = 94;                 // 93 inverse time, 94 per minute, 95 per revolution
  bool CutterComp = false;           // G41 or G42 in force
  bool RetractToR = false;           // G99 (G98 otherwise)
  Value Feed, Speed;
  int CoordSystem = 0;               // 540 .. 593, 0 before the program names one
  // Cycle values carried from one cycle line to the next.
  Value CycleZ, CycleR, CycleQ;
  Axis CycleOldZ;                    // Z before the current series of cycles
  bool InCycleSeries = false;
  // The motion mode that stood before the drilling cycles, in which
  // Fanuc-style controls read axis words after G80 with no motion word.
  Motion ModeBeforeCycle = Motion::None;
  Motion ModeAfterG80 = Motion::None;

  // The machine around the tool, as far as the program has set it: -1
  // before the program commands it, else 0 for off and 1 for on.
  std::int8_t SpindleDir = -1;       // 3, 4 or 5 (M3, M4, M5)
  std::int8_t Mist = -1, Flood = -1; // M7, M8; M9 turns both off
  int PathMode = 0;                  // 610, 611 or 640 (G61, G61.1, G64); 0 before any
  Value PathP, PathQ;                // G64's tolerances
  int SpindleMode = 0;               // 960 or 970 (G96, G97); 0 before any
  Value SpindleLimit;                // G96's D
  // M48 and M49 set both overrides; M50 feed, M51 spindle, M52 adaptive
  // feed, M53 feed stop, each with P 0 (off) or above (on).
  std::int8_t FeedOverride = -1, SpindleOverride = -1, AdaptiveFeed = -1, FeedStop = -1;
  // Digital outputs P0..P63 (M62, M64 on; M63, M65 off).
  std::uint64_t OutputsKnown = 0, OutputsOn = 0;

  // Whether the spindle, its speed, the coolant, the path control, the
  // overrides and the outputs are set alike in both.
  bool SameMachine(const ModalState& o) const {
    return SpindleDir == o.SpindleDir && Speed == o.Speed && Mist == o.Mist &&
           Flood == o.Flood && PathMode == o.PathMode && PathP == o.PathP &&
           PathQ == o.PathQ && SpindleMode == o.SpindleMode && SpindleLimit == o.SpindleLimit &&
           FeedOverride == o.FeedOverride && SpindleOverride == o.SpindleOverride &&
           AdaptiveFeed == o.AdaptiveFeed && FeedStop == o.FeedStop &&
           OutputsKnown == o.OutputsKnown && OutputsOn == o.OutputsOn;
  }
};

enum class Effect : std::uint8_t {
  None,         // no motion
  Move,         // G0, G1, G2 or G3 from From to To
  Cycle,        // a drilling cycle at To's X and Y
  Home,         // G28 or G30: to the home position, perhaps by a point
  MachineMove,  // G53: a move in machine coordinates
};

struct LineEffect {
  Effect What = Effect::None;
  Motion Mode = Motion::None;  // the mode the move ran in
  int CycleCode = 0;
  Plane ArcPlane = Plane::XY;
  bool ArcCentreAbsolute = false;
  Point From, To;
  Value I, J, K, R;            // arc centre or radius as written
  // A cycle: its bottom, retract plane, peck and the height it ends at.
  Decimal CycleBottom, CycleR;
  Value CycleQ;
  bool HasOwnR = false;        // the line gives R itself
  const TWord* MotionWord = nullptr;  // the line's own G0..G3 or cycle word
  const TWord* ZWord = nullptr;
  const TWord* FeedWord = nullptr;
  bool AxisWords = false;
  // What a cut may not hold.
  bool FrameChange = false;   // coordinate system, offsets, tool length
  bool SpindleChange = false; // M3, M4, M5
  bool ToolChange = false;    // M6
  bool ProgramEnd = false;    // M2, M30
  bool UnknownM = false;      // an M code this reader does not know (M31, M2000)
  // It sets the spindle speed, coolant, path control, spindle mode,
  // overrides or outputs (what ModalState::SameMachine compares but the
  // spindle's direction, which SpindleChange marks).
  bool Settings = false;
};

class Interpreter {
 public:
  // Applies one block.  Returns why the line cannot be followed, or empty;
  // the state is unchanged then.
  std::string_view Apply(const TBlock& block, LineEffect& effect);

  // The modal part of a line holding the motion word G0..G3: a short way
  // for callers that follow the positions themselves.
  void EnterMotion(Motion mode) {
    state_.Mode = mode;
    state_.InCycleSeries = false;
  }
  // For such callers: the line moved the tool (a program number may then
  // no longer follow).
  void NoteMoved() { moved_ = true; }

  const ModalState& State() const { return state_; }
  const Point& Position() const { return position_; }

 private:
  // Apply for the commonest line, a motion word or none and words among
  // X, Y, Z, F, S, I, J, K, R and N, outside drilling cycles; false, with
  // nothing changed, for any other line.
  bool ApplyPlain(const TBlock& block, LineEffect& effect);

  ModalState state_;
  Point position_;
  bool moved_ = false;  // some line has moved the tool
};

}  // namespace kw
