// Follows a program line by line as an RS274/NGC controller does: the modal
// state (motion mode, plane, units, distance modes, feed, cycle values)
// and where the tool stands, exactly, in program coordinates.
//
// Each line gives a LineEffect: what it made the tool do, from where to
// where.  An M code it does not know (a parts counter, a post's own code)
// is marked for the caller to judge; those that call or end subprograms
// (M97, M98, M99) are refused.  M70 saves the modal state as LinuxCNC
// does (units, plane, distance and feed modes, F, S, the spindle, the
// coolant, the path control, the coordinate system, the tool length
// offset...) and M72 restores it; M73, outside any subroutine, saves as
// M70 does; M71 forgets what was saved.  What the interpreter cannot follow safely (an unknown G or M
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
// G93, G94, G95.
enum class FeedMode : std::uint8_t { InverseTime, PerMinute, PerRevolution };
// G61 (exact path), G61.1 (exact stop), G64 (blending, with its P and Q).
enum class PathControl : std::uint8_t { NotSet, ExactPath, ExactStop, Blending };
// G96 (constant surface speed, with its D limit), G97 (revolutions per minute).
enum class SpindleMode : std::uint8_t { NotSet, ConstantSurface, Rpm };
// G54 .. G59.3.
enum class CoordSystem : std::uint8_t {
  NotSet, G54, G55, G56, G57, G58, G59, G59Dot1, G59Dot2, G59Dot3
};
// M3, M4, M5.
enum class Spindle : std::uint8_t { NotSet, Clockwise, CounterClockwise, Stopped };
// G98, G99.
enum class Retract : std::uint8_t { NotSet, InitialLevel, RPlane };
// A setting switched on or off (coolant, overrides), or not yet by the program.
enum class Switch : std::uint8_t { NotSet, Off, On };

// The G word that sets each mode, for a rewrite that sets it again.
inline const char* GCode(FeedMode m) {
  return m == FeedMode::InverseTime ? "G93" : m == FeedMode::PerMinute ? "G94" : "G95";
}
inline const char* GCode(PathControl m) {
  return m == PathControl::ExactPath ? "G61" : m == PathControl::ExactStop ? "G61.1" : "G64";
}
inline const char* GCode(SpindleMode m) { return m == SpindleMode::ConstantSurface ? "G96" : "G97"; }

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
  kw::FeedMode FeedMode = kw::FeedMode::PerMinute;
  bool CutterComp = false;           // G41 or G42 in force
  Switch ToolOffset = Switch::NotSet; // a tool length offset (G43, G43.1, G43.2) or none (G49)
  // Where a drilling cycle ends: G98 (the initial level), G99 (R).  With
  // neither set, LinuxCNC ends at R, Fanuc-style controls at the initial
  // level: the height after the cycle is not known.
  Retract CycleRetract = Retract::NotSet;
  Value Feed, Speed;
  kw::CoordSystem CoordSystem = kw::CoordSystem::NotSet;
  // Cycle values carried from one cycle line to the next.
  Value CycleZ, CycleR, CycleQ;
  Axis CycleOldZ;                    // Z before the current series of cycles
  bool InCycleSeries = false;
  // The motion mode that stood before the drilling cycles, in which
  // Fanuc-style controls read axis words after G80 with no motion word.
  Motion ModeBeforeCycle = Motion::None;
  Motion ModeAfterG80 = Motion::None;

  // The machine around the tool, as far as the program has set it.
  Spindle SpindleDir = Spindle::NotSet;
  Switch Mist = Switch::NotSet, Flood = Switch::NotSet;  // M7, M8; M9 turns both off
  PathControl PathMode = PathControl::NotSet;
  Value PathP, PathQ;                // G64's tolerances
  kw::SpindleMode SpindleMode = kw::SpindleMode::NotSet;
  Value SpindleLimit;                // G96's D
  // M48 and M49 set both overrides; M50 feed, M51 spindle, M52 adaptive
  // feed, M53 feed stop, each with P 0 (off) or above (on).
  Switch FeedOverride = Switch::NotSet, SpindleOverride = Switch::NotSet,
         AdaptiveFeed = Switch::NotSet, FeedStop = Switch::NotSet;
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

// What M70 (or M73, which in a main program saves as M70 does) saved for
// M72 to restore.
struct SavedModalState {
  ModalState State;
  bool Valid = false;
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
  // Of those, the coordinates themselves (all but a tool length offset):
  // where a point of the work is in program coordinates.
  bool CoordinateChange = false;
  bool SpindleChange = false; // M3, M4, M5
  bool ToolChange = false;    // M6
  bool ProgramEnd = false;    // M2, M30
  bool UnknownM = false;      // an M code this reader does not know (M31, M2000)
  // It sets the spindle speed, coolant, path control, spindle mode,
  // overrides or outputs (what ModalState::SameMachine compares but the
  // spindle's direction, which SpindleChange marks).
  bool Settings = false;
  bool ModalSave = false;     // M70 to M73: saves, forgets or restores the modal state
  // An A, B or C word on the line (a G0 or G1 that restates the rotary
  // axis where it stands), and whether it is the first that names where
  // that axis stands (which may turn it).
  bool Rotary = false, RotaryFirst = false;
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
    tape_.NoteCode();
  }
  // For such callers: the line moved the tool (a program number may then
  // no longer follow).
  void NoteMoved() { moved_ = true; }

  // The program has ended at its closing "%" (see Tape): the lines after
  // it are no part of it, and Apply takes them as no line at all.
  bool Closed() const { return tape_.Closed(); }

  const ModalState& State() const { return state_; }
  const Point& Position() const { return position_; }

 private:
  // Apply for the commonest line, a motion word or none and words among
  // X, Y, Z, F, S, I, J, K, R and N, outside drilling cycles; false, with
  // nothing changed, for any other line.
  bool ApplyPlain(const TBlock& block, LineEffect& effect);

  // Where each rotary axis (A, B, C) stands, once a word has named it.
  struct Rotary {
    Decimal At[3];
    bool Known[3] = {};
  };
  static std::string_view ApplyRotary(const TBlock& block, const ModalState& s, LineEffect& e,
                                      Rotary& r);

  ModalState state_;
  Rotary rotary_;
  SavedModalState saved_;
  Point position_;
  bool moved_ = false;  // some line has moved the tool
  Tape tape_;
};

}  // namespace kw
