// Large buffers in 2 MiB pages where the system offers them (transparent
// huge pages on Linux, when asked for with madvise).  Filling a 100 MB
// buffer then takes some fifty page faults instead of 25000, and walks far
// fewer page-table entries when it is written out; under virtualisation
// each fault and each walk is costly.  Elsewhere, and where the system
// declines, nothing changes.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kw {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks for huge pages on the whole 2 MiB pages inside [p, p + n); best
// effort, before the memory is first touched.
inline void AdviseHugePages(void* p, std::size_t n) {
#ifdef __linux__
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (at + kHugePageSize - 1) & ~(kHugePageSize - 1);
  const std::uintptr_t end = (at + n) & ~(kHugePageSize - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace kw
