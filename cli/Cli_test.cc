// kestrow-cli run as a user runs it: arguments in, files, streams and exit
// status out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Examples.h"
#include "TestFiles.h"

namespace kw {
namespace {

using test::TempDir;

struct Outcome {
  int status;
  std::string out, err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The shell command that starts the front end: $KESTROW_CLI when set (a
// build that runs under an emulator, node or Wine), else the one built
// beside these tests.
std::string CliCommand() {
  const char* cli = std::getenv("KESTROW_CLI");
  return cli && *cli ? std::string(cli) : Quote(KESTROW_CLI_PATH);
}

// Runs the front end with `args`; `input` goes to its standard input, its
// standard output to `outputTo` (read back when it is the default).
Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& input = "", const std::string& outputTo = ".stdout") {
  test::WriteFile(dir / ".stdin", input);
  std::string cmd = "cd " + Quote(dir.path().string()) + " && " + CliCommand();
  for (const auto& a : args) {
    cmd += ' ';
    cmd += Quote(a);
  }
  cmd += " <.stdin >" + Quote(outputTo) + " 2>.stderr";
  const int raw = std::system(cmd.c_str());
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
            outputTo == ".stdout" ? test::ReadFile(dir / ".stdout") : "",
            test::ReadFile(dir / ".stderr")};
  std::filesystem::remove(dir / ".stdin");
  std::filesystem::remove(dir / ".stdout");
  std::filesystem::remove(dir / ".stderr");
  return o;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

std::string StepText(double step) { return step == 0.25 ? "0.25" : "0.5"; }

TEST(Cli, ConvertsTheWorkedExamplesBesideTheirSources) {
  for (const test::Example& e : test::kExamples) {
    SCOPED_TRACE(e.name);
    TempDir dir;
    test::WriteFile(dir / "job.txt", Join(e.source, "\n"));
    const Outcome o = RunCli(dir, {"-s", StepText(e.maxStep), "job.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "job_KW.ngc\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(test::ReadFile(dir / "job_KW.ngc"), Join(e.output, "\r\n"));
  }
}

TEST(Cli, StandardInputToStandardOutput) {
  const test::Example& c = test::kExamples[2];
  TempDir dir;
  const Outcome o = RunCli(dir, {"--max-step", "0.25", "-"}, Join(c.source, "\r\n"));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, Join(c.output, "\r\n"));
  EXPECT_EQ(test::ListDir(dir.path().string()), "");
}

TEST(Cli, StandardInputThatFailsWritesNothing) {
  TempDir dir;
  const Outcome o = RunCli(dir, {"-"}, "G00 Z1\nG01 Z-1E300\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "-: Line 2: a word this reader does not know: G01 Z-1E300\n");
}

TEST(Cli, AStandardOutputThatCannotBeWrittenIsAFailure) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  const Outcome o = RunCli(dir, {"-s", "0.5", "-"}, "G01 Z-1\n", "/dev/full");
  EXPECT_EQ(o.status, 1);
  // With the system's reason (its words differ under Wine).
  EXPECT_EQ(o.err.rfind("-: Stream write error. ", 0), 0u) << o.err;
  EXPECT_GT(o.err.size(), 25u);
}

TEST(Cli, TheMaxStepIsReadLikeTheWindowsBox) {
  TempDir dir;
  test::WriteFile(dir / "a.txt", "G00 Z1\n");
  for (const char* bad : {"0,1", "10", "0", "-1", "", "abc", "1E400", "9.99999999999999999"}) {
    const Outcome o = RunCli(dir, {"-s", bad, "a.txt"});
    EXPECT_EQ(o.status, 2) << bad;
    EXPECT_EQ(o.err, "Incorrect Max step value.\n") << bad;
    EXPECT_FALSE(test::Exists(dir / "a_KW.ngc"));
  }
  for (const char* good : {" 9.99 ", "0.1", "1e-3"}) {
    const Outcome o = RunCli(dir, {"-s", good, "a.txt"});
    EXPECT_EQ(o.status, 0) << good << o.err;
  }
}

TEST(Cli, TheDefaultStepIsTenthOfAMillimetre) {
  TempDir dir;
  test::WriteFile(dir / "d.txt", "G01 Z-0.3\n");
  ASSERT_EQ(RunCli(dir, {"d.txt"}).status, 0);
  EXPECT_EQ(test::ReadFile(dir / "d_KW.ngc"),
            "G01 Z0\r\nG01 Z-0.1\r\nG01 Z-0.2\r\nG01 Z-0.3\r\n");
}

TEST(Cli, EachFileIsReportedAndTheStatusTellsIfAnyFailed) {
  TempDir dir;
  test::WriteFile(dir / "good.txt", "G00 Z1\n");
  test::WriteFile(dir / "empty.txt", "");
  test::WriteFile(dir / "deep.txt", "G00 Z1\nG01 Z-2000000000\n");
  const Outcome o =
      RunCli(dir, {"-s", "0.5", "good.txt", "empty.txt", "missing.txt", "deep.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "good_KW.ngc\n");
  EXPECT_EQ(o.err,
            "good.txt: no cut below Z 0: copied unchanged\n"
            "empty.txt: File is empty.\n"
            "missing.txt: Cannot open file \"missing.txt\". No such file or directory\n"
            "deep.txt: Too many passes\n");
  EXPECT_EQ(test::ListDir(dir.path().string()), "deep.txt empty.txt good.txt good_KW.ngc");
}

// A program the line rules would convert wrongly (glued words), one they
// fit, and one no rules can follow.
constexpr const char* kGlued = "G0Z5\nG0X1Y1\nG1Z-1F100\nG1X5\nG0Z5\n";
constexpr const char* kPlain = "G00 Z5\nG00 X1 Y1\nG01 Z-1 F100\nG01 X5\nG00 Z5\n";
constexpr const char* kParameter = "G00 Z5\n#1=2\n";

// A program whose every cut is no deeper than Max step needs no passes:
// its conversion is its own lines, and it is said so.
TEST(Cli, CutsWithinMaxStepAreCopiedUnchangedAndSaidSo) {
  TempDir dir;
  const std::string source = test::ReadFile(std::string(KESTROW_FIXTURES_DIR) +
                                            "/engraving-within-max-step.nc");
  test::WriteFile(dir / "engrave.nc", source);
  Outcome o = RunCli(dir, {"-s", "0.5", "engrave.nc"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "engrave.nc: every cut already within Max step: copied unchanged\n");
  std::string crlf;
  for (const char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(test::ReadFile(dir / "engrave_KW.ngc"), crlf);
  o = RunCli(dir, {"-s", "0.5", "--check", "engrave.nc"});
  EXPECT_NE(o.out.find("2 cuts, 2 passes, deepest Z-0.2 mm, every cut already within Max "
                       "step: copied unchanged\n"),
            std::string::npos)
      << o.out;
  // Deeper than Max step, it is cut in passes, none at Z 0.
  o = RunCli(dir, {"-s", "0.1", "--check", "engrave.nc"});
  EXPECT_NE(o.out.find("2 cuts, 4 passes, deepest Z-0.2 mm\n"), std::string::npos) << o.out;
}

TEST(Cli, RulesChooseHowAProgramIsConverted) {
  TempDir dir;
  test::WriteFile(dir / "glued.txt", kGlued);
  test::WriteFile(dir / "plain.txt", kPlain);
  Outcome o = RunCli(dir, {"-s", "0.5", "--rules", "line", "glued.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "glued.txt: Line 1: a move without a leading G00 to G03 and a "
            "space (a modal move, a line number, a short or glued word): G0Z5\n");
  EXPECT_FALSE(test::Exists(dir / "glued_KW.ngc"));
  // Their earlier name is still taken.
  EXPECT_EQ(RunCli(dir, {"-s", "0.5", "--rules", "strict", "glued.txt"}).err, o.err);

  o = RunCli(dir, {"-s", "0.5", "glued.txt"});  // auto
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::ReadFile(dir / "glued_KW.ngc"),
            "G0Z5\r\nG0X1Y1\r\nG1Z-0.5F100\r\nG1X5\r\nG0Z5\r\nG00 X1\r\nG00 Z0.5\r\nG1Z-1F100\r\nG1X5\r\n"
            "G0Z5\r\n");

  // The general rules on a program the line rules fit: the same cut,
  // written their way (back at the height the cut ended, not Z 10).
  o = RunCli(dir, {"-s", "0.5", "--rules", "general", "-"}, kPlain);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "G00 Z5\r\nG00 X1 Y1\r\nG01 Z-0.5 F100\r\nG01 X5\r\nG00 Z5\r\nG00 X1\r\nG00 Z0.5\r\n"
            "G01 Z-1 F100\r\nG01 X5\r\nG00 Z5\r\n");

  EXPECT_EQ(RunCli(dir, {"--rules", "sometimes", "plain.txt"}).status, 2);
}

TEST(Cli, CheckWritesNothingAndSaysWhatAConversionWouldDo) {
  TempDir dir;
  test::WriteFile(dir / "glued.txt", kGlued);
  test::WriteFile(dir / "plain.txt", kPlain);
  test::WriteFile(dir / "flat.txt", "G21 G90\nG00 Z5\nG01 X1 Z0\n");
  test::WriteFile(dir / "inch.txt", "G20\nG0 Z0.2\nG1 Z-0.02 F10\nG0 Z0.2\n");
  test::WriteFile(dir / "param.txt", kParameter);
  const Outcome o = RunCli(dir, {"-s", "0.4", "--check", "plain.txt", "glued.txt", "flat.txt",
                                 "inch.txt", "param.txt"});
  EXPECT_EQ(o.status, 1);
  // The units the program names: none says so, as it runs in millimetres.
  // Each file's cleared space is known only from the paths the tool
  // retraces, as no cutter is given.
  EXPECT_EQ(o.out,
            "plain.txt: line rules, mm (the program names no unit), 1 cut, 4 passes, deepest Z-1 mm\n"
            "plain.txt: no cutter given: cleared space known from retraced paths only\n"
            "plain.txt: time at the programmed feeds, rapids at 5000 mm/min: source 6 s, output "
            "23 s\n"
            "glued.txt: general rules, mm (the program names no unit), 1 cut, 3 passes, deepest "
            "Z-1 mm\n"
            "glued.txt: no cutter given: cleared space known from retraced paths only\n"
            "glued.txt: time at the programmed feeds, rapids at 5000 mm/min: source 6 s, output "
            "12 s\n"
            "flat.txt: line rules, mm, no cut below Z 0: copied unchanged\n"
            "flat.txt: no cutter given: cleared space known from retraced paths only\n"
            "flat.txt: time at the programmed feeds, rapids at 5000 mm/min: source 0 s, output "
            "0 s\n"
            "inch.txt: general rules, inch, 1 cut, 2 passes, deepest Z-0.02 in\n"
            "inch.txt: no cutter given: cleared space known from retraced paths only\n"
            "inch.txt: time at the programmed feeds, rapids at 5000 mm/min: source 0 s, output "
            "0 s\n");
  EXPECT_EQ(o.err,
            "param.txt: Line 2: a parameter or an expression: #1=2\n");
  EXPECT_EQ(test::ListDir(dir.path().string()),
            "flat.txt glued.txt inch.txt param.txt plain.txt");
}

// The times count feed moves at their feeds, rapids at the rate given
// (5000 mm/min unless told; an inch program's rapids in mm), and a drilling
// cycle's plunge at its feed, its moves in and out as rapids and its dwell.
TEST(Cli, CheckTimesCountRapidsAtTheirRateAndDrillingCycles) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* times;
  } cases[] = {
      // 1000 mm and 2 x 5.2 mm of rapids, 5.2 mm at F100.
      {"G21\nG0 X0 Y0 Z5\nG0 X1000\nG1 Z-0.2 F100\nG0 Z5\n", {},
       "rapids at 5000 mm/min: source 15 s, output 15 s"},
      {"G21\nG0 X0 Y0 Z5\nG0 X1000\nG1 Z-0.2 F100\nG0 Z5\n", {"--rapid-rate", "1000"},
       "rapids at 1000 mm/min: source 1 min 03 s, output 1 min 03 s"},
      // 100 inches of rapids: 2540 mm.
      {"G20\nG0 X0 Y0 Z1\nG0 X100\n", {"--rapid-rate", "254"},
       "rapids at 254 mm/min: source 10 min 00 s, output 10 min 00 s"},
      // Two holes, each drilled 2 mm at F60 (2 s), 1.5 s at the bottom (P
      // holds) and 20 mm of rapids (2 s).
      {"G21 G90\nG0 X0 Y0 Z5\nG98 G82 X10 Y0 Z-1 R1 P1.5 F60\nX20\nG80\n", {"--rapid-rate", "600"},
       "rapids at 600 mm/min: source 11 s, output 11 s"},
      {"G21 G90\nG0 X0 Y0 Z5\nG98 G81 X10 Y0 Z-1 R1 F60\nG80\n", {"--rapid-rate", "2400.5"},
       "rapids at 2400.5 mm/min: source 2 s, output 2 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times);
    TempDir dir;
    test::WriteFile(dir / "job.nc", c.program);
    std::vector<std::string> args{"--check", "-s", "1", "job.nc"};
    args.insert(args.begin(), c.args.begin(), c.args.end());
    const Outcome o = RunCli(dir, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(std::string("job.nc: time at the programmed feeds, ") + c.times + "\n"),
              std::string::npos)
        << o.out;
  }
  TempDir dir;
  test::WriteFile(dir / "job.nc", "G01 Z-1\n");
  for (const char* bad : {"0", "-5", "abc", "1E400"}) {
    const Outcome o = RunCli(dir, {"--check", "--rapid-rate", bad, "job.nc"});
    EXPECT_EQ(o.status, 2) << bad;
    EXPECT_EQ(o.err, "--rapid-rate takes mm per minute, a number above 0\n") << bad;
  }
  EXPECT_EQ(RunCli(dir, {"--rapid-rate", "100", "job.nc"}).status, 2);
  EXPECT_EQ(RunCli(dir, {"--json", "job.nc"}).status, 2);
  EXPECT_EQ(test::ListDir(dir.path().string()), "job.nc");
}

// --check --json: a line of JSON a file on standard output, converted or
// not, and nothing on standard error.
TEST(Cli, CheckAsJsonLines) {
  TempDir dir;
  test::WriteFile(dir / "plain.txt", kPlain);
  test::WriteFile(dir / "param.txt", kParameter);
  test::WriteFile(dir / "pi\u00e8ce.nc", "G20\nG0 X0 Y0 Z1\nG0 X10\n");
  // Drilled 2 mm at F60 and 20 mm of rapids; pecked (G83 Q0.4), 8 mm more
  // back out and in between the pecks.
  test::WriteFile(dir / "drill.nc", "G21 G90\nG0 X0 Y0 Z5\nG98 G81 X10 Y0 Z-1 R1 F60\nG80\n");
  test::WriteFile(dir / "empty.nc", "");
  const Outcome o = RunCli(dir, {"-s", "0.4", "--check", "--json", "plain.txt", "param.txt",
                                 "pi\u00e8ce.nc", "drill.nc", "empty.nc"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "");
  const std::string common =
      R"("cutters":[],"cutter_note":"no cutter given: cleared space known from retraced paths )"
      R"(only","lines_left_out":0,"rapids_into_cleared":0,)";
  EXPECT_EQ(o.out,
            R"({"file":"plain.txt","rules":"line","units":null,"cuts":1,"passes":4,"deepest":1,)"
            R"("deepest_unit":"mm","rewritten":true,)" + common +
            R"("time_s":{"source":6.072,"output":22.62,"source_at_least":false,)"
            R"("output_at_least":false},"rapid_mm_per_min":5000})" "\n"
            R"({"file":"param.txt","refused":{"line":2,"reason":"a parameter or an expression",)"
            R"("text":"#1=2"}})" "\n"
            "{\"file\":\"pi\u00e8ce.nc\"," R"("rules":"general","units":"inch","cuts":0,"passes":0,)"
            R"("deepest":0,"deepest_unit":"mm","rewritten":false,)" + common +
            R"("time_s":{"source":3.048,"output":3.048,"source_at_least":false,)"
            R"("output_at_least":false},"rapid_mm_per_min":5000})" "\n"
            R"({"file":"drill.nc","rules":"general","units":"mm","cuts":1,"passes":3,)"
            R"("deepest":1,"deepest_unit":"mm","rewritten":true,)" + common +
            R"("time_s":{"source":2.24,"output":2.336,"source_at_least":false,)"
            R"("output_at_least":false},"rapid_mm_per_min":5000})" "\n"
            R"({"file":"empty.nc","refused":{"line":null,"reason":"File is empty.","text":null}})"
            "\n");
}

// Names are bytes to Linux and UTF-16 to Windows; either way they come
// back as they went in, in what is printed and in the files written.
TEST(Cli, NamesOutsideAsciiAndWithSpaces) {
  struct Case {
    const char* source;
    const char* bytes;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"pi\u00e8ce \u00f8.txt", "G01 Z-0.2\n", 0, "pi\u00e8ce \u00f8_KW.ngc\n", ""},
      {"\u6df1\u3055.nc", "G01 Z-0.2\n", 0, "\u6df1\u3055_KW.ngc\n", ""},
      {"vide \u00fc.txt", "", 1, "", "vide \u00fc.txt: File is empty.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TempDir dir;
    test::WriteFile(dir / c.source, c.bytes);
    const Outcome o = RunCli(dir, {"-s", "0.5", c.source});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    if (c.status == 0) {
      const std::string written = std::string(c.out).substr(0, std::string(c.out).size() - 1);
      EXPECT_EQ(test::ReadFile(dir / written), "G01 Z0\r\nG01 Z-0.2\r\n");
    }
  }
}

TEST(Cli, OutputToAPathOrStandardOutput) {
  const test::Example& c = test::kExamples[2];
  TempDir dir;
  test::WriteFile(dir / "job.txt", Join(c.source, "\n"));
  std::filesystem::create_directory(dir / "out");
  test::WriteFile(dir / "out/x.ngc", "earlier output\r\n");
  Outcome o = RunCli(dir, {"-s", "0.25", "-o", "out/x.ngc", "job.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "out/x.ngc\n");
  EXPECT_EQ(test::ReadFile(dir / "out/x.ngc"), Join(c.output, "\r\n"));
  EXPECT_EQ(test::ListDir(dir / "out"), "x.ngc");

  o = RunCli(dir, {"-s", "0.25", "-o", "-", "job.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, Join(c.output, "\r\n"));
  o = RunCli(dir, {"-s", "0.25", "-o", "out/y.ngc", "-"}, Join(c.source, "\n"));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::ReadFile(dir / "out/y.ngc"), Join(c.output, "\r\n"));

  // A refused program leaves the file named by -o as it was.
  test::WriteFile(dir / "bad.txt", "G01 X1 #1=2\n");
  o = RunCli(dir, {"-o", "out/x.ngc", "bad.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(test::ReadFile(dir / "out/x.ngc"), Join(c.output, "\r\n"));
  EXPECT_EQ(test::ListDir(dir / "out"), "x.ngc y.ngc");

  // One output, one FILE.
  EXPECT_EQ(RunCli(dir, {"-o", "z.ngc", "job.txt", "bad.txt"}).status, 2);
  EXPECT_FALSE(test::Exists(dir / "z.ngc"));
}

TEST(Cli, TwoSourcesWithOneOutputAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  test::WriteFile(dir / "a.nc", "G01 Z-1\n");
  test::WriteFile(dir / "a.txt", "G01 Z-2\n");
  std::filesystem::create_directory(dir / "sub");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a.nc", "a.txt"}, {"a.nc", "sub/../a.txt"}}) {
    const Outcome o = RunCli(dir, args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, args[1] + ": a.nc is written to " + args[1].substr(0, args[1].size() - 4) +
                         "_KW.ngc too: nothing converted\n");
    EXPECT_EQ(test::ListDir(dir.path().string()), "a.nc a.txt sub");
  }
}

// Under any of its names, a source is never replaced by its conversion,
// nor converted twice: refused before anything is written, naming both.
TEST(Cli, TheSourceIsNeverItsOwnOutput) {
  const std::string program = "G00 Z1\nG00 X0 Y0\nG01 Z-1 F100\nG01 X5\nG00 Z1\n";
  TempDir dir;
  test::WriteFile(dir / "job.nc", program);
  std::filesystem::create_hard_link(dir / "job.nc", dir / "hard.nc");
  std::filesystem::create_symlink("job.nc", dir / "soft.nc");
  std::filesystem::create_directory(dir / "beside");
  test::WriteFile(dir / "beside/x.nc", program);
  std::filesystem::create_hard_link(dir / "beside/x.nc", dir / "beside/x_KW.ngc");
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-s", "0.5", "-o", "job.nc", "job.nc"},
       "job.nc: the output job.nc is job.nc itself: nothing converted\n"},
      {{"-o", "./job.nc", "job.nc"},
       "job.nc: the output ./job.nc is job.nc itself: nothing converted\n"},
      {{"-o", "hard.nc", "job.nc"},
       "job.nc: the output hard.nc is job.nc itself: nothing converted\n"},
      {{"-o", "soft.nc", "job.nc"},
       "job.nc: the output soft.nc is job.nc itself: nothing converted\n"},
      {{"-o", "job.nc", "soft.nc"},
       "soft.nc: the output job.nc is soft.nc itself: nothing converted\n"},
      {{"job.nc", "./job.nc"}, "./job.nc: the same file as job.nc, given twice: nothing converted\n"},
      {{"job.nc", "hard.nc"}, "hard.nc: the same file as job.nc, given twice: nothing converted\n"},
      // <base>_KW.ngc a link to the source.
      {{"beside/x.nc"}, "beside/x.nc: the output beside/x_KW.ngc is beside/x.nc itself: nothing "
                        "converted\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome o = RunCli(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.error);
    EXPECT_EQ(test::ReadFile(dir / "job.nc"), program);
    EXPECT_EQ(test::ReadFile(dir / "beside/x.nc"), program);
    EXPECT_EQ(test::ListDir(dir.path().string()), "beside hard.nc job.nc soft.nc");
    EXPECT_EQ(test::ListDir(dir / "beside"), "x.nc x_KW.ngc");
  }
  // Another file is written as ever, and a check writes nothing anyway.
  EXPECT_EQ(RunCli(dir, {"-s", "0.5", "-o", "other.ngc", "soft.nc"}).status, 0);
  EXPECT_EQ(RunCli(dir, {"--check", "job.nc", "hard.nc"}).status, 0);
}

TEST(Cli, APathWithALeadingSlashIsAPath) {
  TempDir dir;
  test::WriteFile(dir / "job.txt", "G01 Z-1\n");
  const std::string path = (dir.path() / "job.txt").string();
  ASSERT_EQ(path[0], '/');
  const Outcome o = RunCli(dir, {"-s", "0.5", path});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::ReadFile(dir / "job_KW.ngc"), "G01 Z0\r\nG01 Z-0.5\r\nG01 Z-1\r\n");
}

// As LinuxCNC runs a filter program: PROGRAM FILE, the G-code read from
// standard output, progress lines and errors from standard error.
TEST(Cli, AsALinuxCncFilter) {
  TempDir dir;
  std::string program = "G00 Z1\n";
  for (int i = 0; program.size() < (3u << 20); ++i)
    program += "G00 X" + std::to_string(i % 100) + " Y1\nG01 Z-1 F100\nG01 X" +
               std::to_string(i % 100 + 1) + "\nG00 Z1\n";
  test::WriteFile(dir / "job.ngc", program);
  const Outcome normal = RunCli(dir, {"-s", "0.25", "-o", "-", "job.ngc"});
  ASSERT_EQ(normal.status, 0) << normal.err;
  const Outcome o = RunCli(dir, {"--filter", "-s", "0.25", "job.ngc"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out == normal.out);
  // Nothing but progress, rising, and some of it.
  std::istringstream lines(o.err);
  int last = -1, count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.rfind("FILTER_PROGRESS=", 0), 0u) << line;
    const int percent = std::stoi(line.substr(16));
    EXPECT_GT(percent, last);
    EXPECT_LE(percent, 100);
    last = percent;
  }
  EXPECT_GE(count, 3);
  EXPECT_EQ(test::ListDir(dir.path().string()), "job.ngc");

  test::WriteFile(dir / "bad.ngc", "G00 Z1\nG01 X1 #1=2\n");
  const Outcome bad = RunCli(dir, {"--filter", "-s", "0.25", "bad.ngc"});
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "bad.ngc: Line 2: a parameter or an expression: G01 X1 #1=2\n");
}

// Ctrl-C in the middle of a large conversion: the earlier output stays as
// it was, or the new one is whole, and nothing else is left in the folder.
TEST(Cli, CtrlCLeavesNothingBehind) {
  TempDir dir;
  std::string program = "G00 Z1\n";
  for (int i = 0; program.size() < (4u << 20); ++i)
    program += "G00 X" + std::to_string(i % 100) + " Y1\nG01 Z-2 F100\nG01 X" +
               std::to_string(i % 100 + 1) + "\nG00 Z1\n";
  test::WriteFile(dir / "big.nc", program);
  const std::string command =
      "cd " + Quote(dir.path().string()) + " && exec " + CliCommand() + " -s 0.1 big.nc >/dev/null";
  int interrupted = 0;
  for (int delay : {20, 60, 120, 250}) {
    test::WriteFile(dir / "big_KW.ngc", "earlier output\r\n");
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGINT, SIG_DFL);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(delay * 1000);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    interrupted += WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
    const std::string now = test::ReadFile(dir / "big_KW.ngc");
    EXPECT_TRUE(now == "earlier output\r\n" || now.size() > 10 * program.size()) << delay;
    EXPECT_EQ(test::ListDir(dir.path().string()), "big.nc big_KW.ngc") << delay;
  }
  EXPECT_GT(interrupted, 0);
}

TEST(Cli, UsageErrorsHelpAndVersion) {
  TempDir dir;
  EXPECT_EQ(RunCli(dir, {}).status, 2);
  EXPECT_EQ(RunCli(dir, {"--no-such-option", "x"}).status, 2);
  const Outcome help = RunCli(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--max-step", "--rules", "--check"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const Outcome version = RunCli(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("kestrow-cli"), std::string::npos);
}

TEST(Cli, TheBundledExampleConverts) {
  TempDir dir;
  std::filesystem::copy_file(std::string(KESTROW_EXAMPLES_DIR) + "/pocket.txt", dir / "pocket.txt");
  const Outcome o = RunCli(dir, {"-s", "0.5", "pocket.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(test::Exists(dir / "pocket_KW.ngc"));
}

// --cutter: what the cutter cleared proves a rapid into a pocket clear;
// the report names the cutter and where it came from.  Without it the
// refusal says what the option would do.
TEST(Cli, TheCutterProvesRapidsIntoWhatItCleared) {
  TempDir dir;
  // A 1.5 mm end mill clears X0-10 Y0-1.2 at Z-1, then rapids down to
  // 0.3 above that floor between its paths.
  test::WriteFile(dir / "pocket.nc",
                  "(T1 D=1.5 CR=0. - ZMIN=-1.5 - FLAT END MILL)\n"
                  "G21 G90\nT1 M6\nM3 S10000\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F100\nG1 X10 F600\n"
                  "G1 Y0.6\nG1 X0\nG1 Y1.2\nG1 X10\nG0 Z5\nG0 X5 Y0.3\nG0 Z-0.7\n"
                  "G1 Z-1.5 F100\nG1 X6\nG0 Z5\nM30\n");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard output, or on standard error where the status is not 0
  } cases[] = {
      {{"--check", "--cutter", "flat:1.5", "pocket.nc"}, 0,
       "pocket.nc: cutter T1 flat 1.5 mm (--cutter)\n"},
      {{"--check", "--cutter", "program", "pocket.nc"}, 0,
       "pocket.nc: cutter T1 flat 1.5 mm (--cutter program, line 1)\n"},
      {{"--check", "--cutter", "program", "pocket.nc"}, 0,
       " rapid below Z 0 into cleared space\n"},
      {{"--check", "pocket.nc"}, 1,
       "pocket.nc: Line 15: a rapid move down into the stock below Z 0 (Z 0 must be the stock "
       "top, Z up): G0 Z-0.7: the program names a 1.5 mm flat end mill (line 1): --cutter "
       "program lets Kestrow check this rapid against what it cleared\n"},
      {{"--check", "--cutter", "square:3", "pocket.nc"}, 2, "--cutter square:3: "},
  };
  for (const auto& c : cases) {
    const Outcome o = RunCli(dir, c.args);
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE((c.status == 0 ? o.out : o.err).find(c.says), std::string::npos)
        << o.out << o.err;
  }
  const Outcome json = RunCli(dir, {"--check", "--json", "--cutter", "program", "pocket.nc"});
  EXPECT_NE(json.out.find(R"("cutters":[{"tool":1,"shape":"flat","diameter_mm":1.5,)"
                          R"("angle_deg":null,"from":"--cutter program, line 1"}])"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(test::ListDir(dir.path().string()), "pocket.nc");
}

// A G20 program whose numbers are plainly millimetres is converted, with a
// warning that says what it would take.
TEST(Cli, AnInchProgramCuttingMillimetresDeepIsWarnedOf) {
  TempDir dir;
  test::WriteFile(dir / "plate.nc", "G20 G90\nG0 X0 Y0 Z1\nG1 Z-12.7 F10\nG1 X152.4\nG0 Z1\nM30\n");
  test::WriteFile(dir / "small.nc", "G20 G90\nG0 X0 Y0 Z1\nG1 Z-0.5 F10\nG1 X6\nG0 Z1\nM30\n");
  const Outcome o = RunCli(dir, {"-s", "0.5", "--check", "plate.nc", "small.nc"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "plate.nc: warning: an inch program (G20) that cuts 12.7 in deep: if its numbers are "
            "millimetres it is 25.4 times too large (the output takes 173 h 16 min 27 s at its "
            "feeds)\n");
}

}  // namespace
}  // namespace kw
