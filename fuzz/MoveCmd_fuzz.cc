// The motion-line parser against its record invariants and against a
// literal second reading of its steps (on the upper-cased line, where the
// parser reads the line as it stands); its deferred reading and the
// one-pass reader of plain lines against its eager reading.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "gcode/Block.h"
#include "number/Errors.h"
#include "convert/line/MoveCmd.h"
#include "number/NumberSyntax.h"
#include "number/Text.h"

namespace {

struct Expected {
  std::string Command;
  bool Has[3] = {false, false, false};
  std::optional<double> Written[3];  // value fields the parse writes
  bool Overflow = false;
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Expected Reference(std::string_view line) {
  Expected e;
  std::string s;
  kw::AppendUpperCase(s, kw::Trim(line));
  if (s.find(' ') != 3) return e;
  const std::string word(kw::Trim(std::string_view(s).substr(0, 3)));
  if (word != "G00" && word != "G01" && word != "G02" && word != "G03") return e;
  e.Command = word;
  bool read[3] = {false, false, false};
  const char letters[3] = {'X', 'Y', 'Z'};
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = s.find(letters[k]);
    if (at == std::string::npos) continue;
    std::string_view v = kw::Trim(std::string_view(s).substr(at + 1));
    const std::size_t space = v.find(' ');
    if (space != std::string_view::npos) v = kw::Trim(v.substr(0, space));
    const std::optional<kw::Extended> n = kw::ReadNumber(v);
    if (!n) return e;
    const double d = n->ToDouble();
    if (std::isinf(d)) {
      e.Overflow = true;
      return e;
    }
    e.Written[k] = d;
    read[k] = true;
  }
  for (int k = 0; k < 3; ++k) e.Has[k] = read[k];
  return e;
}

void CheckInvariants(const std::string& line, const kw::TMoveCmd& c) {
  const std::string& w = c.Command;
  FUZZ_CHECK(w.empty() || w == "G00" || w == "G01" || w == "G02" || w == "G03");
  if (c.HasX || c.HasY || c.HasZ) FUZZ_CHECK(!w.empty());
  if (c.HasX || c.HasY || c.HasZ) {
    std::string upper;
    kw::AppendUpperCase(upper, line);
    FUZZ_CHECK(c.HasX == (upper.find('X') != std::string::npos));
    FUZZ_CHECK(c.HasY == (upper.find('Y') != std::string::npos));
    FUZZ_CHECK(c.HasZ == (upper.find('Z') != std::string::npos));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const Expected e = Reference(line);

  // Into a fresh record, as the conversion run parses.
  kw::TMoveCmd fresh;
  bool overflow = false;
  try {
    kw::ParseMoveCmd(line, fresh);
  } catch (const kw::EOverflow&) {
    overflow = true;
  }
  FUZZ_CHECK(overflow == e.Overflow);
  CheckInvariants(line, fresh);
  FUZZ_CHECK(fresh.Command == e.Command);  // empty exactly when not a motion line
  const bool has[3] = {fresh.HasX, fresh.HasY, fresh.HasZ};
  const double values[3] = {fresh.X, fresh.Y, fresh.Z};
  for (int k = 0; k < 3; ++k) {
    FUZZ_CHECK(has[k] == e.Has[k]);
    if (has[k]) FUZZ_CHECK(Same(values[k], *e.Written[k]));
  }

  // Deferred: the same outcome, the same sign before any value is read,
  // and the same bits once read.
  kw::TMoveCmd deferred;
  bool deferredOverflow = false;
  try {
    kw::ParseMoveCmd(line, deferred, true);
  } catch (const kw::EOverflow&) {
    deferredOverflow = true;
  }
  FUZZ_CHECK(deferredOverflow == overflow);
  FUZZ_CHECK(deferred.Command == fresh.Command);
  FUZZ_CHECK(deferred.HasX == fresh.HasX && deferred.HasY == fresh.HasY &&
             deferred.HasZ == fresh.HasZ);
  const kw::Coord* const late[3] = {&deferred.X, &deferred.Y, &deferred.Z};
  for (int k = 0; k < 3; ++k) {
    FUZZ_CHECK(late[k]->Negative() == (values[k] < 0));
    FUZZ_CHECK(Same(late[k]->Value(), values[k]));
    FUZZ_CHECK(late[k]->Negative() == (values[k] < 0));
  }

  // The one-pass reader of plain lines, on the input as the rest of a
  // source: where it takes a line, the parser reads that line alike, and
  // a G-code reader finds the same number text for each of X, Y and Z.
  std::size_t length = 0;
  unsigned words = 0;
  kw::TMoveCmd plain;
  if (kw::ReadPlainMove(line, length, plain, words)) {
    FUZZ_CHECK(length <= line.size());
    FUZZ_CHECK(length == line.size() || line[length] == '\r' || line[length] == '\n');
    const std::string_view first = std::string_view(line).substr(0, length);
    FUZZ_CHECK(first.find_first_of("\r\n") == std::string_view::npos);
    kw::TMoveCmd eager;
    kw::ParseMoveCmd(first, eager);  // a plain line never overflows
    FUZZ_CHECK(!eager.Command.empty() && plain.Command == eager.Command);
    FUZZ_CHECK(plain.HasX == eager.HasX && plain.HasY == eager.HasY && plain.HasZ == eager.HasZ);
    FUZZ_CHECK(plain.HasX == ((words & kw::kWordX) != 0) &&
               plain.HasY == ((words & kw::kWordY) != 0) &&
               plain.HasZ == ((words & kw::kWordZ) != 0));
    kw::TBlock block;
    kw::ReadBlock(first, block);
    FUZZ_CHECK(block.Error.empty());
    const kw::Coord* const read[3] = {&plain.X, &plain.Y, &plain.Z};
    const double expected[3] = {eager.X, eager.Y, eager.Z};
    const bool has[3] = {plain.HasX, plain.HasY, plain.HasZ};
    const char letters[3] = {'X', 'Y', 'Z'};
    for (int k = 0; k < 3; ++k) {
      const kw::TWord* word = block.Find(letters[k]);
      FUZZ_CHECK((word != nullptr) == has[k]);
      if (!has[k]) continue;
      FUZZ_CHECK(!read[k]->Text().empty() && !word->Spaced);
      FUZZ_CHECK(first.substr(word->NumberAt, word->NumberEnd - word->NumberAt) ==
                 read[k]->Text());
      FUZZ_CHECK(word->Value.ToDouble() == expected[k]);  // as the check compares: -0 == 0
      FUZZ_CHECK(read[k]->Negative() == (expected[k] < 0));
      FUZZ_CHECK(Same(read[k]->Value(), expected[k]));
    }
    FUZZ_CHECK(((words & kw::kWordF) != 0) == (block.Find('F') != nullptr));
    FUZZ_CHECK(((words & kw::kWordS) != 0) == (block.Find('S') != nullptr));
    FUZZ_CHECK(((words & kw::kWordI) != 0) == (block.Find('I') != nullptr));
    FUZZ_CHECK(((words & kw::kWordJ) != 0) == (block.Find('J') != nullptr));
  } else if (line.find_first_of("\r\n") == std::string::npos) {
    FUZZ_CHECK(words == 0 && plain.Command.empty() && !plain.HasX && !plain.HasY && !plain.HasZ);
  }

  // Into a used record: the command stays unless the line is a move, and
  // only converted values are written.
  kw::TMoveCmd used;
  used.Command = "M05";
  used.HasX = used.HasY = used.HasZ = true;
  used.X = 1.25, used.Y = -2.5, used.Z = 3.75;
  try {
    kw::ParseMoveCmd(line, used);
  } catch (const kw::EOverflow&) {
  }
  FUZZ_CHECK(used.Command == (e.Command.empty() ? "M05" : e.Command));
  FUZZ_CHECK(used.HasX == e.Has[0] && used.HasY == e.Has[1] && used.HasZ == e.Has[2]);
  const double before[3] = {1.25, -2.5, 3.75};
  const double after[3] = {used.X, used.Y, used.Z};
  for (int k = 0; k < 3; ++k)
    FUZZ_CHECK(Same(after[k], e.Written[k] ? *e.Written[k] : before[k]));
  return 0;
}
