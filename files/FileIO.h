// Reading a source file whole and saving an output file safely; reading
// and writing an open stream (standard input and output).
#pragma once

#include <string>

#include "files/OutputBuffer.h"

namespace kw {

// The file's bytes.  Throws EFOpenError (with the system's reason) when it
// cannot be opened or is a directory, and EReadError when reading fails or
// the file changes while it is read.
std::string LoadFile(const std::string& path);

// Writes `out` to a new temporary file beside `path`, flushes it to disk,
// then renames it over `path`.  On any failure the temporary file is
// removed and an existing file at `path` is left as it was.  Throws
// EFCreateError when the file cannot be created or put in place, and
// EWriteError when writing or flushing fails.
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

// Writes all of `out` to `file`.  Throws EWriteError.
void WriteAll(FileHandle file, const OutputBuffer& out);

}  // namespace kw
