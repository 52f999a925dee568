// Saving under every fault the system can give: each call the file layer
// makes is failed in turn, and the run must fail with the system's reason
// (or carry on, where the call is tried again or finishes what it began),
// leave an earlier output as it was, leave no temporary file, and never
// report a half-written output as done.  Then crashes, interrupts and a
// source cut short at each moment of a large save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

#include <cerrno>
#include <cstdlib>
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

// A child's run held at one of its file calls while the test acts on it:
// the child tells the test through one pipe and waits on the other until
// the test closes it.  Nothing here depends on how fast either runs.
class Rendezvous {
 public:
  Rendezvous() {
    if (pipe(told_) != 0 || pipe(go_) != 0) std::abort();
  }
  ~Rendezvous() {
    for (int* fd : {&told_[0], &told_[1], &go_[0], &go_[1]}) Close(*fd);
  }
  // After fork, each side keeps its own ends (so that the other's exit
  // ends a wait).
  void InChild() {
    Close(told_[0]);
    Close(go_[1]);
  }
  void InParent() {
    Close(told_[1]);
    Close(go_[0]);
  }
  // The child: here now; goes on once released.
  void Arrive() {
    char c = 1;
    if (write(told_[1], &c, 1) != 1) _exit(3);
    while (read(go_[0], &c, 1) < 0 && errno == EINTR) {
    }
  }
  // The test: true once the child has arrived, false if it ended first.
  bool Await() {
    char c;
    ssize_t n;
    while ((n = read(told_[0], &c, 1)) < 0 && errno == EINTR) {
    }
    return n == 1;
  }
  void Release() { Close(go_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int told_[2] = {-1, -1}, go_[2] = {-1, -1};
};

// Converts `src` in a child with `always` failed as in the table and, just
// before its file call numbered `at` (as Plan counts them), has `act` run
// in the test while the child waits there; then lets it go on and returns
// its exit status.  `window`: the child's output window, 0 for the default.
template <class Act>
int HeldAtCall(const std::string& src, std::vector<Call> always, std::size_t at,
               std::size_t window, Act act) {
  Rendezvous meet;
  const pid_t pid = fork();
  if (pid == 0) {
    meet.InChild();
    // As a program started from a terminal (a test runner may ignore some).
    for (int s : {SIGINT, SIGHUP, SIGTERM}) {
      struct sigaction now;
      if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) signal(s, SIG_DFL);
    }
    io::SetWindowForTests(window);
    Plan plan;
    plan.always = std::move(always);
    io::SetFaultHook([&plan, &meet, at](Call c) {
      const std::size_t before = plan.calls.size();
      const Fault f = plan(c);
      if (plan.calls.size() > before && before == at) meet.Arrive();
      return f;
    });
    const ConversionResult r = ConvertFile(src, 0.2);
    _exit(r.Failed || r.Error ? 1 : 0);
  }
  meet.InParent();
  const bool arrived = meet.Await();
  EXPECT_TRUE(arrived) << "the run made no call " << at;
  if (arrived) act(pid);
  meet.Release();
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The file calls of a clean run of `src` with `always` failed, as Plan
// counts them, and the index of the one that puts the output in place.
std::vector<Call> CallsOfARun(const std::string& src, std::vector<Call> always,
                              std::size_t window, std::size_t& placed) {
  Plan plan;
  plan.always = std::move(always);
  io::SetWindowForTests(window);
  io::SetFaultHook([&plan](Call c) { return plan(c); });
  const ConversionResult r = ConvertFile(src, 0.2);
  io::SetFaultHook(nullptr);
  io::SetWindowForTests(0);
  EXPECT_FALSE(r.Failed || r.Error) << ErrorText(r.Error);
  placed = 0;
  for (std::size_t i = 0; i < plan.calls.size(); ++i)
    if (plan.calls[i] == Call::Link || plan.calls[i] == Call::Rename) placed = i;
  EXPECT_GT(placed, 0u);
  return plan.calls;
}

// Of a run's calls, every one but the writes and flushes, and of those the
// first, one in the middle and the last: each moment the files can be in.
std::vector<std::size_t> Moments(const std::vector<Call>& calls) {
  std::vector<std::size_t> at, bulk;
  for (std::size_t i = 0; i < calls.size(); ++i)
    (calls[i] == Call::Write || calls[i] == Call::Sync ? bulk : at).push_back(i);
  if (!bulk.empty()) {
    at.push_back(bulk.front());
    at.push_back(bulk[bulk.size() / 2]);
    at.push_back(bulk.back());
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// Ends a save by `sig` just before each of those moments: each time the
// output is the earlier one up to the call that puts the new one in place
// and the whole new one after it, and no temporary file is left.
void KillAtEachMoment(int sig, std::vector<Call> always) {
  TempDir dir;
  const std::string src = dir / "big.txt", out = dir / "big_KW.ngc";
  test::WriteFile(src, LargeProgram());
  test::WriteFile(out, "earlier output\r\n");  // as in every run below
  std::size_t placed = 0;
  const std::vector<Call> calls = CallsOfARun(src, always, 0, placed);
  const std::string expected = test::ReadFile(out);
  ASSERT_GT(expected.size(), 20u << 20);
  for (const std::size_t at : Moments(calls)) {
    // Between naming the unnamed output and renaming it over the earlier
    // one a kill that cannot be handled leaves that name: the moment the
    // rename makes as short as it can be.
    if (sig == SIGKILL && calls[at] == Call::Rename && calls[at - 1] == Call::Link) continue;
    SCOPED_TRACE("before call " + std::to_string(at) + " (" + io::CallName(calls[at]) + ")");
    test::WriteFile(out, "earlier output\r\n");
    const int status = HeldAtCall(src, always, at, 0, [sig](pid_t pid) { kill(pid, sig); });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    const std::string now = test::ReadFile(out);
    EXPECT_TRUE(now == (at > placed ? expected : "earlier output\r\n"))
        << now.size() << " bytes, placed at call " << placed;
    EXPECT_EQ(test::ListDir(dir.path().string()), "big.txt big_KW.ngc");
  }
}

TEST(SaveFaults, KilledAtEachMomentOfALargeSave) { KillAtEachMoment(SIGKILL, {}); }

// The source cut short by another program while the run reads its mapping
// (once the run has mapped it and written some of the output): the run
// dies of it (a mapping past the end of a file is a bus error), or fails
// where it had read it all, and leaves the earlier output and no temporary
// file.
TEST(SaveFaults, SourceCutShortWhileMappedLeavesNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer handles a bus error itself";
#endif
  TempDir dir;
  const std::string src = dir / "big.txt", out = dir / "big_KW.ngc";
  const std::string program = LargeProgram();
  test::WriteFile(src, program);
  test::WriteFile(out, "earlier output\r\n");  // as in every run below
  // The file made at once, named, and written a chunk at a time.
  const std::vector<Call> always = {Call::CreateUnnamed};
  std::size_t placed = 0;
  const std::vector<Call> calls = CallsOfARun(src, always, 1, placed);
  std::vector<std::size_t> writes;
  for (std::size_t i = 0; i < calls.size(); ++i)
    if (calls[i] == Call::Write) writes.push_back(i);
  ASSERT_GT(writes.size(), 10u);
  // At the first write and in the middle of them the run has the most of
  // the source still to read; at the last, perhaps nothing.
  for (const std::size_t at : {writes.front(), writes[writes.size() / 2], writes.back()}) {
    SCOPED_TRACE("cut before call " + std::to_string(at));
    test::WriteFile(src, program);
    test::WriteFile(out, "earlier output\r\n");
    const int status = HeldAtCall(src, always, at, 1, [&src](pid_t) {
      ASSERT_EQ(truncate(src.c_str(), 4096), 0);
    });
    if (at != writes.back()) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS
                                      : WIFEXITED(status) && WEXITSTATUS(status) == 1)
          << status;
    }
    EXPECT_EQ(test::ReadFile(out), "earlier output\r\n");
    EXPECT_EQ(test::ListDir(dir.path().string()), "big.txt big_KW.ngc");
  }
}

TEST(SaveFaults, InterruptedSavesLeaveNoTemporaryFile) {
  // A named temporary file, as where the file system has no unnamed ones:
  // Ctrl-C, a closed terminal and a kill remove it.  This process saves
  // first with the signals ignored, as a test runner started in the
  // background or by nohup has them; the runs it starts, as from a
  // terminal, take them by default.
  const int signals[] = {SIGINT, SIGHUP, SIGTERM};
  struct sigaction before[3];
  for (int i = 0; i < 3; ++i) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signals[i], &ignore, &before[i]);
  }
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    KillAtEachMoment(sig, {Call::CreateUnnamed});
  }
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &before[i], nullptr);
}

#endif

}  // namespace
}  // namespace kw
