/*
 * Runs one program through rs274 as a child process and turns what it leaves behind into a
 * Reading. The constructor prepares the working folder and checks the module to preload; Read then
 * writes the program, tool table and parameter file there, builds the child's environment and
 * arguments, starts it and polls until it ends or its time is up. Output and errors go to files in
 * the same folder, which are read only once the child is gone. A program that LinuxCNC rejects
 * comes back as a Reading with its error, while a run that itself went wrong throws. The file
 * names are fixed, so each run overwrites the one before.
 */
#include "tests/linuxcnc/Rs274.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/linuxcnc/Easing.h"

// POSIX leaves this declaration to the program. It has to stand outside the namespace: inside, it
// would name another variable, kw::linuxcnc::environ, which nothing defines.
extern char** environ;

namespace kw::linuxcnc {
namespace {

// Compared as a prefix only, so the rest of LinuxCNC's sentence and any line ErrorOf joins on
// after it do not matter.
constexpr std::string_view kNoEnd = "File ended with no percent sign";
// The longest a run may take; the slowest here takes under a second.
constexpr std::chrono::seconds kLongest{120};

// G54 in force (5220 = 1), and the Z offset of every work coordinate
// system (G54 to G59.3) -5: the machine's units are inches.
constexpr std::string_view kParameters =
    "5220\t1\n5223\t-5\n5243\t-5\n5263\t-5\n5283\t-5\n5303\t-5\n5323\t-5\n5343\t-5\n"
    "5363\t-5\n5383\t-5\n";

// Replaces the whole file, so nothing of a longer program from an earlier run is left at its end.
void Write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushed here because the destructor would swallow a failed write. A file that could not be
  // opened is caught here too, as the stream's failure state stays set through write and flush.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// A file that is missing or empty gives an empty string, not an exception.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What rs274 writes on its error stream: "executing", then the error and
// the line it stopped at.
std::string ErrorOf(std::string_view err) {
  // The lines that matter are joined with ": ". For example "executing\nBad character\nG0 Z1\n"
  // gives "Bad character: G0 Z1"; with nothing but "executing" the result is empty.
  std::string out;
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    // Without a newline, end is npos: substr then takes all that is left, and the next removal
    // empties err, which ends the loop.
    std::string_view line = err.substr(0, end);
    err.remove_prefix(end == std::string_view::npos ? err.size() : end + 1);
    // The carriage return goes before the tests below, so that a line holding nothing else counts
    // as empty and "executing\r" is still recognised.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line == "executing") continue;
    if (!out.empty()) out += ": ";
    out += line;
  }
  return out;
}

}  // namespace

// Checks at construction what would otherwise show only in a run. The paths should be absolute,
// because rs274 is started inside the working folder and would look up a relative one from there.
Rs274::Rs274(std::string command, std::filesystem::path work, std::filesystem::path digits)
    : command_(std::move(command)), work_(std::move(work)), digits_(std::move(digits)) {
  std::filesystem::create_directories(work_);
  // The dynamic loader only warns about a preload it cannot find and starts the program without
  // it, so a missing module has to be stopped here.
  if (!std::filesystem::is_regular_file(digits_))
    throw std::runtime_error("no module " + digits_.string());
  // LD_PRELOAD parts its list at blanks and colons.
  if (digits_.string().find_first_of(" :") != std::string::npos)
    throw std::runtime_error("a blank or a colon in the path of " + digits_.string());
}

// Returns for both outcomes that concern the program, read or rejected, and throws when the run
// tells nothing about it: a file that cannot be written, a start that fails, a timeout, a crash,
// or numbers printed in short form.
Reading Rs274::Read(std::string_view program) {
  // Counted before anything can throw, so Runs() includes attempts that failed.
  ++runs_;
  const std::filesystem::path ngc = work_ / "program.ngc", table = work_ / "tool.tbl",
                              var = work_ / "machine.var", canon = work_ / "canon.txt",
                              errors = work_ / "errors.txt";
  Write(ngc, program);
  Write(table, ToolTableFor(program));
  Write(var, kParameters);

  std::vector<std::string> env;
  // The caller's own HOME and LD_PRELOAD are left out, not just followed by new ones: with two
  // entries of one name, getenv commonly finds the first, which would hide those appended below.
  // The "=" in the test keeps variables whose names merely begin the same way.
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    if (!v.starts_with("HOME=") && !v.starts_with("LD_PRELOAD=")) env.emplace_back(v);
  }
  env.push_back("HOME=" + work_.string());
  env.push_back("LD_PRELOAD=" + digits_.string());
  std::vector<char*> envp;
  // The pointers are taken only after the last push_back, since a growing vector moves its strings
  // and short ones hold their characters inside the string object. For the same reason env must
  // stay untouched until the child has been started.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The first entry is the name the child sees as its own, as exec expects. The strings must
  // outlive the spawn, because argv below only points into them.
  std::vector<std::string> args = {command_, "-t", table.string(), "-v", var.string(), "-g",
                                   ngc.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // With an empty standard input rs274 meets end of file at once if it reads from it, and cannot
  // wait on the terminal.
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // Files, not pipes: the parent reads nothing while it polls, and a child that filled a pipe
  // would block until the time limit. The actions run in the child in the order they were added,
  // so both files are opened before its folder changes.
  posix_spawn_file_actions_addopen(&files, 1, canon.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Its working folder too: what it writes beside its files stays there.
  posix_spawn_file_actions_addchdir_np(&files, work_.c_str());
  pid_t pid = 0;
  // The p form searches PATH when the command holds no slash, so a bare "rs274" works as well as a
  // full path.
  const int spawned =
      posix_spawnp(&pid, command_.c_str(), &files, nullptr, argv.data(), envp.data());
  // Released before the result is looked at, so that the throw below does not leak it. The result
  // is an error number returned directly; errno is not used.
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) throw std::runtime_error("cannot start " + command_);

  int status = 0;
  // The steady clock, so that a change of the system's time neither cuts a run short nor lengthens
  // it.
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    // WNOHANG returns 0 at once while the child still runs, which lets the loop check the time
    // limit between polls. A wait broken off by a signal is simply tried again on the next round.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("cannot wait for " + command_);
    if (std::chrono::steady_clock::now() - start > kLongest) {
      kill(pid, SIGKILL);
      // This wait blocks until the killed child is gone: it leaves no zombie, and nothing is still
      // writing into the working folder when the exception reaches the caller.
      waitpid(pid, &status, 0);
      throw std::runtime_error(command_ + " took longer than " +
                               std::to_string(kLongest.count()) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Exit codes 0 and 1 are both answers about the program and are told apart below. A death by
  // signal or a higher code is a failed run, including 127, which a spawn may report when the
  // command could not be executed. The number in the message is the raw wait status, so on Linux
  // an exit code of 2 shows as 512.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
    throw std::runtime_error(command_ + " failed (status " + std::to_string(status) +
                             "): " + ErrorOf(Slurp(errors)));

  Reading r;
  // Kept for rejected programs too, where it holds the calls printed before the stop. The check
  // that follows needs it before the exit code is considered: without the module the offset would
  // read "0.0000, " and the search would fail, as it also does when no such call was printed.
  r.Canon = Slurp(canon);
  // Its first calls set the work offset, in full or in four decimals.
  if (r.Canon.find("SET_G5X_OFFSET(1, 0.000000000000, ") == std::string::npos)
    throw std::runtime_error(command_ + " printed its numbers without " + digits_.string() +
                             ": " + r.Canon.substr(0, 400));
  if (WEXITSTATUS(status) == 0) {
    r.Read = true;
    return r;
  }
  r.Error = ErrorOf(Slurp(errors));
  // Here Read is true although Error is filled as well, so a caller must go by Read, not by
  // whether Error is empty.
  if (r.Error.starts_with(kNoEnd)) r.Read = r.NoEnd = true;
  return r;
}

}  // namespace kw::linuxcnc
