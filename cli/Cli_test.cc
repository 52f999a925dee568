// kestrow-cli run as a user runs it: arguments in, files, streams and exit
// status out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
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
            "-: Incorrect file format. Line 2: a word this reader does not know: G01 Z-1E300.\n");
}

TEST(Cli, AStandardOutputThatCannotBeWrittenIsAFailure) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  const Outcome o = RunCli(dir, {"-s", "0.5", "-"}, "G01 Z-1\n", "/dev/full");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "-: Stream write error.\n");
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
            "missing.txt: Cannot open file \"missing.txt\". No such file or directory.\n"
            "deep.txt: Incorrect file format. Too many passes.\n");
  EXPECT_EQ(test::ListDir(dir.path().string()), "deep.txt empty.txt good.txt good_KW.ngc");
}

// A program the line rules would convert wrongly (glued words), one they
// fit, and one no rules can follow.
constexpr const char* kGlued = "G0Z5\nG0X1Y1\nG1Z-1F100\nG1X5\nG0Z5\n";
constexpr const char* kPlain = "G00 Z5\nG00 X1 Y1\nG01 Z-1 F100\nG01 X5\nG00 Z5\n";
constexpr const char* kParameter = "G00 Z5\n#1=2\n";

TEST(Cli, RulesChooseHowAProgramIsConverted) {
  TempDir dir;
  test::WriteFile(dir / "glued.txt", kGlued);
  test::WriteFile(dir / "plain.txt", kPlain);
  Outcome o = RunCli(dir, {"-s", "0.5", "--rules", "strict", "glued.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "glued.txt: Incorrect file format. Line 1: a move without a leading G00 to G03 and a "
            "space (a modal move, a line number, a short or glued word): G0Z5.\n");
  EXPECT_FALSE(test::Exists(dir / "glued_KW.ngc"));

  o = RunCli(dir, {"-s", "0.5", "glued.txt"});  // auto
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::ReadFile(dir / "glued_KW.ngc"),
            "G0Z5\r\nG0X1Y1\r\nG1Z0F100\r\nG1X5\r\nG0Z5\r\nG00 X1\r\nG1Z-0.5F100\r\nG1X5\r\n"
            "G0Z5\r\nG00 X1\r\nG1Z-1F100\r\nG1X5\r\nG0Z5\r\n");

  // The general rules on a program the line rules fit: the same cut,
  // written their way (back at the height the cut ended, not Z 10).
  o = RunCli(dir, {"-s", "0.5", "--rules", "general", "-"}, kPlain);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "G00 Z5\r\nG00 X1 Y1\r\nG01 Z0 F100\r\nG01 X5\r\nG00 Z5\r\nG00 X1\r\n"
            "G01 Z-0.5 F100\r\nG01 X5\r\nG00 Z5\r\nG00 X1\r\nG01 Z-1 F100\r\nG01 X5\r\n"
            "G00 Z5\r\n");

  EXPECT_EQ(RunCli(dir, {"--rules", "sometimes", "plain.txt"}).status, 2);
}

TEST(Cli, CheckWritesNothingAndSaysWhatAConversionWouldDo) {
  TempDir dir;
  test::WriteFile(dir / "glued.txt", kGlued);
  test::WriteFile(dir / "plain.txt", kPlain);
  test::WriteFile(dir / "flat.txt", "G00 Z5\nG01 X1 Z0\n");
  test::WriteFile(dir / "param.txt", kParameter);
  const Outcome o =
      RunCli(dir, {"-s", "0.4", "--check", "plain.txt", "glued.txt", "flat.txt", "param.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "plain.txt: line rules, 1 cut, 4 passes, deepest Z-1 mm\n"
            "plain.txt: time at the programmed feeds: source 6 s, output 22 s\n"
            "glued.txt: general rules, 1 cut, 4 passes, deepest Z-1 mm\n"
            "glued.txt: time at the programmed feeds: source 6 s, output 23 s\n"
            "flat.txt: line rules, no cut below Z 0: copied unchanged\n"
            "flat.txt: time at the programmed feeds: source 0 s, output 0 s\n");
  EXPECT_EQ(o.err,
            "param.txt: Incorrect file format. Line 2: a parameter or an expression: #1=2.\n");
  EXPECT_EQ(test::ListDir(dir.path().string()), "flat.txt glued.txt param.txt plain.txt");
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

}  // namespace
}  // namespace kw
