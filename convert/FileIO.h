// Reading a source file whole and saving an output file safely.
#pragma once

#include <string>

#include "convert/OutputBuffer.h"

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

}  // namespace kw
