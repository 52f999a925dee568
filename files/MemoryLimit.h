// How much memory a run may still take for its output.
//
// Linux hands out memory it does not have and later kills the process that
// touches it, so an absurd plunge (a deep cut with a tiny step, billions of
// passes) would end in a crash rather than an error.  The run checks its
// growth against what the system says is available and stops with "Out of
// memory" instead.
#pragma once

#include <cstddef>

namespace kw {

// Bytes of memory available to this process now (physical memory not in
// use plus reclaimable caches and free swap); SIZE_MAX where the system
// enforces its own limit or cannot tell.
std::size_t AvailableMemory();

}  // namespace kw
