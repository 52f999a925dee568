#include "convert/MemoryLimit.h"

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
#else
  return SIZE_MAX;  // allocation itself fails when the commit limit is reached
#endif
}

}  // namespace kw
