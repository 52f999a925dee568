// Saving under every fault the system can give: each call the file layer
// makes is failed in turn, and the run must fail with the system's reason
// (or carry on, where the call is tried again or finishes what it began),
// leave an earlier output as it was, leave no temporary file, and never
// report a half-written output as done.  Then crashes and interrupts at
// random moments of a large save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "convert/ConvertFile.h"
#include "files/FaultSeam.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace kw {
namespace {

using io::Call;
using io::Fault;
using test::TempDir;

// About 2.5 MB of flat moves, then a glued word: the line rules stream most
// of it before they find it (its lines end in CR LF, so in runs written
// straight from the source), the output file is cut back, and the general
// rules write it all again.
std::string Program() {
  std::string s = "G00 Z1\nG00 X0 Y0\nG01 Z-1 F100\nG01 X5\nG00 Z1\n";
  for (int i = 0; s.size() < (5u << 19); ++i)
    s += "G01 X" + std::to_string(i % 1000) + ".25 Y" + std::to_string(i % 77) + " F900\r\n";
  return s + "G1X1\n";
}

// The hook of one run: records every call, fails the one numbered `at`
// with `fault`, and always fails the calls in `always`.
struct Plan {
  std::vector<Call> calls;
  std::vector<Call> always;
  std::size_t at = SIZE_MAX;
  Fault fault = Fault::None;
  Fault operator()(Call c) {
    for (Call a : always)
      if (a == c) return Fault::Denied;
    calls.push_back(c);
    return calls.size() - 1 == at ? fault : Fault::None;
  }
};

struct Scenario {
  const char* name;
  bool replace;               // an earlier output is there
  std::vector<Call> always;   // calls that fail in every run: the fallbacks
};

class SeamScope {
 public:
  explicit SeamScope(Plan& plan) {
    io::SetWindowForTests(1);  // one chunk at a time
    io::SetFaultHook([&plan](Call c) { return plan(c); });
  }
  ~SeamScope() {
    io::SetFaultHook(nullptr);
    io::SetWindowForTests(0);
  }
};

TEST(SaveFaults, EveryCallFailedInTurn) {
  const std::string source = Program();
  const std::string earlier = "earlier output\r\n";
  const Scenario scenarios[] = {
      {"new output", false, {}},
      {"replacing an output", true, {}},
      // No unnamed file and no mapping: a named temporary file, and the
      // source read.
      {"named temporary, source read", true, {Call::CreateUnnamed, Call::Map}},
  };
  const Fault faults[] = {Fault::NoSpace, Fault::IoError, Fault::Denied, Fault::Interrupted,
                          Fault::Short};
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TempDir dir;
    const std::string src = dir / "p.txt", out = dir / "p_KW.ngc";
    test::WriteFile(src, source);
    auto Reset = [&] {
      if (scenario.replace) {
        test::WriteFile(out, earlier);
#ifndef _WIN32
        chmod(out.c_str(), 0640);
#endif
      } else if (test::Exists(out)) {
        std::filesystem::remove(out);
      }
    };

    // A run with nothing failed: the calls, in order, and the output.
    Reset();
    Plan clean;
    clean.always = scenario.always;
    ConversionResult r;
    {
      SeamScope seam(clean);
      r = ConvertFile(src, 0.5);
    }
    ASSERT_FALSE(r.Failed || r.Error) << ErrorText(r.Error);
    const std::string expected = test::ReadFile(out);
    ASSERT_GT(expected.size(), source.size());
    // Up to the call that puts the output in place a failure must leave the
    // old one; after it the new one is complete.
    std::size_t placed = 0;
    for (std::size_t i = 0; i < clean.calls.size(); ++i)
      if (clean.calls[i] == Call::Link || clean.calls[i] == Call::Rename) placed = i;
    ASSERT_GT(placed, 0u);
#ifdef __linux__
    // The output is flushed to disk while it is written, not only at the
    // end, and the table fails those flushes too.
    const auto firstSync = std::find(clean.calls.begin(), clean.calls.end(), Call::Sync);
    const auto lastWrite = std::find(clean.calls.rbegin(), clean.calls.rend(), Call::Write);
    ASSERT_LT(firstSync - clean.calls.begin(), clean.calls.rend() - lastWrite - 1);
#endif

    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
      const Call call = clean.calls[i];
      for (Fault fault : faults) {
        if (fault == Fault::Short && call != Call::Read && call != Call::Write) continue;
        SCOPED_TRACE("call " + std::to_string(i) + " (" + io::CallName(call) + "), fault " +
                     std::to_string(static_cast<int>(fault)));
        Reset();
        Plan plan;
        plan.always = scenario.always;
        plan.at = i;
        plan.fault = fault;
        {
          SeamScope seam(plan);
          r = ConvertFile(src, 0.5);
        }
        const bool failed = r.Failed || r.Error;
        const bool retried = fault == Fault::Interrupted || fault == Fault::Short;
        // A failed mapping reads the source instead; a call tried again or
        // a shorter read or write goes on.
        const bool goesOn = retried || call == Call::Map || call == Call::CreateUnnamed;
        if (failed) {
          EXPECT_FALSE(goesOn) << ErrorText(r.Error);
          EXPECT_NE(ErrorText(r.Error).find(io::FaultReason(fault)), std::string::npos)
              << ErrorText(r.Error);
          // Not while the source is read: nothing was converted yet.
          EXPECT_EQ(r.Failed, !(call == Call::Open && i == 0) && call != Call::Read);
        }
        if (!failed || i > placed) {
          EXPECT_TRUE(i > placed || !failed);
          EXPECT_TRUE(test::ReadFile(out) == expected);
        } else if (scenario.replace) {
          EXPECT_EQ(test::ReadFile(out), earlier);
        } else {
          EXPECT_FALSE(test::Exists(out));
        }
        if (!failed) {
          EXPECT_TRUE(i > placed || goesOn);
        }
        const bool there = test::Exists(out);
        EXPECT_EQ(test::ListDir(dir.path().string()), there ? "p.txt p_KW.ngc" : "p.txt");
#ifndef _WIN32
        struct stat st;
        if (scenario.replace && stat(out.c_str(), &st) == 0) {
          EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
#endif
      }
    }
  }
}

// A run that fails and then cannot remove its named temporary file: the
// reason given is the first failure's, the earlier output stays, and only
// an interrupted removal, tried again, leaves nothing behind.
TEST(SaveFaults, RemovingTheTemporaryFileFails) {
  TempDir dir;
  const std::string src = dir / "p.txt", out = dir / "p_KW.ngc";
  test::WriteFile(src, Program());
  for (Fault fault : {Fault::NoSpace, Fault::IoError, Fault::Denied, Fault::Interrupted}) {
    SCOPED_TRACE(static_cast<int>(fault));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".tmp") std::filesystem::remove(entry.path());
    test::WriteFile(out, "earlier output\r\n");
    bool wrote = false, removed = false;
    io::SetWindowForTests(1);
    io::SetFaultHook([&](Call c) {
      if (c == Call::CreateUnnamed || c == Call::Map) return Fault::Denied;
      if (c == Call::Write && !wrote) {
        wrote = true;
        return Fault::NoSpace;
      }
      if (c == Call::Unlink && !removed) {
        removed = true;
        return fault;
      }
      return Fault::None;
    });
    const ConversionResult r = ConvertFile(src, 0.5);
    io::SetFaultHook(nullptr);
    io::SetWindowForTests(0);
    ASSERT_TRUE(r.Failed || r.Error);
    EXPECT_NE(ErrorText(r.Error).find(io::FaultReason(Fault::NoSpace)), std::string::npos)
        << ErrorText(r.Error);
    EXPECT_EQ(test::ReadFile(out), "earlier output\r\n");
    const std::string listing = test::ListDir(dir.path().string());
    if (fault == Fault::Interrupted) {
      EXPECT_EQ(listing, "p.txt p_KW.ngc");
    } else {
      EXPECT_NE(listing.find(".tmp"), std::string::npos) << listing;
    }
  }
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

// A plunging program whose output runs to some 28 MB.
std::string LargeProgram() {
  std::string s = "G00 Z5\n";
  for (int i = 0; s.size() < (2u << 20); ++i) {
    s += "G00 X" + std::to_string(i % 500) + " Y" + std::to_string(i % 333) + "\n";
    s += "G01 Z-2 F100\nG01 X" + std::to_string(i % 500 + 1) + " F600\nG00 Z5\n";
  }
  return s;
}

// Starts a child that converts `src`, with `always` failed as in the table,
// and ends it by `sig` after `delay`.  True when it was killed before it
// finished.
bool KilledWhileSaving(const std::string& src, std::vector<Call> always, int sig,
                       std::chrono::microseconds delay) {
  const pid_t pid = fork();
  if (pid == 0) {
    // As a program started from a terminal (a test runner may ignore some).
    for (int s : {SIGINT, SIGHUP, SIGTERM}) {
      struct sigaction now;
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) signal(s, SIG_DFL);
    }
    Plan plan;
    plan.always = std::move(always);
    io::SetFaultHook([&plan](Call c) { return plan(c); });
    const ConversionResult r = ConvertFile(src, 0.2);
    _exit(r.Failed || r.Error ? 1 : 0);
  }
  std::this_thread::sleep_for(delay);
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// Kills a save at random moments: each time the output is either the
// earlier one or the whole new one, and no temporary file is left.
void KillAtRandomMoments(int sig, std::vector<Call> always, int times) {
  TempDir dir;
  const std::string src = dir / "big.txt", out = dir / "big_KW.ngc";
  test::WriteFile(src, LargeProgram());
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_FALSE(ConvertFile(src, 0.2).Error);
  const auto whole = std::chrono::steady_clock::now() - t0;
  const std::string expected = test::ReadFile(out);
  ASSERT_GT(expected.size(), 20u << 20);

  std::mt19937 random(20261217);
  int killed = 0;
  for (int attempt = 0; attempt < times; ++attempt) {
    test::WriteFile(out, "earlier output\r\n");
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    const std::chrono::microseconds delay(random() % (span * 9 / 10 + 1));
    killed += KilledWhileSaving(src, always, sig, delay);
    const std::string now = test::ReadFile(out);
    EXPECT_TRUE(now == "earlier output\r\n" || now == expected) << "after " << delay.count();
    EXPECT_EQ(test::ListDir(dir.path().string()), "big.txt big_KW.ngc");
  }
  // Some struck during the run (how many depends on the machine's load
  // against the timed first run).
  EXPECT_GT(killed, 0);
}

TEST(SaveFaults, KilledAtRandomMomentsOfALargeSave) { KillAtRandomMoments(SIGKILL, {}, 20); }

// The source cut short by another program while the run reads its mapping:
// the run fails or dies (a mapping past the end of a file is a bus error),
// and leaves the earlier output and no temporary file.
TEST(SaveFaults, SourceCutShortWhileMappedLeavesNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer handles a bus error itself";
#endif
  TempDir dir;
  const std::string src = dir / "big.txt", out = dir / "big_KW.ngc";
  const std::string program = LargeProgram();
  test::WriteFile(src, program);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_FALSE(ConvertFile(src, 0.2).Error);
  const auto whole = std::chrono::steady_clock::now() - t0;
  const std::string expected = test::ReadFile(out);
  std::mt19937 random(1217);
  int bused = 0;
  for (int attempt = 0; attempt < 6; ++attempt) {
    test::WriteFile(src, program);
    test::WriteFile(out, "earlier output\r\n");
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    const std::chrono::microseconds delay(random() % (span / 2 + 1));
    const pid_t pid = fork();
    if (pid == 0) {
      io::SetWindowForTests(1);  // the file made at once, written a chunk at a time
      io::SetFaultHook([](Call c) { return c == Call::CreateUnnamed ? Fault::Denied : Fault::None; });
      const ConversionResult r = ConvertFile(src, 0.2);
      _exit(r.Failed || r.Error ? 1 : 0);
    }
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(truncate(src.c_str(), 4096), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    bused += WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
    const std::string now = test::ReadFile(out);
    EXPECT_TRUE(now == "earlier output\r\n" || (now == expected && WIFEXITED(status) &&
                                                  WEXITSTATUS(status) == 0))
        << "after " << delay.count();
    EXPECT_EQ(test::ListDir(dir.path().string()), "big.txt big_KW.ngc");
  }
  EXPECT_GT(bused, 0);
}

TEST(SaveFaults, InterruptedSavesLeaveNoTemporaryFile) {
  // A named temporary file, as where the file system has no unnamed ones:
  // Ctrl-C, a closed terminal and a kill remove it.
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    KillAtRandomMoments(sig, {Call::CreateUnnamed}, 7);
  }
}

#endif

}  // namespace
}  // namespace kw
