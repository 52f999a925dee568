// Reading a source file and saving an output file safely; reading and
// writing an open stream (standard input and output).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/OutputBuffer.h"

namespace kw {

// A source file's bytes, mapped into memory where the system can (read
// where it cannot: a pipe, a device, a failed mapping).  Throws
// EFOpenError (with the system's reason) when it cannot be opened or is a
// directory, and EReadError when reading fails.
class SourceFile {
 public:
  explicit SourceFile(const std::string& path);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  std::string_view Bytes() const;
  // Throws EReadError when the file has changed since it was opened: what
  // was converted may be neither version.
  void CheckUnchanged() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The output being made for `path`.  Nothing exists until the first byte
// is written; then an unnamed file in the target's folder where the system
// offers one (Linux), else a temporary file beside the target named
// `<target>.<8 hex digits>.tmp`, removed when the run fails and on
// Ctrl-C, a terminal closed or a kill (the console's close events on
// Windows).  Until Commit the target is not touched.
class OutputFile final : public OutputSink {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile() override;  // removes what it made, unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throws EFCreateError when the file cannot be created, EWriteError when
  // writing fails (or, on Linux, flushing to disk what is written, which
  // it does a window at a time).
  void Write(const char* data, std::size_t size) override;
  void Truncate(std::uint64_t size) override;
  // Throws EWriteError with the system's words for a full disk.
  [[noreturn]] void TooLarge() override;

  // Bytes the target's file system can still take (an estimate).
  std::size_t Room() const;
  // Flushes the file to disk, gives it the permissions of the file it
  // replaces, puts it in place at the path atomically and flushes the
  // folder.  Throws EWriteError or EFCreateError; until the file is in
  // place a failure leaves an existing target as it was.
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Whether two paths name one existing file under any names: another
// spelling ("./job.nc"), a symbolic or a hard link.  Told by the file
// itself (device and inode; volume and file index on Windows); false
// where either does not exist, for then writing one cannot touch the other.
bool IsSameFile(const std::string& a, const std::string& b);

// The file's bytes, copied (for small uses; a run maps its source).
std::string LoadFile(const std::string& path);

// Writes the whole of `out` (held in memory) to `path` through an
// OutputFile.
void SaveFile(const std::string& path, const OutputBuffer& out);

// An open file as the system names it: a descriptor, or a HANDLE on Windows.
#ifdef _WIN32
using FileHandle = void*;
#else
using FileHandle = int;
#endif

FileHandle StandardInput();
FileHandle StandardOutput();

// What `file` holds from here to its end.  Throws EReadError.
std::string ReadAll(FileHandle file);

// Writes all of `out` held in memory to `file`.  Throws EWriteError.
void WriteAll(FileHandle file, const OutputBuffer& out);

}  // namespace kw
