#include "convert/ConvertFile.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "Examples.h"
#include "files/RunErrors.h"

namespace kw {
namespace {

using test::TempDir;
using namespace std::string_literals;

// Joins lines, each followed by `end`.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

struct RunOutcome {
  ConversionResult result;
  std::string output;
};

RunOutcome Convert(const std::string& source, double step) {
  OutputBuffer out;
  RunOutcome r{ConvertText(source, step, out), ""};
  r.output = out.ToString();
  return r;
}

// The line rules alone, below the choice of rules.
RunOutcome ConvertByLineRules(const std::string& source, double step) {
  OutputBuffer out;
  RunOutcome r{ConvertTextByLineRules(source, step, out), ""};
  r.output = out.ToString();
  return r;
}

TEST(ConvertFile, WorkedExamplesByteForByte) {
  for (const test::Example& e : test::kExamples) {
    SCOPED_TRACE(e.name);
    TempDir dir;
    const std::string source = dir / "job.txt";
    test::WriteFile(source, Join(e.source, "\n"));
    const ConversionResult r = ConvertFile(source, e.maxStep);
    EXPECT_FALSE(r.EmptyFile);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(ErrorText(r.Error), "");
    EXPECT_EQ(test::ReadFile(dir / "job_KW.ngc"), Join(e.output, "\r\n"));
    EXPECT_EQ(test::ListDir(dir.path().string()), "job.txt job_KW.ngc");  // no temporary left
  }
}

TEST(ConvertFile, LineEndsOfTheSourceDoNotMatter) {
  const test::Example& a = test::kExamples[0];
  const std::string want = Join(a.output, "\r\n");
  for (const char* end : {"\r\n", "\r", "\n"}) {
    std::string source = Join(a.source, end);
    EXPECT_EQ(Convert(source, a.maxStep).output, want);
    source.resize(source.size() - std::string(end).size());  // no line end after the last line
    EXPECT_EQ(Convert(source, a.maxStep).output, want);
  }
}

// Passes of one plunge alone, counted from the rewritten plunge lines.
int Passes(double depth, double step) {
  const RunOutcome r = Convert("G00 Z1\nG01 Z-" + std::to_string(depth).substr(0, 8) + "\n", step);
  int n = 0;
  for (std::size_t at = 0; (at = r.output.find("G01 Z", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(ConvertFile, PassCountIsTakenOnTheExtendedQuotient) {
  const struct { double depth, step; int steps; } cases[] = {
      {0.9, 0.3, 4}, {1.5, 0.3, 6}, {1.6, 0.4, 4}, {1.0, 0.1, 10}, {1.6, 0.5, 4},
      {0.5, 0.5, 1}, {0.5, 0.7, 1}, {2.0, 0.5, 4}, {0.25, 9.99, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Passes(c.depth, c.step), c.steps + 1) << c.depth << " / " << c.step;
}

TEST(ConvertFile, LinesAroundPlunges) {
  const struct {
    const char* what;
    std::vector<std::string> source;
    double step;
    std::vector<std::string> output;
  } cases[] = {
      {"Z 0 and minus zero are no plunges, and set LastZ",
       {"G00 Z5", "G00 X1 Y1", "G01 Z-0", "G00 X2", "G01 Z-1", "G01 X3", "G00 Z0"}, 1,
       {"G00 Z5", "G00 X1 Y1", "G01 Z-0", "G00 X2", "G01 Z0", "G01 X3", "G00 Z0", "G00 X2",
        "G00 Z0", "G01 Z-1", "G01 X3", "G00 Z0"}},
      {"a Z word the parser does not take is copied",
       {"N5 G01 Z-1", "G1 Z-1", "G01\tZ-1", "(Z-1)"}, 0.5,
       {"N5 G01 Z-1", "G1 Z-1", "G01\tZ-1", "(Z-1)"}},
      {"the plunge line carries X and Y: that is the start point",
       {"G00 Z2", "G01 X4 Y5 Z-1 F50", "G01 X6", "G00 Z2"}, 1,
       {"G00 Z2", "G01 X4 Y5 Z0 F50", "G01 X6", "G00 Z10", "G00 X4", "G00 Z2",
        "G01 X4 Y5 Z-1 F50", "G01 X6", "G00 Z2"}},
      {"the line ending the block moves back to the start: no repositioning",
       {"G00 X1 Y1", "G01 Z-1", "G01 X5", "G00 X1 Z3"}, 1,
       {"G00 X1 Y1", "G01 Z0", "G01 X5", "G01 Z-1", "G01 X5", "G00 X1 Z3"}},
      {"an empty block; the Z line's own move decides repositioning",
       {"G00 Z1", "G01 Z-1", "G00 Y7 Z1"}, 1,
       {"G00 Z1", "G01 Z0", "G00 Z10", "G00 Y0", "G00 Z1", "G01 Z-1", "G00 Y7 Z1"}},
      {"two plunges in a row",
       {"G01 Z-1", "G01 Z-2"}, 1,
       {"G01 Z0", "G01 Z-1", "G01 Z0", "G01 Z-1", "G01 Z-2"}},
      {"source lines keep their bytes; the plunge copies are trimmed and upper-cased",
       {"  g00 z2 ", "g01 x1 z-0.5 (pass)", "\tm08"}, 0.5,
       {"  g00 z2 ", "G01 X1 Z0 (PASS)", "\tm08", "G01 X1 Z-0.5 (PASS)", "\tm08"}},
      {"the travel height is LastZ at the last XY move without Z",
       {"G00 Z7", "G00 X1", "G00 Z3", "G01 X2 Z2", "G01 Z-1", "G01 X9"}, 1,
       {"G00 Z7", "G00 X1", "G00 Z3", "G01 X2 Z2", "G01 Z0", "G01 X9", "G00 Z7", "G00 X2",
        "G00 Z2", "G01 Z-1", "G01 X9"}},
      {"a bad number makes a line an ordinary one",
       {"G01 X1 Z-1,5", "G01 X2"}, 1, {"G01 X1 Z-1,5", "G01 X2"}},
      {"a line of nothing but a line end", {""}, 1, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome r = ConvertByLineRules(Join(c.source, "\n"), c.step);
    EXPECT_FALSE(r.result.Failed || r.result.EmptyFile || r.result.Error) << ErrorText(r.result.Error);
    EXPECT_EQ(r.output, Join(c.output, "\r\n"));
  }
}

// Of the programs above, those the line rules would convert wrongly, as
// the choice of rules takes them: by the general rules, or refused.
TEST(ConvertFile, LinesAroundPlungesWhereTheLineRulesDoNotFit) {
  const struct {
    std::vector<std::string> source;
    double step;
    const char* error;
  } cases[] = {
      // The line rules would plunge again at X0 Y0, where the program never was.
      {{"G00 Z2", "G01 X4 Y5 Z-1 F50", "G01 X6", "G00 Z2"}, 1,
       "Line 2: a cut that starts where the program has not said where the tool is: "
       "G01 X4 Y5 Z-1 F50"},
      {{"  g00 z2 ", "g01 x1 z-0.5 (pass)", "\tm08"}, 0.5,
       "Line 3: a spindle speed, coolant or other machine setting changed inside a cut that the "
       "program has not set before it, so the passes after the first cannot be set back to it: "
       "\tm08"},
      // They read N5 G01 Z-1 and G1 Z-1 as no moves at all.
      {{"N5 G01 Z-1", "G1 Z-1", "G01\tZ-1", "(Z-1)"}, 0.5,
       "Line 1: a cut below Z 0 that starts from an unknown height: N5 G01 Z-1"},
      {{"G00 Z1", "G01 Z-1", "G00 Y7 Z1"}, 1,
       "Line 3: a rapid move below Z 0 that is not straight up: G00 Y7 Z1"},
      {{"G01 X1 Z-1,5", "G01 X2"}, 1,
       "Line 1: a character that is no part of a word: G01 X1 Z-1,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const RunOutcome r = Convert(Join(c.source, "\n"), c.step);
    EXPECT_TRUE(r.result.Failed);
    EXPECT_EQ(ErrorText(r.result.Error), c.error);
  }
}

// ---- How runs end ----------------------------------------------------------

void ExpectResult(const ConversionResult& r, bool empty, bool failed, const std::string& error) {
  EXPECT_EQ(r.EmptyFile, empty);
  EXPECT_EQ(r.Failed, failed);
  EXPECT_EQ(ErrorText(r.Error), error);
}

// The report says which units the program names, under either rules: a
// program that names none runs in millimetres, and is said to name none.
TEST(ConvertFile, TheReportGivesTheUnitsTheProgramNames) {
  const struct {
    const char* source;
    Rules used;
    const char* units;
  } cases[] = {
      {"G00 Z5\nG01 Z-1 F100\nG00 Z5\n", Rules::Line, "mm (the program names no unit)"},
      {"G21 G90\nG00 Z5\nG01 Z-1 F100\nG00 Z5\n", Rules::Line, "mm"},
      {"G0Z5\nG1Z-1F100\nG0Z5\n", Rules::General, "mm (the program names no unit)"},
      {"G90 G021\nG0Z5\nG1Z-1F100\nG0Z5\n", Rules::General, "mm"},
      {"(G21 in a comment)\nG20\nG0 Z0.2\nG1 Z-0.02 F10\nG0 Z0.2\n", Rules::General, "inch"},
      {"G20\nG0 Z0.2\nG28\nG21\nG0 Z5\nG1 Z-1 F100\nG0 Z5\n", Rules::General, "mm and inch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const RunOutcome r = Convert(c.source, 0.5);
    EXPECT_EQ(ErrorText(r.result.Error), "");
    EXPECT_EQ(r.result.Report.Used, c.used);
    EXPECT_EQ(r.result.Report.Units.Text(), c.units);
  }
}

TEST(ConvertFile, EmptySourcesWriteNothing) {
  for (const std::string& bytes : {""s, "\0\0\r\n \0"s}) {
    TempDir dir;
    test::WriteFile(dir / "e.txt", bytes);
    ExpectResult(ConvertFile(dir / "e.txt", 0.5), true, false, "");
    EXPECT_FALSE(test::Exists(dir / "e_KW.ngc"));
  }
}

TEST(ConvertFile, ANulByteBeforeProgramTextIsDamage) {
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"\0G00 Z1\n"s, "Line 1 holds a NUL byte: the file may be damaged"},
      {"G00 Z1\r\nG00 X1\rG01\0 Z-1\n"s, "Line 3 holds a NUL byte: the file may be damaged"},
      {"G00 Z1\n\0\0M30\n"s, "Line 2 holds a NUL byte: the file may be damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    test::WriteFile(dir / "n.txt", c.bytes);
    ExpectResult(ConvertFile(dir / "n.txt", 0.5), false, true, c.error);
    EXPECT_FALSE(test::Exists(dir / "n_KW.ngc"));
  }
  // Padding after the program is no damage: the text ends at the first NUL.
  EXPECT_EQ(Convert("G00 Z1\n\0\0\0\r\n\t \0"s, 0.5).output, "G00 Z1\r\n");
}

TEST(ConvertFile, ErrorsOfTheLineRules) {
  const struct {
    const char* source;
    double step;
    const char* error;
  } cases[] = {
      {"G00 Z1\nG01 X1E400\n", 0.5, "Floating point overflow"},
      {"G01 Z-1E300\n", 0.1, "Invalid floating point operation"},         // q beyond 2^63
      {"G01 Z-1E9\n", 0.1, "Too many passes"},                            // q about 1E10
      {"G01 Z-214748364.8\n", 0.1, "Too many passes"},                    // q = 2^31
      // Two billion passes of a long block: far more than memory holds.
      {"G01 Z-200000000\n(a block line)                                                        \n",
       0.1, "Out of memory"},
      {"G00 Z1E16\nG00 X1\nG01 Z-1\nG01 X2\n", 0.5, "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const RunOutcome r = ConvertByLineRules(c.source, c.step);
    ExpectResult(r.result, false, true, c.error);
  }
}

TEST(ConvertFile, ErrorsWhileConvertingLeaveAnEarlierOutputAlone) {
  const struct {
    std::string source;
    double step;
    std::string error;
  } cases[] = {
      {"G00 Z1\nG01 X1E400\n", 0.5, "Line 2: a word this reader does not know: G01 X1E400"},
      {"G00 Z1\nG01 Z-214748364.8\n", 0.1, "Too many passes"},
      // Streamed to disk, the output is measured against the room there:
      // two billion passes of a 100 kB block fit no disk.  (A 32-bit build
      // cannot count its bytes: out of memory.)
      {"G00 X0 Y0 Z1\nG1 Z-200000000\n(" + std::string(100000, '-') + ")\nG1 X1\n", 0.1,
       sizeof(std::size_t) < 8 ? "Out of memory"
                               : "Stream write error. " + test::SystemReason(ENOSPC, 112)},
      {"G00 Z1E16\nG00 X1\nG01 Z-1\nG01 X2\n", 0.5,
       "Line 1: a word this reader does not know: G00 Z1E16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir;
    test::WriteFile(dir / "p.txt", c.source);
    test::WriteFile(dir / "p_KW.ngc", "earlier output\r\n");
    ExpectResult(ConvertFile(dir / "p.txt", c.step), false, true, c.error);
    EXPECT_EQ(test::ReadFile(dir / "p_KW.ngc"), "earlier output\r\n");
    EXPECT_EQ(test::ListDir(dir.path().string()), "p.txt p_KW.ngc");
  }
}

TEST(ConvertFile, AMissingSourceCannotBeOpened) {
  TempDir dir;
  const std::string path = dir / "missing.txt";
  ExpectResult(ConvertFile(path, 0.5), false, false,
               "Cannot open file \"" + path + "\". " + test::SystemReason(ENOENT, 2));
  EXPECT_EQ(test::ListDir(dir.path().string()), "");
}

// The window writes beside the source: where <base>_KW.ngc is the source
// itself (a link), the run is refused and the source left as it is.
TEST(ConvertFile, AnOutputThatIsTheSourceIsRefused) {
  TempDir dir;
  test::WriteFile(dir / "s.txt", "G00 Z1\nG01 Z-1\n");
  // A link named as the output, where the system makes one (Wine makes
  // neither kind).
  std::error_code noLink;
  std::filesystem::create_symlink("s.txt", dir / "s_KW.ngc", noLink);
  if (noLink) std::filesystem::create_hard_link(dir / "s.txt", dir / "s_KW.ngc", noLink);
  if (!noLink)
    ExpectResult(ConvertFile(dir / "s.txt", 0.5), false, true,
                 "Cannot create file \"" + (dir / "s_KW.ngc") + "\". It is the source file \"" +
                     (dir / "s.txt") + "\" itself");
  ExpectResult(ConvertFile(dir / "s.txt", dir / "./s.txt", 0.5, Rules::Auto), false, true,
               "Cannot create file \"" + (dir / "./s.txt") + "\". It is the source file \"" +
                   (dir / "s.txt") + "\" itself");
  EXPECT_EQ(test::ReadFile(dir / "s.txt"), "G00 Z1\nG01 Z-1\n");
  EXPECT_EQ(test::ListDir(dir.path().string()), noLink ? "s.txt" : "s.txt s_KW.ngc");
}

TEST(ConvertFile, AnOutputThatCannotBeCreated) {
  TempDir dir;
  test::WriteFile(dir / "q.txt", "G00 Z1\n");
  std::filesystem::create_directory(dir / "q_KW.ngc");
  ExpectResult(ConvertFile(dir / "q.txt", 0.5), false, true,
               "Cannot create file \"" + (dir / "q_KW.ngc") + "\". " +
                   test::SystemReason(EISDIR, 5));
  EXPECT_EQ(test::ListDir(dir.path().string()), "q.txt q_KW.ngc");
}

#ifndef _WIN32  // the file-size limit is a POSIX means
TEST(ConvertFile, AWriteThatFailsPartWayKeepsTheEarlierOutputWhole) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node gives a WebAssembly program no file-size limit";
#endif
  TempDir dir;
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "G01 X" + std::to_string(i) + " Y1\n";
  test::WriteFile(dir / "w.txt", big);
  test::WriteFile(dir / "w_KW.ngc", "earlier output\r\n");

  // A file-size limit makes write() fail with EFBIG after 64 KiB.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ConversionResult r = ConvertFile(dir / "w.txt", 0.5);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ExpectResult(r, false, true, "Stream write error. " + test::SystemReason(EFBIG, 0));
  EXPECT_EQ(test::ReadFile(dir / "w_KW.ngc"), "earlier output\r\n");
  EXPECT_EQ(test::ListDir(dir.path().string()), "w.txt w_KW.ngc");
}
#endif

TEST(ConvertFile, AnExistingOutputIsReplaced) {
  TempDir dir;
  test::WriteFile(dir / "r.txt", "M05");
  test::WriteFile(dir / "r_KW.ngc", std::string(100000, 'x'));
  ExpectResult(ConvertFile(dir / "r.txt", 0.5), false, false, "");
  EXPECT_EQ(test::ReadFile(dir / "r_KW.ngc"), "M05\r\n");
}

}  // namespace
}  // namespace kw
