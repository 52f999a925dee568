#include "tests/linuxcnc/Canon.h"

#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace kw::linuxcnc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return (c >= 'A' && c <= 'Z') || c == '_' || IsDigit(c); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "   9 N..... NAME(ARGS)": the call's name and the text between its
// parentheses; false for a line that is no call.  The N field is the
// line's N word ("N10   ", "N12345678") or dots.
bool SplitCall(std::string_view line, std::string_view& name, std::string_view& args) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t digits = i;
  while (i < line.size() && IsDigit(line[i])) ++i;
  if (i == digits) return false;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != 'N') return false;
  ++i;
  while (i < line.size() && (line[i] == '.' || IsDigit(line[i]))) ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && IsNameChar(line[i])) ++i;
  if (i == start || i == line.size() || line[i] != '(') return false;
  const std::size_t close = line.rfind(')');
  if (close == std::string_view::npos || close < i) return false;
  name = line.substr(start, i - start);
  args = line.substr(i + 1, close - i - 1);
  return true;
}

std::vector<std::string_view> SplitArgs(std::string_view args) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t comma = args.find(',');
    out.push_back(Trim(args.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    args.remove_prefix(comma + 1);
  }
}

// A number as LinuxCNC printed it (see FullDigits.cc), its trailing zeros
// dropped and a negative zero made plain.
bool IsNumber(std::string_view s) {
  std::size_t i = s.starts_with('-') ? 1 : 0, digits = 0;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) ++digits;
    else if (s[i] != '.') return false;
  }
  return digits > 0;
}
std::string Number(std::string_view s) {
  if (s.find('.') != std::string_view::npos) {
    while (s.ends_with('0')) s.remove_suffix(1);
    if (s.ends_with('.')) s.remove_suffix(1);
  }
  if (s.starts_with('-') && s.find_first_not_of('0', 1) == std::string_view::npos)
    s.remove_prefix(1);
  return std::string(s);
}

enum class CanonPlane { XY, XZ, YZ, Other };

class Writer {
 public:
  PlainProgram Read(std::string_view canon) {
    std::size_t lineNumber = 0;
    while (!canon.empty() && result_.Problem.empty()) {
      const std::size_t end = canon.find('\n');
      const std::string_view line = canon.substr(0, end);
      canon.remove_prefix(end == std::string_view::npos ? canon.size() : end + 1);
      ++lineNumber;
      std::string_view name, args;
      if (!SplitCall(line, name, args)) continue;
      if (!Call(name, args))
        result_.Problem = "canonical line " + std::to_string(lineNumber) + ": " +
                          std::string(Trim(line));
    }
    return std::move(result_);
  }

 private:
  // False for a call that moves the tool in a way plain moves cannot say.
  bool Call(std::string_view name, std::string_view args) {
    if (name == "STRAIGHT_TRAVERSE" || name == "STRAIGHT_FEED") {
      const std::vector<std::string_view> a = SplitArgs(args);
      if (a.size() < 3 || !IsNumber(a[0]) || !IsNumber(a[1]) || !IsNumber(a[2])) return false;
      Move(std::string(name == "STRAIGHT_TRAVERSE" ? "G0" : "G1") + " X" + Length(a[0]) + " Y" +
           Length(a[1]) + " Z" + Length(a[2]));
      return true;
    }
    if (name == "ARC_FEED") return Arc(SplitArgs(args));
    if (name == "USE_LENGTH_UNITS") {
      if (args == "CANON_UNITS_MM") inch_ = false;
      else if (args == "CANON_UNITS_INCHES") inch_ = true;
      else return false;
      return true;
    }
    if (name == "SELECT_PLANE") {
      plane_ = args == "CANON_PLANE_XY"   ? CanonPlane::XY
               : args == "CANON_PLANE_XZ" ? CanonPlane::XZ
               : args == "CANON_PLANE_YZ" ? CanonPlane::YZ
                                          : CanonPlane::Other;
      return true;
    }
    if (name == "START_SPINDLE_CLOCKWISE") spindle_ = "M3";
    else if (name == "START_SPINDLE_COUNTERCLOCKWISE") spindle_ = "M4";
    else if (name == "STOP_SPINDLE_TURNING") spindle_ = "M5";
    else if (name == "SET_SPINDLE_SPEED") {
      const std::vector<std::string_view> a = SplitArgs(args);
      if (a.size() != 2 || !IsNumber(a[1])) return false;
      speed_ = 'S';
      speed_ += Number(a[1]);
    } else if (name == "MIST_ON") mist_ = true;
    else if (name == "MIST_OFF") mist_ = false;
    else if (name == "FLOOD_ON") flood_ = true;
    else if (name == "FLOOD_OFF") flood_ = false;
    else if (name == "STRAIGHT_PROBE" || name == "RIGID_TAP" || name == "NURBS_FEED" ||
             name == "SPLINE_FEED" || name == "SPINDLE_RETRACT_TRAVERSE")
      return false;
    return true;
  }

  // ARC_FEED(first end, second end, first centre, second centre, rotation,
  // end along the third axis, A, B, C...).
  bool Arc(const std::vector<std::string_view>& a) {
    if (a.size() < 6 || plane_ == CanonPlane::Other) return false;
    for (const int i : {0, 1, 2, 3, 5})
      if (!IsNumber(a[i])) return false;
    const int rotation = std::atoi(std::string(a[4]).c_str());
    if (rotation == 0) return false;
    const std::string e1 = Length(a[0]), e2 = Length(a[1]), c1 = Length(a[2]),
                      c2 = Length(a[3]), e3 = Length(a[5]);
    std::string x, y, z, centre;
    switch (plane_) {
      case CanonPlane::XY:
        x = e1, y = e2, z = e3, centre = " I" + c1 + " J" + c2;
        break;
      case CanonPlane::XZ:
        z = e1, x = e2, y = e3, centre = " I" + c2 + " K" + c1;
        break;
      default:
        y = e1, z = e2, x = e3, centre = " J" + c1 + " K" + c2;
        break;
    }
    const char* planeWord = plane_ == CanonPlane::XY   ? "G17"
                            : plane_ == CanonPlane::XZ ? "G18"
                                                       : "G19";
    std::string line = std::string(planeWord) + (rotation > 0 ? " G3" : " G2") + " X" + x +
                       " Y" + y + " Z" + z + centre;
    if (rotation > 1 || rotation < -1) line += " P" + std::to_string(std::abs(rotation));
    Move(line);
    return true;
  }

  // A length in the units of the plain program's first move: a program
  // that changes units goes on in those of its start, as the reader that
  // judges it refuses a change of units after the tool has moved.
  std::string Length(std::string_view s) const {
    if (!moved_ || inch_ == writtenInch_) return Number(s);
    const double v = std::strtod(std::string(s).c_str(), nullptr);
    char b[64];
    std::snprintf(b, sizeof b, "%.12f", inch_ ? v * 25.4 : v / 25.4);
    return Number(b);
  }

  // A move, after what it needs to be read as LinuxCNC made it: the units
  // (once, before the first), and the spindle, speed and coolant as they
  // stand.
  void Move(const std::string& line) {
    std::string& g = result_.GCode;
    if (g.empty()) g += "G90 G90.1\n";
    if (!moved_) {
      g += inch_ ? "G20\n" : "G21\n";
      writtenInch_ = inch_;
    }
    if (spindle_ != writtenSpindle_) g += spindle_ + "\n";
    writtenSpindle_ = spindle_;
    if (speed_ != writtenSpeed_) g += speed_ + "\n";
    writtenSpeed_ = speed_;
    if ((writtenMist_ && !mist_) || (writtenFlood_ && !flood_)) {
      g += "M9\n";
      writtenMist_ = writtenFlood_ = false;
    }
    if (mist_ && !writtenMist_) g += "M7\n";
    if (flood_ && !writtenFlood_) g += "M8\n";
    writtenMist_ = mist_;
    writtenFlood_ = flood_;
    g += line + "\n";
    moved_ = true;
  }

  PlainProgram result_;
  bool moved_ = false;
  bool inch_ = false, writtenInch_ = false;
  CanonPlane plane_ = CanonPlane::XY;
  std::string spindle_, writtenSpindle_, speed_, writtenSpeed_;
  bool mist_ = false, flood_ = false, writtenMist_ = false, writtenFlood_ = false;
};

}  // namespace

PlainProgram PlainMoves(std::string_view canon) { return Writer().Read(canon); }

}  // namespace kw::linuxcnc
