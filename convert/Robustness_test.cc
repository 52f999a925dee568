// Whatever a user feeds the tool, it ends in a result and an error text,
// never a crash or a hang, and a failed run leaves no output behind that
// looks complete.
#include "convert/ConvertFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

#include "TestFiles.h"
#include "files/NulSearch.h"
#include "number/Text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#endif

namespace kw {
namespace {

using test::TempDir;

// The result as one line: the flags, then the error text.
std::string Outcome(const ConversionResult& r) {
  std::string s = r.EmptyFile ? "empty " : "";
  s += r.Failed ? "failed " : "";
  return s + ErrorText(r.Error);
}

// The source's lines, each ended by CR LF: the output of a source in which
// nothing is a plunge.
std::string Copied(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", i);
    out.append(text.substr(i, end - i));
    out += "\r\n";
    if (end == std::string_view::npos) break;
    i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

TEST(Robustness, ATenMegabyteLine) {
  // Every byte but the line ends and NUL, over and over, with no space, so
  // that it is no motion line: copied byte for byte.
  std::string plain;
  while (plain.size() < (10u << 20))
    for (int c = 1; c < 256; ++c)
      if (c != '\r' && c != '\n' && c != ' ') plain += static_cast<char>(c);
  // The same, less the letters X, Y and Z, as the comment of a plunge line:
  // each pass rewrites it, upper-cased.
  std::string comment;
  for (char c : plain)
    if (std::string_view("XxYyZz").find(c) == std::string_view::npos) comment += c;
  const std::string plunge = "g01 z-1 (" + comment + ")";
  std::string upper;
  AppendUpperCase(upper, plunge.substr(7));

  const std::string source = plain + "\n" + plunge;
  OutputBuffer out;
  EXPECT_EQ(Outcome(ConvertTextByLineRules(source, 0.5, out)), "");
  const std::string want = plain + "\r\n" + "G01 Z0" + upper + "\r\n" + "G01 Z-0.5" + upper +
                           "\r\n" + "G01 Z-1" + upper + "\r\n";
  EXPECT_TRUE(out.ToString() == want);  // not printed when it fails: 40 MB

  // No G-code reader can follow the first line: refused, nothing written,
  // and the message shows a short, printable part of the line.
  TempDir dir;
  test::WriteFile(dir / "line.txt", source);
  const std::string outcome = Outcome(ConvertFile(dir / "line.txt", 0.5));
  EXPECT_EQ(outcome.substr(0, 52), "failed Line 1: a character that is no part of a word");
  EXPECT_LT(outcome.size(), 300u);
  EXPECT_EQ(outcome.find_first_of("\x01\x1f\x7f"), std::string::npos);
  EXPECT_EQ(test::ListDir(dir.path().string()), "line.txt");
}

TEST(Robustness, AMillionPlunges) {
  // Each plunge ends the empty block of the one before: three passes each,
  // with no move in between.
  std::string source = "G00 Z1\n";
  std::string want = "G00 Z1\r\n";
  for (int i = 0; i < 1000000; ++i) {
    source += "G01 Z-1\n";
    want += "G01 Z0\r\nG01 Z-0.5\r\nG01 Z-1\r\n";
  }
  TempDir dir;
  test::WriteFile(dir / "deep.txt", source);
  EXPECT_EQ(Outcome(ConvertFile(dir / "deep.txt", 0.5)), "");
  EXPECT_TRUE(test::ReadFile(dir / "deep_KW.ngc") == want);
}

TEST(Robustness, BinaryGarbageIsCopiedLineByLine) {
  std::mt19937 random(20261216);
  // No space: no line can be a motion line, so every line is copied.
  std::string bytes;
  for (int i = 0; i < (1 << 20); ++i) {
    char c = static_cast<char>(random() % 255 + 1);  // no NUL
    bytes += c == ' ' ? 'x' : c;
  }
  OutputBuffer out;
  EXPECT_EQ(Outcome(ConvertTextByLineRules(bytes, 0.1, out)), "");
  EXPECT_TRUE(out.ToString() == Copied(bytes));

  // With NUL padding from the middle on, the text ends there.
  std::string padded = bytes.substr(0, bytes.size() / 2) + std::string(1000, '\0');
  OutputBuffer half;
  EXPECT_EQ(Outcome(ConvertTextByLineRules(padded, 0.1, half)), "");
  EXPECT_TRUE(half.ToString() == Copied(std::string_view(bytes).substr(0, bytes.size() / 2)));

  // A NUL with text after it is damage, whichever rules would apply.
  std::string cut = bytes;
  cut[cut.size() / 2] = '\0';
  std::size_t line = 1;
  for (std::size_t i = 0; i < cut.size() / 2; ++i)
    line += cut[i] == '\n' || (cut[i] == '\r' && cut[i + 1] != '\n');
  const std::string damaged =
      "failed Line " + std::to_string(line) + " holds a NUL byte: the file may be damaged";
  OutputBuffer none;
  EXPECT_EQ(Outcome(ConvertTextByLineRules(cut, 0.1, none)), damaged);
  EXPECT_EQ(Outcome(ConvertText(cut, 0.1, none)), damaged);

  // No G-code reader can follow such lines: refused at the first.
  EXPECT_EQ(Outcome(ConvertText(bytes, 0.1, none)).substr(0, 15), "failed Line 1: ");
  EXPECT_TRUE(none.Empty());
}

TEST(Robustness, ALargeSourceHasTheOutcomeOfItsTextUpToItsNul) {
  // Large enough to be converted beside the search for its NUL.
  std::string program = "G00 X0 Y0 Z1\n";
  while (program.size() < NulSearch::kBesideFrom)
    program += "G01 X1.5 Y2 F300\nG02 X4.5 Y2 I1.5 J0\nG01 X0 Y0\n";
  program += "G01 Z-1\nG01 X3 Y2\nG00 Z1\n";
  const auto lines = static_cast<std::size_t>(std::count(program.begin(), program.end(), '\n'));
  OutputBuffer expected;
  ASSERT_EQ(Outcome(ConvertText(program, 0.5, expected)), "");
  const std::string damaged =
      "failed Line " + std::to_string(lines + 1) + " holds a NUL byte: the file may be damaged";
  const struct {
    std::string bytes;
    Rules rules;
    std::string outcome;  // "" for the program's own output
  } cases[] = {
      {program + std::string("\0\0 \r\n\0", 6), Rules::Auto, ""},
      {program + std::string("\0\0 \r\n\0", 6), Rules::Line, ""},
      {program + std::string("\0G20\n", 5), Rules::Auto, damaged},
      // An arc off its circle after the NUL: the NUL, not the arc.
      {program + std::string("\0\nG02 X9 Y0 I1 J0\n", 19), Rules::Line, damaged},
      {"G20\n" + program + std::string("\0", 1), Rules::Line,
       "failed Line 1: a program in inches (G20): G20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    OutputBuffer out;
    EXPECT_EQ(Outcome(ConvertText(c.bytes, 0.5, out, c.rules)), c.outcome);
    if (c.outcome.empty()) EXPECT_TRUE(out.ToString() == expected.ToString());
  }
}

TEST(Robustness, ASourceThatIsADirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir / "job.txt");
  EXPECT_EQ(Outcome(ConvertFile(dir / "job.txt", 0.5)),
            "Cannot open file \"" + (dir / "job.txt") + "\". " + test::SystemReason(EISDIR, 5));
  EXPECT_EQ(test::ListDir(dir.path().string()), "job.txt");
}

#ifndef _WIN32  // child processes, file-size limits and user ids are POSIX means

// Runs `body` in a child process and returns what it returned; "crashed"
// when the child did not end normally.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string text = body();
    const ssize_t ignored = write(fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "crashed";
}

TEST(Robustness, AFolderThatCannotBeWritten) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node gives a WebAssembly program no fork and no user ids";
#endif
  TempDir dir;
  const std::string folder = dir / "readonly";
  std::filesystem::create_directory(folder);
  test::WriteFile(folder + "/job.txt", "G00 Z1\n");
  test::WriteFile(folder + "/job_KW.ngc", "earlier output\r\n");
  chmod((folder + "/job.txt").c_str(), 0644);
  chmod(folder.c_str(), 0555);
  chmod(dir.path().c_str(), 0755);
  // Root writes anywhere, whatever the permissions: the child gives up root
  // first (to the conventional "nobody") when it has it.
  const std::string outcome = InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("skip");
    return Outcome(ConvertFile(folder + "/job.txt", 0.5));
  });
  if (outcome == "skip") GTEST_SKIP() << "cannot give up root here";
  EXPECT_EQ(outcome,
            "failed Cannot create file \"" + folder + "/job_KW.ngc\". Permission denied");
  EXPECT_EQ(test::ListDir(folder), "job.txt job_KW.ngc");
  EXPECT_EQ(test::ReadFile(folder + "/job_KW.ngc"), "earlier output\r\n");
  chmod(folder.c_str(), 0755);  // so that the temporary directory can go
}

TEST(Robustness, AWriteThatFailsInTheMiddleOfAChunk) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node gives a WebAssembly program no fork and no file-size limit";
#endif
  // About 6 MB of output against a limit a little past 4 MiB: the write
  // stops short inside a chunk, and the next one fails.
  std::string source;
  for (int i = 0; source.size() < (6u << 20); ++i)
    source += "G01 X" + std::to_string(i % 1000) + ".5 Y7 F1200\n";
  TempDir dir;
  test::WriteFile(dir / "big.txt", source);
  test::WriteFile(dir / "big_KW.ngc", "earlier output\r\n");
  const std::string outcome = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);  // as kestrow-cli does
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = (4u << 20) + 12345;
    setrlimit(RLIMIT_FSIZE, &limit);
    return Outcome(ConvertFile(dir / "big.txt", 0.5));
  });
  EXPECT_EQ(outcome, "failed Stream write error. " + test::SystemReason(EFBIG, 0));
  EXPECT_EQ(test::ReadFile(dir / "big_KW.ngc"), "earlier output\r\n");
  EXPECT_EQ(test::ListDir(dir.path().string()), "big.txt big_KW.ngc");  // no temporary left
}

TEST(Robustness, ASourceChangedWhileItIsRead) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node gives a WebAssembly program no inotify and no fork";
#else
  // Large enough that reading it takes a while; the other process appends
  // to it as soon as it sees the file opened.
  std::string source;
  for (int i = 0; source.size() < (64u << 20); ++i) source += "G01 X" + std::to_string(i) + "\n";
  TempDir dir;
  const std::string path = dir / "live.txt";
  test::WriteFile(path, source);
  test::WriteFile(dir / "live_KW.ngc", "earlier output\r\n");

  // The race can go either way on a slow machine: the change may land
  // before the first look at the file or after the last.  Then the run
  // must have converted one whole version; it is tried again.
  bool detected = false;
  for (int attempt = 0; attempt < 5 && !detected; ++attempt) {
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      inotify_event event;
      char buffer[sizeof event + 256];
      if (read(watch, buffer, sizeof buffer) > 0) {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        const ssize_t ignored = write(fd, "M05\n", 4);
        (void)ignored;
      }
      _exit(0);
    }
    const ConversionResult r = ConvertFile(path, 0.5);
    int status;
    waitpid(writer, &status, 0);
    close(watch);
    if (Outcome(r) == "Stream read error") {
      detected = true;
      EXPECT_EQ(test::ReadFile(dir / "live_KW.ngc"), "earlier output\r\n");
      EXPECT_EQ(test::ListDir(dir.path().string()), "live.txt live_KW.ngc");
    } else {
      // Read wholly before the change or wholly after it.
      EXPECT_EQ(Outcome(r), "");
      const std::string output = test::ReadFile(dir / "live_KW.ngc");
      EXPECT_TRUE(output == Copied(source) || output == Copied(source + "M05\n"));
      test::WriteFile(dir / "live_KW.ngc", "earlier output\r\n");
    }
    source += "M05\n";
  }
  EXPECT_TRUE(detected);
#endif
}

#endif

}  // namespace
}  // namespace kw
