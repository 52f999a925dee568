#include "bench/Process.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kw::bench {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ResetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  if (!f) throw std::runtime_error("cannot reset the peak resident size");
}

std::size_t StatusKib(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(f, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::stoull(line.substr(n + 1));
  throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

ChildRun RunSelf(const std::vector<std::string>& args) {
  std::vector<std::string> argv_storage{"/proc/self/exe"};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFd[2];
  if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  pid_t pid;
  const int err = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  if (err != 0) {
    ::close(pipeFd[0]);
    throw std::runtime_error("cannot start the benchmark child");
  }

  ChildRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.Out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFd[0]);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("benchmark child failed: " + run.Out);
  run.MaxRssKib = static_cast<std::size_t>(usage.ru_maxrss);
  return run;
}

}  // namespace kw::bench
