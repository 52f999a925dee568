// The seam under the file layer: every system call that reads or saves a
// file goes through it, so that a test can make any single one fail.  In a
// program nothing is set and each call goes straight to the system.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kw::io {

// The calls, by what they do (the POSIX and the Win32 names differ).
enum class Call {
  Open,        // open a source, or the folder to sync it
  Create,      // create the temporary output beside the target
  CreateUnnamed,  // create it unnamed in the target's folder (Linux)
  Map,         // map a source into memory (a failure reads it instead)
  Read,
  Write,
  Truncate,    // cut the temporary output back (auto mode starting again)
  Sync,        // flush the output to disk
  Chmod,       // give the output the permissions of the one it replaces
  Link,        // give the unnamed output a name
  Rename,      // put the output in place
  DirSync,     // flush the folder, so that the new name survives a power cut
  Close,
  Unlink,      // remove a temporary output
};
inline constexpr int kCallCount = static_cast<int>(Call::Unlink) + 1;
const char* CallName(Call call);

enum class Fault {
  None,
  NoSpace,      // ENOSPC, ERROR_DISK_FULL
  IoError,      // EIO, ERROR_CRC
  Denied,       // EACCES, ERROR_ACCESS_DENIED
  Interrupted,  // EINTR (POSIX only): the call is tried again
  Short,        // a read or write that moves half the bytes asked for
};
// The system's words for a fault, as a failed run reports them.
std::string FaultReason(Fault fault);

// Asked before every call; what it returns happens instead of the call
// (None: the call is made).  An empty function clears the hook.
void SetFaultHook(std::function<Fault(Call)> hook);

// Where the output buffer of a saved run flushes (default
// OutputBuffer::kDefaultWindow), so that a test sees many writes from a
// small program.  0 restores the default.
void SetWindowForTests(std::size_t bytes);
std::size_t Window();

}  // namespace kw::io
