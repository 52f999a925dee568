// The table of refusals against the conversion, the README and the code.
#include "tests/refusals/RefusalTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "convert/ConvertFile.h"

namespace kw::test {
namespace {

std::string Source(const std::string& path) {
  return ReadFile(std::string(KESTROW_SOURCE_DIR) + "/" + path);
}

std::string ProgramOf(const RefusalEntry& e) {
  constexpr std::string_view kFixture = "fixture:";
  if (e.Program.starts_with(kFixture))
    return Source("tests/toolpath/fixtures/" + std::string(e.Program.substr(kFixture.size())));
  return std::string(e.Program);
}

std::string Refusal(const std::string& program, double step, Rules rules) {
  OutputBuffer out;
  const ConversionResult r = ConvertText(program, step, out, rules);
  return r.Failed ? ErrorText(r.Error) : "converted";
}

TEST(RefusalTable, EachProgramIsRefusedWithItsReasonOnItsLine) {
  for (const RefusalEntry& e : RefusalTable()) {
    if (e.Program.empty()) continue;  // a guard no program is known to reach
    SCOPED_TRACE(std::string(e.Reason));
    const std::string program = ProgramOf(e);
    const std::string expected = "Line " + std::to_string(e.Line) + ": " + std::string(e.Reason);
    const std::vector<Rules> rules = e.By == RefusedBy::LineRules
                                         ? std::vector<Rules>{Rules::Line}
                                         : std::vector<Rules>{Rules::Auto, Rules::General};
    for (const Rules r : rules) {
      const std::string got = Refusal(program, e.MaxStep, r);
#ifdef __EMSCRIPTEN__
      // The module's memory is smaller than the output a run of the
      // largest programs here expects: it stops before it refuses.
      if (got == "Out of memory") continue;
#endif
      // The reason, then the line's text or nothing.
      EXPECT_TRUE(got == expected || got.starts_with(expected + ": ")) << got;
    }
  }
}

TEST(RefusalTable, EachReasonIsListedOnce) {
  std::set<std::pair<std::string_view, bool>> seen;
  for (const RefusalEntry& e : RefusalTable())
    EXPECT_TRUE(seen.insert({e.Reason, e.By == RefusedBy::LineRules}).second) << e.Reason;
}

// The README's rows, as the table writes them.
TEST(RefusalTable, TheReadmeListsExactlyTheRefusalsOfTheTable) {
  std::string expected;
  for (const RefusalEntry& e : RefusalTable())
    if (e.By != RefusedBy::LineRules)
      expected += "| " + std::string(e.Reason) + " | " + std::string(e.Why) + " |\n";
  const std::string readme = Source("README.md");
  const std::string begin = "<!-- refusals: begin -->\n", end = "<!-- refusals: end -->";
  const std::size_t from = readme.find(begin), to = readme.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string rows = readme.substr(from + begin.size(), to - from - begin.size());
  // The table's head: its column names and the rule under them.
  const std::string head = "| Refused | Why |\n|---|---|\n";
  ASSERT_TRUE(rows.starts_with(head)) << rows.substr(0, 80);
  EXPECT_EQ(rows.substr(head.size()), expected) << "the README's rows should read:\n" << expected;
}

// The reasons written in the code: the string literals given to the
// refusing calls, and those the reader returns.
std::vector<std::string> ReasonsIn(const std::string& text, const std::vector<std::string>& calls) {
  std::vector<std::string> reasons;
  for (const std::string& call : calls) {
    for (std::size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
      std::size_t i = at + call.size();
      if (call == "ENotLineRules(") i = text.find(',', i) + 1;
      if (call == "constexpr std::string_view k") i = text.find('=', i) + 1;
      std::string reason;
      for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
        if (i >= text.size() || text[i] != '"') break;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
          reason += text[i];
        }
        ++i;
      }
      if (!reason.empty()) reasons.push_back(reason);
    }
  }
  return reasons;
}

TEST(RefusalTable, EveryReasonTheCodeGivesIsInTheTable) {
  std::set<std::string> inTable;
  for (const RefusalEntry& e : RefusalTable()) inTable.insert(std::string(e.Reason));
  const struct {
    const char* file;
    std::vector<std::string> calls;
  } sources[] = {
      {"gcode/Block.cc", {"return \"", "Error = \"", "constexpr std::string_view k"}},
      {"gcode/Interpreter.cc", {"return \""}},
      {"convert/general/Cut.cc", {"Refuse(", "RefuseRapid("}},
      {"convert/general/Drilling.cc", {"Refuse("}},
      {"convert/general/GeneralRun.cc", {"Refuse("}},
      {"convert/general/MachineState.cc", {"Refuse("}},
      {"convert/general/Passes.cc", {"Refuse("}},
      {"convert/general/PlaneArcs.cc", {"Refuse("}},
      {"convert/general/PlaneArcPoints.cc", {"Refuse("}},
      {"convert/line/LineRulesFit.cc", {"Unsound(", "ENotLineRules("}},
      {"convert/line/LineRun.cc", {"ENotLineRules("}},
  };
  std::set<std::string> found;
  for (const auto& s : sources) {
    std::vector<std::string> calls = s.calls;
    // A call written "return \"..." starts its literal inside the match.
    for (std::string& c : calls)
      if (c.back() == '"') c.pop_back();
    for (const std::string& reason : ReasonsIn(Source(s.file), calls)) {
      EXPECT_TRUE(inTable.count(reason)) << s.file << ": \"" << reason << "\" is not in the table";
      found.insert(reason);
    }
  }
  // And the table holds no reason the code no longer gives.
  for (const std::string& reason : inTable) EXPECT_TRUE(found.count(reason)) << reason;
}

}  // namespace
}  // namespace kw::test
