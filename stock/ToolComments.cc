#include "stock/ToolComments.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include "gcode/Block.h"
#include "gcode/Interpreter.h"
#include "number/NumberSyntax.h"

namespace kw {
namespace {

constexpr std::string_view kNoShape = "the comment states no shape";
constexpr std::string_view kNoDiameter = "the comment states no diameter";
constexpr std::string_view kZero = "the diameter stated is not greater than 0";
constexpr std::string_view kTooLarge = "the diameter stated is not smaller than the program's extent";
constexpr std::string_view kNoAngle = "the comment states no point angle";
constexpr std::string_view kBadAngle = "the angle stated is not between 0 and 180 degrees";
constexpr std::string_view kNotFollowed = "the comment names a tool the material model does not follow";

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<double> Number(const std::string& text) {
  const std::optional<Extended> v = ReadNumber(text);
  if (!v) return std::nullopt;
  const double d = v->ToDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// mm in one unit of `unit` ("MM", "IN", "INCH", "\""), or of the program's.
double MmPer(const std::string& unit, const ProgramFrame& program) {
  if (unit == "MM") return 1;
  if (!unit.empty()) return 25.4;
  return program.Inch ? 25.4 : 1;
}

// Sets the diameter, or why it is not plausible.
void TakeDiameter(StatedTool& tool, double value, double mmPer, const ProgramFrame& program) {
  const double mm = value * mmPer;
  const double extent = program.Extent * (program.Inch ? 25.4 : 1);
  if (!(mm > 0)) {
    tool.NotStated = kZero;
  } else if (!(mm < extent)) {
    tool.NotStated = kTooLarge;
  } else {
    tool.Diameter = mm;
  }
}

bool In(const std::string& s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The words of a comment in capitals, split at anything but letters and
// digits ("2-FLUTE" is "2", "FLUTE").
std::vector<std::string> Words(const std::string& upper) {
  std::vector<std::string> words;
  std::string word;
  for (char c : upper + ' ') {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// What a description's words say of the shape.
enum class Said { Nothing, Flat, Ball, V, NotFollowed };

Said ShapeWords(const std::vector<std::string>& w) {
  const auto pair = [&](std::string_view a, std::string_view b) {
    for (std::size_t k = 0; k + 1 < w.size(); ++k)
      if (w[k] == a && w[k + 1] == b) return true;
    return false;
  };
  const auto any = [&](std::initializer_list<std::string_view> list) {
    for (const std::string& word : w)
      if (In(word, list)) return true;
    return false;
  };
  if (any({"LOLLIPOP", "DOVETAIL", "TSLOT", "KEYSEAT", "WOODRUFF", "THREAD", "THREADMILL", "FORM",
           "TAP", "REAMER", "BORING", "COUNTERBORE", "UNDERCUT"}) ||
      pair("T", "SLOT") || pair("SLOT", "MILL") || pair("CORNER", "ROUNDING") ||
      pair("CORNER", "ROUND") || pair("RADIUS", "MILL") || pair("FACE", "MILL") ||
      pair("CENTER", "DRILL") || pair("CENTRE", "DRILL"))
    return Said::NotFollowed;
  if (any({"BALL", "BALLNOSE", "BALLEND", "BULLNOSE"}) || pair("BULL", "NOSE")) return Said::Ball;
  if (any({"VBIT", "ENGRAVER", "ENGRAVING", "CHAMFER", "COUNTERSINK", "DRILL"}) || pair("V", "BIT") ||
      pair("V", "CUTTER"))
    return Said::V;
  for (const std::string& word : w)
    if (word.rfind("ENDMILL", 0) == 0) return Said::Flat;
  if (any({"FLAT"}) || pair("END", "MILL")) return Said::Flat;
  return Said::Nothing;
}

bool ToolWord(const std::vector<std::string>& w) {
  static const std::regex flutes("[0-9]+FL");
  for (const std::string& word : w) {
    if (In(word, {"MILL", "BIT", "CUTTER", "FLUTE", "FLUTES", "CRB", "HSS", "CARBIDE", "TOOL", "DRILL",
                  "VBIT", "BALL", "BALLNOSE", "BULLNOSE", "ENGRAVER", "CHAMFER"}))
      return true;
    if (word.rfind("ENDMILL", 0) == 0 || std::regex_match(word, flutes)) return true;
  }
  return false;
}

// The shape the words name, set on `tool` with the angle a V needs.
void TakeShape(StatedTool& tool, const std::string& upper) {
  static const std::regex angle(R"(([0-9]+(?:\.[0-9]*)?)\s*(?:°|DEG))");
  if (!tool.NotStated.empty()) return;
  switch (ShapeWords(Words(upper))) {
    case Said::Nothing: tool.NotStated = kNoShape; return;
    case Said::NotFollowed: tool.NotStated = kNotFollowed; return;
    case Said::Flat: tool.Shape = CutterShape::Flat; return;
    case Said::Ball: tool.Shape = CutterShape::Ball; return;
    case Said::V: {
      std::smatch m;
      if (!std::regex_search(upper, m, angle)) {
        tool.NotStated = kNoAngle;
        return;
      }
      const std::optional<double> a = Number(m[1].str());
      if (!a || !(*a > 0 && *a < 180)) {
        tool.NotStated = kBadAngle;
        return;
      }
      tool.Shape = CutterShape::V;
      tool.Angle = *a;
      return;
    }
  }
}

// "T1 D=3.175 CR=0. TAPER=118DEG - ZMIN=-5. - FLAT END MILL"
std::optional<StatedTool> TypedTool(const std::string& upper, const ProgramFrame& program) {
  static const std::regex form(
      R"(^T([0-9]+)\s+D=([-+0-9.]+)\s+CR=([-+0-9.]+)(?:\s+TAPER=([-+0-9.]+)DEG)?)"
      R"((?:\s+-\s+ZMIN=\S+)?\s+-\s+(.*\S)\s*$)");
  std::smatch m;
  if (!std::regex_match(upper, m, form)) return std::nullopt;
  StatedTool tool;
  tool.Number = std::stoi(m[1].str().substr(0, 9));
  const std::optional<double> d = Number(m[2].str()), cr = Number(m[3].str());
  if (!d) {
    tool.NotStated = kNoDiameter;
    return tool;
  }
  TakeDiameter(tool, *d, MmPer("", program), program);
  if (!tool.NotStated.empty()) return tool;
  const std::string type = m[5].str();
  const bool flatType = In(type, {"FLAT END MILL", "FRESA CON PUNTA PLANA"});
  const bool roundType = In(type, {"BALL END MILL", "BULLNOSE END MILL", "BULL NOSE END MILL"});
  const bool pointType = In(type, {"DRILL", "SPOT DRILL", "CHAMFER MILL", "TAPERED MILL",
                                   "COUNTER SINK", "COUNTERSINK"});
  if (!flatType && !roundType && !pointType) {
    tool.NotStated = kNotFollowed;
  } else if (m[4].matched) {
    const std::optional<double> taper = Number(m[4].str());
    if (!taper || !(*taper > 0 && *taper < 180)) {
      tool.NotStated = kBadAngle;
    } else {
      tool.Shape = CutterShape::V;
      tool.Angle = *taper;
    }
  } else if (pointType) {
    tool.NotStated = kNoAngle;
  } else if (!cr || *cr < 0) {
    tool.NotStated = kNoShape;
  } else {
    tool.Shape = *cr == 0 && flatType ? CutterShape::Flat : CutterShape::Ball;
  }
  if (!tool.NotStated.empty()) tool.Shape.reset();
  return tool;
}

}  // namespace

std::optional<Cutter> StatedTool::AsCutter() const {
  if (!NotStated.empty() || !Shape || !(Diameter > 0)) return std::nullopt;
  switch (*Shape) {
    case CutterShape::Flat: return Cutter::Flat(Diameter);
    case CutterShape::Ball: return Cutter::Ball(Diameter);
    case CutterShape::V: return Cutter::V(Diameter, Angle);
  }
  return std::nullopt;
}

std::optional<StatedTool> ToolInComment(std::string_view comment, const ProgramFrame& program) {
  const std::string upper = Upper(Trim(comment));
  if (std::optional<StatedTool> typed = TypedTool(upper, program)) return typed;

  static const std::regex numbered(R"(^T([0-9]+)\s*:\s*([-+0-9.]+)$)");
  static const std::regex diameter(R"((?:^|[^A-Z])DIAMETER\s*[:=]?\s*([-+0-9.]+)\s*(MM|INCH|IN|")?(?![A-Z]))");
  static const std::regex tWord(R"((?:^|[^A-Z0-9])T([0-9]+)(?![0-9.]))");
  static const std::regex length(R"((?:^|[^A-Z0-9.])([0-9]+(?:\.[0-9]*)?|\.[0-9]+)\s*(MM|INCH|IN|")(?![A-Z]))");
  std::smatch m;
  StatedTool tool;
  if (std::regex_match(upper, m, numbered)) {
    tool.Number = std::stoi(m[1].str().substr(0, 9));
    const std::optional<double> d = Number(m[2].str());
    if (!d) return std::nullopt;
    TakeDiameter(tool, *d, MmPer("", program), program);
    if (tool.NotStated.empty()) tool.NotStated = kNoShape;
    return tool;
  }
  if (std::regex_search(upper, m, diameter)) {
    const std::optional<double> d = Number(m[1].str());
    if (!d) return std::nullopt;
    TakeDiameter(tool, *d, MmPer(m[2].str(), program), program);
  } else {
    // A description: one length with a unit, and a tool word.
    const std::vector<std::string> words = Words(upper);
    if (!ToolWord(words)) return std::nullopt;
    auto it = std::sregex_iterator(upper.begin(), upper.end(), length);
    if (it == std::sregex_iterator() || std::next(it) != std::sregex_iterator()) return std::nullopt;
    const std::optional<double> d = Number((*it)[1].str());
    if (!d) return std::nullopt;
    TakeDiameter(tool, *d, MmPer((*it)[2].str(), program), program);
  }
  if (std::regex_search(upper, m, tWord)) tool.Number = std::stoi(m[1].str().substr(0, 9));
  TakeShape(tool, upper);
  if (!tool.NotStated.empty()) {
    tool.Shape.reset();
    tool.Angle = 0;
  }
  return tool;
}

std::vector<std::string_view> CommentsOf(std::string_view line) {
  std::vector<std::string_view> comments;
  std::size_t depth = 0, start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '(') {
      if (depth++ == 0) start = i + 1;
    } else if (c == ')' && depth > 0) {
      if (--depth == 0) comments.push_back(line.substr(start, i - start));
    } else if (c == ';' && depth == 0) {
      comments.push_back(line.substr(i + 1));
      break;
    }
  }
  return comments;
}

std::vector<StatedTool> ToolsNamed(std::string_view program, const ProgramFrame& frame) {
  std::vector<StatedTool> tools;
  std::size_t lineNumber = 0;
  while (!program.empty()) {
    ++lineNumber;
    const std::size_t end = program.find('\n');
    const std::string_view line = program.substr(0, end);
    program = end == std::string_view::npos ? std::string_view() : program.substr(end + 1);
    if (line.find_first_of("(;") == std::string_view::npos) continue;
    for (std::string_view comment : CommentsOf(line)) {
      std::optional<StatedTool> tool = ToolInComment(comment, frame);
      if (!tool) continue;
      const bool known = std::any_of(tools.begin(), tools.end(), [&](StatedTool t) {
        t.Line = tool->Line;
        return t == *tool;
      });
      tool->Line = lineNumber;
      if (!known) tools.push_back(*tool);
    }
  }
  return tools;
}

ProgramFrame FrameOf(std::string_view program) {
  Interpreter interpreter;
  TBlock block;
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  bool seen = false;
  std::size_t at = 0;
  bool first = true;
  while (at < program.size()) {
    std::size_t end = program.find('\n', at);
    if (end == std::string_view::npos) end = program.size();
    std::string_view line = program.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = end + 1;
    ReadBlock(line, block, first);
    first = false;
    if (!block.Error.empty()) break;
    LineEffect effect;
    if (!interpreter.Apply(block, effect).empty() || interpreter.Closed()) break;
    const Point& p = interpreter.Position();
    if (!p.X.Known || !p.Y.Known) continue;
    const double xy[2] = {p.X.Value.ToDouble(), p.Y.Value.ToDouble()};
    for (int i = 0; i < 2; ++i) {
      lo[i] = seen ? std::min(lo[i], xy[i]) : xy[i];
      hi[i] = seen ? std::max(hi[i], xy[i]) : xy[i];
    }
    seen = true;
  }
  return ProgramFrame{interpreter.State().Inch, std::max(hi[0] - lo[0], hi[1] - lo[1])};
}

}  // namespace kw
