#include "gcode/Interpreter.h"

namespace kw {
namespace {

// A G or M number as a whole count of tenths (G91.1 is 911, G1 is 10);
// -1 for one with more than one decimal.
int Tenths(Decimal v) {
  if (v.IsNegative() || v.Scale() > 1 || v.Units() > 100000) return -1;
  return static_cast<int>(v.Scale() == 0 ? v.Units() * 10 : v.Units());
}

enum Group : int {
  kNonModal,
  kMotion,
  kPlane,
  kDistance,
  kArcDistance,
  kFeedMode,
  kUnits,
  kCutterComp,
  kToolLength,
  kRetract,
  kCoordSystem,
  kPathControl,
  kSpindleMode,
  kGroups
};

// The group of a G code this reader follows, or -1.
int GroupOf(int g) {
  switch (g) {
    case 40: case 100: case 280: case 281: case 300: case 301: case 500:
    case 520: case 530: case 920: case 921: case 922: case 923:
      return kNonModal;
    case 0: case 10: case 20: case 30: case 730: case 800: case 810: case 820:
    case 830: case 840: case 850: case 860: case 870: case 880: case 890:
      return kMotion;
    case 170: case 180: case 190: return kPlane;
    case 900: case 910: return kDistance;
    case 901: case 911: return kArcDistance;
    case 930: case 940: case 950: return kFeedMode;
    case 200: case 210: return kUnits;
    case 400: case 410: case 420: return kCutterComp;
    case 430: case 431: case 432: case 490: return kToolLength;
    case 980: case 990: return kRetract;
    case 540: case 550: case 560: case 570: case 580: case 590: case 591: case 592: case 593:
      return kCoordSystem;
    case 610: case 611: case 640: return kPathControl;
    case 960: case 970: return kSpindleMode;
    default: return -1;
  }
}

enum MGroup : int { kStop, kToolChange, kSpindle, kCoolant, kOverride, kMOther, kMGroups };

int MGroupOf(int m) {
  switch (m) {
    case 0: case 10: case 20: case 300: case 600: return kStop;
    case 60: case 610: return kToolChange;
    // LinuxCNC puts the saving and restoring of the modal state (M70 to
    // M73) in the spindle's group.
    case 30: case 40: case 50: case 700: case 710: case 720: case 730: return kSpindle;
    case 70: case 80: case 90: return kCoolant;
    case 480: case 490: case 500: case 510: case 520: case 530: return kOverride;
    case 620: case 630: case 640: case 650: case 660: case 670: case 680:
      return kMOther;
    default: return -1;
  }
}

int LetterIndex(char c) { return c - 'A'; }

void Forget(Point& p) { p.X.Known = p.Y.Known = p.Z.Known = false; }

// Where one axis goes for its word, in the current distance mode.
Axis Target(const Axis& from, const TWord* word, bool incremental) {
  if (!word) return from;
  if (!incremental) return {word->Value, true};
  if (!from.Known) return {};
  return {from.Value + word->Value, true};
}

Value ValueOf(const TWord* w) { return w ? Value{w->Value, true} : Value{}; }

// The words of one line, by letter and by modal group, as a controller
// collects them before it carries any out.
struct LineWords {
  const TWord* Letter[26] = {};
  const TWord* G[kGroups] = {};
  int GCode[kGroups] = {};
  const TWord* G80 = nullptr;
  bool MSeen[kMGroups] = {};
  int MCode[kMGroups] = {};  // the whole M number
  int Output = 0, Outputs = 0;  // M62..M65: the code, and how many of them

  const TWord* Of(char letter) const { return Letter[LetterIndex(letter)]; }
};

// The words of the line, each in its place; the reason where one cannot be
// followed.
std::string_view CollectWords(const TBlock& block, LineWords& w, LineEffect& e) {
  for (const TWord& word : block.Words) {
    switch (word.Letter) {
      case 'G': {
        const int code = Tenths(word.Value);
        const int group = code < 0 ? -1 : GroupOf(code);
        if (group < 0) return "a G code this reader does not follow";
        if (code == 800) {
          if (w.G80) return "two G codes of one modal group";
          w.G80 = &word;
          break;
        }
        if (w.G[group]) return "two G codes of one modal group";
        w.G[group] = &word;
        w.GCode[group] = code;
        break;
      }
      case 'M': {
        const int code = Tenths(word.Value);
        const int group = code < 0 || code % 10 != 0 ? -1 : MGroupOf(code);
        if (group < 0) {
          if (code < 0 || code % 10 != 0 || code == 970 || code == 980 || code == 990 ||
              code == 1980)
            return "an M code this reader does not follow";
          e.UnknownM = true;
          break;
        }
        if (w.MSeen[group] && group != kMOther) return "two M codes of one modal group";
        w.MSeen[group] = true;
        w.MCode[group] = code / 10;
        if (code >= 620 && code <= 650) {
          w.Output = code / 10;
          ++w.Outputs;
        }
        break;
      }
      case 'N':
        break;
      case 'A': case 'B': case 'C':
        // A rotary axis that never turns: judged with the motion (ApplyRotary).
        if (w.Of(word.Letter)) return "one letter twice on a line";
        w.Letter[LetterIndex(word.Letter)] = &word;
        e.Rotary = true;
        break;
      case 'U': case 'V': case 'W':
        return "an axis other than X, Y and Z";
      case 'D': case 'F': case 'H': case 'I': case 'J': case 'K': case 'L': case 'P':
      case 'Q': case 'R': case 'S': case 'T': case 'X': case 'Y': case 'Z':
        if (w.Letter[LetterIndex(word.Letter)]) return "one letter twice on a line";
        w.Letter[LetterIndex(word.Letter)] = &word;
        break;
      default:
        return "a word this reader does not know";
    }
  }
  // G80 beside G0 or G1 ("N1 G00 G17 G80 G90"): the cycle ends and the
  // other code sets the motion.
  if (w.G80) {
    if (w.G[kMotion] && w.GCode[kMotion] > 30) return "G80 beside a drilling cycle";
    if (!w.G[kMotion]) {
      w.G[kMotion] = w.G80;
      w.GCode[kMotion] = 800;
    }
  }
  e.AxisWords = w.Of('X') || w.Of('Y') || w.Of('Z');
  e.ZWord = w.Of('Z');
  e.FeedWord = w.Of('F');
  return {};
}

Switch OnOff(bool on) { return on ? Switch::On : Switch::Off; }

// Where the tool stands at 0 (a G92 X0 Y0 Z0 before it, say), it stands at
// 0 in either unit.
bool UnitsMayChange(const ModalState& s, const Point& p) {
  const auto placed = [](const Axis& a) { return a.Known && !a.Value.IsZero(); };
  return !(placed(p.X) || placed(p.Y) || placed(p.Z) || s.CycleZ.Set || s.CycleR.Set);
}

// M72: the modal state M70 saved, as LinuxCNC restores it.  Not the
// motion mode nor the outputs, which it does not save; the coolant as it
// restores it, switching on what was on and, where neither was, both off;
// a change of coordinate system or tool length offset makes the position
// unknown.  The overrides it restores in part only (M72 after M50 P0
// switches the feed override on again): once the program has set one, M72
// is refused.
std::string_view Restore(const ModalState& saved, ModalState& s, Point& p, LineEffect& e) {
  const auto setsOverride = [](const ModalState& m) {
    return m.FeedOverride != Switch::NotSet || m.SpindleOverride != Switch::NotSet ||
           m.AdaptiveFeed != Switch::NotSet || m.FeedStop != Switch::NotSet;
  };
  if (setsOverride(saved) || setsOverride(s))
    return "M72 after the feed or spindle overrides were set (M48 to M53), which it does not "
           "restore as they were saved";
  if (saved.Inch != s.Inch && !UnitsMayChange(s, p))
    return "a change of units after the tool has moved";
  const ModalState before = s;
  s.Inch = saved.Inch;
  s.ArcPlane = saved.ArcPlane;
  s.Incremental = saved.Incremental;
  s.ArcCentreAbsolute = saved.ArcCentreAbsolute;
  s.FeedMode = saved.FeedMode;
  s.CycleRetract = saved.CycleRetract;
  s.CutterComp = saved.CutterComp;
  s.Feed = saved.Feed;
  s.Speed = saved.Speed;
  s.SpindleDir = saved.SpindleDir;
  s.PathMode = saved.PathMode;
  s.PathP = saved.PathP;
  s.PathQ = saved.PathQ;
  // G96 comes back without its D.
  if (saved.SpindleMode != s.SpindleMode) {
    s.SpindleMode = saved.SpindleMode;
    s.SpindleLimit = Value{};
  }
  if (saved.Mist != Switch::On && saved.Flood != Switch::On) {
    if (s.Mist == Switch::On || s.Flood == Switch::On) s.Mist = s.Flood = Switch::Off;
  } else {
    if (saved.Mist == Switch::On) s.Mist = Switch::On;
    if (saved.Flood == Switch::On) s.Flood = Switch::On;
  }
  // An offset in force before or after may be taken again from the tool
  // table rather than as it was.
  if (saved.CoordSystem != s.CoordSystem || saved.ToolOffset != s.ToolOffset ||
      s.ToolOffset == Switch::On) {
    e.FrameChange = true;
    e.CoordinateChange = saved.CoordSystem != s.CoordSystem;
    Forget(p);
  }
  s.CoordSystem = saved.CoordSystem;
  s.ToolOffset = saved.ToolOffset;
  e.SpindleChange = s.SpindleDir != before.SpindleDir;
  ModalState sameSpindle = s;
  sameSpindle.SpindleDir = before.SpindleDir;
  if (!sameSpindle.SameMachine(before)) e.Settings = true;
  return {};
}

// The feed, the speed, the tool, the spindle, the saving and restoring of
// the modal state, the coolant, the overrides and the outputs, in the order
// a controller sets them.
std::string_view ApplySettings(const LineWords& w, ModalState& s, Point& p, LineEffect& e,
                               SavedModalState& saved) {
  if (e.FeedWord) s.Feed = ValueOf(e.FeedWord);
  if (const TWord* speed = w.Of('S')) s.Speed = ValueOf(speed);
  e.Settings = w.Of('S') || w.MSeen[kCoolant] || w.MSeen[kOverride] || w.Outputs ||
               w.G[kPathControl] || w.G[kSpindleMode];
  if (w.MSeen[kToolChange] && w.MCode[kToolChange] == 6) {
    e.ToolChange = true;
    Forget(p);  // a tool changer may move the head anywhere
    // LinuxCNC stops the spindle to change the tool, as a tool changer
    // must; an M3 on the line starts it again after.
    s.SpindleDir = Spindle::Stopped;
  }
  if (w.MSeen[kSpindle]) {
    const int m = w.MCode[kSpindle];
    if (m < 70) {
      e.SpindleChange = true;
      s.SpindleDir = m == 3   ? Spindle::Clockwise
                     : m == 4 ? Spindle::CounterClockwise
                              : Spindle::Stopped;
    } else {
      e.ModalSave = true;
      if (m == 70 || m == 73) {
        saved = {s, true};
      } else if (m == 71) {
        saved.Valid = false;  // with nothing saved, nothing to forget
      } else {
        if (!saved.Valid) return "M72 with no modal state saved (M70) to restore";
        if (const std::string_view reason = Restore(saved.State, s, p, e); !reason.empty())
          return reason;
      }
    }
  }
  if (w.MSeen[kCoolant]) {
    if (w.MCode[kCoolant] == 7) s.Mist = Switch::On;
    if (w.MCode[kCoolant] == 8) s.Flood = Switch::On;
    if (w.MCode[kCoolant] == 9) s.Mist = s.Flood = Switch::Off;
  }
  // The M codes that read P: the overrides and the digital outputs.
  const TWord* pWord = w.Of('P');
  if (w.MSeen[kOverride] || w.Output) {
    if ((w.MSeen[kOverride] && w.Output) || w.Outputs > 1)
      return "two M codes on one line that would share its P word";
    // The codes that read P themselves: a dwell, G10, G64, the turns of an
    // arc, the dwell of G82, G86, G88 and G89, on the line or in force.
    const int motion = w.G[kMotion] ? w.GCode[kMotion]
                       : s.Mode == Motion::ArcCw ? 20
                       : s.Mode == Motion::ArcCcw ? 30
                       : s.Mode == Motion::Cycle ? s.CycleCode * 10
                                                 : 0;
    const bool gReadsP =
        (w.G[kNonModal] && (w.GCode[kNonModal] == 40 || w.GCode[kNonModal] == 100)) ||
        (w.G[kPathControl] && w.GCode[kPathControl] == 640) || motion == 20 || motion == 30 ||
        motion == 820 || motion == 860 || motion == 880 || motion == 890;
    if (gReadsP && pWord) return "a P word that a G code and an M code on the line would share";
    if (pWord && (pWord->Value.IsNegative() || pWord->Value.Scale() != 0))
      return "an M code whose P is not a whole number";
  }
  if (w.MSeen[kOverride]) {
    const Switch on = OnOff(!pWord || !pWord->Value.IsZero());
    switch (w.MCode[kOverride]) {
      case 48: s.FeedOverride = s.SpindleOverride = Switch::On; break;
      case 49: s.FeedOverride = s.SpindleOverride = Switch::Off; break;
      case 50: s.FeedOverride = on; break;
      case 51: s.SpindleOverride = on; break;
      case 52: s.AdaptiveFeed = on; break;
      default: s.FeedStop = on; break;
    }
  }
  if (w.Output) {
    if (!pWord || pWord->Value.Units() > 63) return "a digital output without its number (P0 to P63)";
    const std::uint64_t bit = std::uint64_t{1} << pWord->Value.Units();
    s.OutputsKnown |= bit;
    if (w.Output == 62 || w.Output == 64) {
      s.OutputsOn |= bit;
    } else {
      s.OutputsOn &= ~bit;
    }
  }
  return {};
}

CoordSystem CoordSystemOf(int code) {
  switch (code) {
    case 540: return CoordSystem::G54;
    case 550: return CoordSystem::G55;
    case 560: return CoordSystem::G56;
    case 570: return CoordSystem::G57;
    case 580: return CoordSystem::G58;
    case 590: return CoordSystem::G59;
    case 591: return CoordSystem::G59Dot1;
    case 592: return CoordSystem::G59Dot2;
    default: return CoordSystem::G59Dot3;
  }
}

// The modal G codes but motion: path control, spindle mode, plane, units,
// cutter and tool length compensation, coordinate system, distance modes,
// retract mode, feed mode.  Sets `offsetTakesAxisWords` for G43.1 and
// G43.2, which take the line's axis words as the offset.
std::string_view ApplyModes(const LineWords& w, ModalState& s, Point& p, LineEffect& e,
                            bool& offsetTakesAxisWords) {
  if (w.G[kPathControl]) {
    const int code = w.GCode[kPathControl];
    s.PathMode = code == 610 ? PathControl::ExactPath
                 : code == 611 ? PathControl::ExactStop
                               : PathControl::Blending;
    const bool blending = s.PathMode == PathControl::Blending;
    s.PathP = blending ? ValueOf(w.Of('P')) : Value{};
    s.PathQ = blending ? ValueOf(w.Of('Q')) : Value{};
  }
  if (w.G[kSpindleMode]) {
    s.SpindleMode = w.GCode[kSpindleMode] == 960 ? SpindleMode::ConstantSurface : SpindleMode::Rpm;
    s.SpindleLimit = s.SpindleMode == SpindleMode::ConstantSurface ? ValueOf(w.Of('D')) : Value{};
  }
  if (w.G[kPlane]) {
    const int code = w.GCode[kPlane];
    s.ArcPlane = code == 170 ? Plane::XY : code == 180 ? Plane::XZ : Plane::YZ;
  }
  if (w.G[kUnits]) {
    const bool inch = w.GCode[kUnits] == 200;
    if (inch != s.Inch && !UnitsMayChange(s, p)) return "a change of units after the tool has moved";
    s.Inch = inch;
  }
  if (w.G[kCutterComp]) s.CutterComp = w.GCode[kCutterComp] != 400;
  if (w.G[kToolLength]) {
    e.FrameChange = true;
    s.ToolOffset = w.GCode[kToolLength] == 490 ? Switch::Off : Switch::On;
    p.Z.Known = false;  // the controlled point moves in program coordinates
    if (w.GCode[kToolLength] == 431 || w.GCode[kToolLength] == 432) {
      offsetTakesAxisWords = true;
      if (w.Of('X')) p.X.Known = false;
      if (w.Of('Y')) p.Y.Known = false;
    }
  }
  if (w.G[kCoordSystem]) {
    const CoordSystem system = CoordSystemOf(w.GCode[kCoordSystem]);
    if (system != s.CoordSystem) {
      e.FrameChange = true;
      e.CoordinateChange = true;
      s.CoordSystem = system;
      Forget(p);
    }
  }
  if (w.G[kDistance]) s.Incremental = w.GCode[kDistance] == 910;
  if (w.G[kArcDistance]) s.ArcCentreAbsolute = w.GCode[kArcDistance] == 901;
  if (w.G[kRetract])
    s.CycleRetract = w.GCode[kRetract] == 990 ? Retract::RPlane : Retract::InitialLevel;
  if (w.G[kFeedMode]) {
    const int code = w.GCode[kFeedMode];
    s.FeedMode = code == 930 ? FeedMode::InverseTime
                 : code == 940 ? FeedMode::PerMinute
                               : FeedMode::PerRevolution;
  }
  return {};
}

// How the line's axis words are spoken for once its non-modal code has run.
struct AxisUse {
  bool Taken = false;               // the code took them for itself (G92, G28, an offset)
  bool MachineCoordinates = false;  // G53: the move is in machine coordinates
};

// The non-modal codes: a dwell, a return home, G53, G92 and the offsets.
std::string_view ApplyNonModal(const TBlock& block, const LineWords& w, const ModalState& s,
                               Point& p, LineEffect& e, AxisUse& use) {
  if (!w.G[kNonModal]) return {};
  const TWord* x = w.Of('X');
  const TWord* y = w.Of('Y');
  const TWord* z = w.Of('Z');
  switch (w.GCode[kNonModal]) {
    case 40:  // dwell
    case 281:
    case 301:  // store the home position
      break;
    case 280:
    case 300: {
      if (block.BareAxes) {  // "G28 X": that axis goes home, straight
        if (e.AxisWords) return "a return home with axis words both with and without numbers";
        e.What = Effect::Home;
        e.Mode = Motion::Rapid;
        e.To = p;
        if (block.BareAxes & 1) p.X.Known = false;
        if (block.BareAxes & 2) p.Y.Known = false;
        if (block.BareAxes & 4) p.Z.Known = false;
        use.Taken = true;
        break;
      }
      Point via = p;
      via.X = Target(p.X, x, s.Incremental);
      via.Y = Target(p.Y, y, s.Incremental);
      via.Z = Target(p.Z, z, s.Incremental);
      e.What = Effect::Home;
      e.Mode = Motion::Rapid;
      e.To = via;  // the point it passes; home itself is unknown
      Forget(p);
      use.Taken = true;
      break;
    }
    case 500:
      // Scaling off, where no scaling (G51, refused) is on; with axis words
      // it sets coordinates on lathe controls.
      if (e.AxisWords) return "G50 with axis words, which set coordinates on some controls";
      break;
    case 530:
      use.MachineCoordinates = true;
      break;
    case 920:
      if (x) p.X = {x->Value, true};
      if (y) p.Y = {y->Value, true};
      if (z) p.Z = {z->Value, true};
      e.FrameChange = true;
      e.CoordinateChange = true;
      use.Taken = true;
      break;
    default:  // G10, G52, G92.1 .. G92.3: the frame changes
      e.FrameChange = true;
      e.CoordinateChange = true;
      Forget(p);
      use.Taken = true;
      break;
  }
  return {};
}

// A drilling cycle at the line's X and Y, with the cycle values carried
// from the lines before.
std::string_view ApplyCycle(const LineWords& w, ModalState& s, Point& p, LineEffect& e) {
  if (s.Incremental) return "a drilling cycle in incremental distance mode";
  if (s.ArcPlane != Plane::XY) return "a drilling cycle outside the XY plane";
  if (s.FeedMode == FeedMode::InverseTime) return "a drilling cycle in inverse time feed mode";
  if (const TWord* l = w.Of('L'); l && l->Value != Decimal::Whole(1))
    return "a drilling cycle repeated with an L word";
  if (!s.InCycleSeries) {
    s.CycleOldZ = p.Z;
    s.InCycleSeries = true;
  }
  if (const TWord* z = w.Of('Z')) s.CycleZ = ValueOf(z);
  if (const TWord* r = w.Of('R')) {
    s.CycleR = ValueOf(r);
    e.HasOwnR = true;
  }
  if (const TWord* q = w.Of('Q')) s.CycleQ = ValueOf(q);
  if (!s.CycleZ.Set || !s.CycleR.Set) return "a drilling cycle without its Z or R";
  if ((s.CycleCode == 73 || s.CycleCode == 83) && (!s.CycleQ.Set || s.CycleQ.Number <= Decimal()))
    return "a peck drilling cycle without a peck above zero";
  if (s.CycleZ.Number > s.CycleR.Number) return "a drilling cycle whose bottom is above its R";
  e.What = Effect::Cycle;
  e.Mode = Motion::Cycle;
  e.CycleCode = s.CycleCode;
  e.CycleBottom = s.CycleZ.Number;
  e.CycleR = s.CycleR.Number;
  e.CycleQ = s.CycleQ;
  p.X = Target(p.X, w.Of('X'), false);
  p.Y = Target(p.Y, w.Of('Y'), false);
  if (s.CycleRetract == Retract::RPlane) {
    p.Z = {s.CycleR.Number, true};
  } else if (s.CycleRetract == Retract::InitialLevel && s.CycleOldZ.Known) {
    p.Z = {s.CycleOldZ.Value > s.CycleR.Number ? s.CycleOldZ.Value : s.CycleR.Number, true};
  } else {
    p.Z = {};
  }
  return {};
}

// The motion mode the line sets, and the move its axis words make in the
// mode in force.
std::string_view ApplyMotion(const LineWords& w, const AxisUse& use, ModalState& s, Point& p,
                             LineEffect& e) {
  if (w.G[kMotion]) {
    const int code = w.GCode[kMotion];
    e.MotionWord = w.G[kMotion];
    if (code == 800) {
      if (e.AxisWords && !use.Taken) return "axis words with G80";
      s.ModeAfterG80 = s.Mode == Motion::Cycle ? s.ModeBeforeCycle : s.Mode;
      s.Mode = Motion::None;
    } else if (code <= 30) {
      s.Mode = code == 0    ? Motion::Rapid
               : code == 10 ? Motion::Linear
               : code == 20 ? Motion::ArcCw
                            : Motion::ArcCcw;
    } else {
      if (s.Mode != Motion::Cycle) s.ModeBeforeCycle = s.Mode;
      s.Mode = Motion::Cycle;
      s.CycleCode = code / 10;
    }
    if (s.Mode != Motion::Cycle) s.InCycleSeries = false;
    if (code != 800) s.ModeAfterG80 = Motion::None;
  }
  // Axis words after G80 with no motion word: Fanuc-style controls move
  // in the mode that stood before the cycle, where the program set one.
  if (e.AxisWords && !use.Taken && !use.MachineCoordinates && !w.G[kMotion] &&
      s.Mode == Motion::None && s.ModeAfterG80 != Motion::None &&
      s.ModeAfterG80 != Motion::Cycle) {
    s.Mode = s.ModeAfterG80;
    s.ModeAfterG80 = Motion::None;
  }
  if (!e.AxisWords || use.Taken) return {};

  const TWord* x = w.Of('X');
  const TWord* y = w.Of('Y');
  const TWord* z = w.Of('Z');
  if (use.MachineCoordinates) {
    if (s.Mode != Motion::Rapid && s.Mode != Motion::Linear)
      return "a move in machine coordinates outside G0 and G1";
    e.What = Effect::MachineMove;
    e.Mode = s.Mode;
    if (x) p.X.Known = false;
    if (y) p.Y.Known = false;
    if (z) p.Z.Known = false;
    return {};
  }
  if (s.Mode == Motion::None) return "axis words with no motion mode in force";
  if (s.Mode == Motion::Cycle) return ApplyCycle(w, s, p, e);
  e.I = ValueOf(w.Of('I'));
  e.J = ValueOf(w.Of('J'));
  e.K = ValueOf(w.Of('K'));
  e.R = ValueOf(w.Of('R'));
  if (s.Mode == Motion::ArcCw || s.Mode == Motion::ArcCcw) {
    if (const TWord* turns = w.Of('P'); turns && turns->Value != Decimal::Whole(1))
      return "an arc of more than one turn (P)";
    const bool centre = s.ArcPlane == Plane::XY   ? e.I.Set || e.J.Set
                        : s.ArcPlane == Plane::XZ ? e.I.Set || e.K.Set
                                                  : e.J.Set || e.K.Set;
    if (!centre && !e.R.Set) return "an arc with neither centre nor radius";
    if (centre && e.R.Set) return "an arc with both centre and radius";
  }
  e.What = Effect::Move;
  e.Mode = s.Mode;
  e.ArcPlane = s.ArcPlane;
  e.ArcCentreAbsolute = s.ArcCentreAbsolute;
  p.X = Target(p.X, x, s.Incremental);
  p.Y = Target(p.Y, y, s.Incremental);
  p.Z = Target(p.Z, z, s.Incremental);
  return {};
}

}  // namespace

bool Interpreter::ApplyPlain(const TBlock& block, LineEffect& e) {
  const TWord *x = nullptr, *y = nullptr, *z = nullptr, *f = nullptr, *speed = nullptr;
  const TWord *i = nullptr, *j = nullptr, *k = nullptr, *r = nullptr, *motion = nullptr;
  int code = 0;
  for (const TWord& w : block.Words) {
    const TWord** slot;
    switch (w.Letter) {
      case 'G':
        code = Tenths(w.Value);
        if (motion || (code != 0 && code != 10 && code != 20 && code != 30)) return false;
        motion = &w;
        continue;
      case 'N': continue;
      case 'X': slot = &x; break;
      case 'Y': slot = &y; break;
      case 'Z': slot = &z; break;
      case 'F': slot = &f; break;
      case 'S': slot = &speed; break;
      case 'I': slot = &i; break;
      case 'J': slot = &j; break;
      case 'K': slot = &k; break;
      case 'R': slot = &r; break;
      default: return false;
    }
    if (*slot) return false;
    *slot = &w;
  }
  if (!motion && state_.Mode == Motion::Cycle) return false;
  const Motion mode = !motion        ? state_.Mode
                      : code == 0    ? Motion::Rapid
                      : code == 10   ? Motion::Linear
                      : code == 20   ? Motion::ArcCw
                                     : Motion::ArcCcw;
  const bool axisWords = x || y || z;
  const bool arc = mode == Motion::ArcCw || mode == Motion::ArcCcw;
  if (axisWords) {
    if (mode == Motion::None) return false;
    if (arc) {
      const bool centre = state_.ArcPlane == Plane::XY   ? i || j
                          : state_.ArcPlane == Plane::XZ ? i || k
                                                         : j || k;
      if (centre == (r != nullptr)) return false;
    }
  }
  Point to = position_;
  try {
    to.X = Target(position_.X, x, state_.Incremental);
    to.Y = Target(position_.Y, y, state_.Incremental);
    to.Z = Target(position_.Z, z, state_.Incremental);
  } catch (const EDecimalRange&) {
    return false;
  }
  e.From = position_;
  e.AxisWords = axisWords;
  e.ZWord = z;
  e.FeedWord = f;
  e.MotionWord = motion;
  if (motion) {
    state_.Mode = mode;
    state_.InCycleSeries = false;
  }
  if (f) state_.Feed = ValueOf(f);
  if (speed) {
    state_.Speed = ValueOf(speed);
    e.Settings = true;
  }
  if (axisWords) {
    e.What = Effect::Move;
    e.Mode = mode;
    e.ArcPlane = state_.ArcPlane;
    e.ArcCentreAbsolute = state_.ArcCentreAbsolute;
    e.I = ValueOf(i);
    e.J = ValueOf(j);
    e.K = ValueOf(k);
    e.R = ValueOf(r);
    position_ = to;
  }
  e.To = position_;
  return true;
}


// In the order of a controller's execution of a block: the words are
// collected, then the settings (feed, speed, tool, spindle, coolant,
// overrides, outputs), the modes, the non-modal codes and the motion are
// applied, each to a copy of the state that becomes the state only when
// the whole line could be followed.
// A, B and C words are followed only where the axis never turns: on a G0
// or G1, absolute and equal to where a word of the same coordinate system
// first named it, or incremental and zero.  The first such word may turn
// the axis there (the caller judges where it stands); a change of
// coordinates forgets where the axes stand.
std::string_view Interpreter::ApplyRotary(const TBlock& block, const ModalState& s, LineEffect& e,
                                          Rotary& r) {
  if (e.FrameChange) r = Rotary{};
  if (!e.Rotary) return {};
  if (e.What != Effect::Move || (e.Mode != Motion::Rapid && e.Mode != Motion::Linear))
    return "an axis other than X, Y and Z";
  for (int k = 0; k < 3; ++k) {
    const TWord* word = block.Find(static_cast<char>('A' + k));
    if (!word) continue;
    if (s.Incremental) {
      if (word->Value != Decimal()) return "an axis other than X, Y and Z";
    } else if (!r.Known[k]) {
      r.At[k] = word->Value;
      r.Known[k] = true;
      e.RotaryFirst = true;
    } else if (word->Value != r.At[k]) {
      return "an axis other than X, Y and Z";
    }
  }
  return {};
}

std::string_view Interpreter::Apply(const TBlock& block, LineEffect& e) {
  e = LineEffect{};
  if (tape_.Closed()) return {};
  if (!block.Error.empty()) return block.Error;
  tape_.Note(block);
  if (block.ProgramNumber && moved_) return "a program number (O) after the first move";
  if (ApplyPlain(block, e)) {
    moved_ |= e.What != Effect::None;
    return {};
  }
  try {
    ModalState s = state_;
    Point p = position_;
    LineWords w;
    std::string_view reason = CollectWords(block, w, e);
    // Only a line with M70 to M73 works on a copy of the saved state.
    const bool modalSave = w.MSeen[kSpindle] && w.MCode[kSpindle] >= 70;
    SavedModalState saved;
    if (modalSave) saved = saved_;
    if (reason.empty()) reason = ApplySettings(w, s, p, e, saved);
    bool offsetTakesAxisWords = false;
    if (reason.empty()) reason = ApplyModes(w, s, p, e, offsetTakesAxisWords);
    // A move starts where the tool is once the tool change, the offsets and
    // the coordinate system of its line have taken effect.
    e.From = p;
    AxisUse use{offsetTakesAxisWords, false};
    if (reason.empty()) reason = ApplyNonModal(block, w, s, p, e, use);
    if (reason.empty()) reason = ApplyMotion(w, use, s, p, e);
    Rotary r = rotary_;
    if (reason.empty()) reason = ApplyRotary(block, s, e, r);
    if (!reason.empty()) return reason;

    if (w.MSeen[kStop] && (w.MCode[kStop] == 2 || w.MCode[kStop] == 30)) e.ProgramEnd = true;
    if (e.What != Effect::Home) e.To = p;
    moved_ |= e.What != Effect::None;
    state_ = s;
    position_ = p;
    rotary_ = r;
    if (modalSave) saved_ = saved;
    return {};
  } catch (const EDecimalRange&) {
    e = LineEffect{};
    return "a number too long to follow exactly";
  }
}

}  // namespace kw
