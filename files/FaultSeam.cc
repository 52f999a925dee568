/*
 * Holds the process-wide fault hook and flush window; Hook() returns a reference, so what
 * SetFaultHook stores is what Injected() asks next.
 */
#include "files/FaultSeam.h"

#include "files/FaultSeamImpl.h"
#include "files/OutputBuffer.h"

namespace kw::io {
namespace {
std::size_t window = 0;
}

std::function<Fault(Call)>& Hook() {
  // Built on first use, so a caller during static initialisation finds it ready.
  static std::function<Fault(Call)> hook;
  return hook;
}

const char* CallName(Call call) {
  // Same order as Call, whose value is the index: Call::Map is 3, "map".
  static const char* const names[kCallCount] = {
      "open", "create", "create unnamed", "map", "read", "write", "truncate",
      "sync", "chmod", "link", "rename", "folder sync", "close", "unlink"};
  return names[static_cast<int>(call)];
}

void SetFaultHook(std::function<Fault(Call)> hook) { Hook() = std::move(hook); }

void SetWindowForTests(std::size_t bytes) { window = bytes; }
std::size_t Window() { return window ? window : OutputBuffer::kDefaultWindow; }

}  // namespace kw::io
