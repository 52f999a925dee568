// What the benchmark needs from the process around it: a clock, the peak
// memory of the running process, and child processes whose peak memory is
// their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kw::bench {

double Seconds();  // monotonic

// Resets the peak resident size to the current one (Linux clear_refs).
void ResetPeak();
// A "Vm..." line of /proc/self/status, in KiB.
std::size_t StatusKib(const char* field);

struct ChildRun {
  std::string Out;        // what the child wrote to standard output
  std::size_t MaxRssKib;  // its peak resident size, from wait4
};
// Runs this executable again with `args` and waits for it; throws when it
// fails.
ChildRun RunSelf(const std::vector<std::string>& args);

}  // namespace kw::bench
