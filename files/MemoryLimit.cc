#include "files/MemoryLimit.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <fstream>
#include <string>

namespace kw {

std::size_t AvailableMemory() {
#ifdef __linux__
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  unsigned long long kib = 0, available = 0, swapFree = 0;
  bool found = false;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") { available = kib; found = true; }
    if (key == "SwapFree:") swapFree = kib;
  }
  if (!found) return SIZE_MAX;
  return static_cast<std::size_t>((available + swapFree) * 1024);
#elif defined(_WIN32)
  // What this process may still commit.  Windows itself refuses more, but
  // the same program under Wine runs on Linux's promises, so ask.
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return SIZE_MAX;
  return static_cast<std::size_t>(status.ullAvailPageFile);
#else
  return SIZE_MAX;  // allocation itself fails when the commit limit is reached
#endif
}

}  // namespace kw
