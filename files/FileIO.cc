// What the POSIX and the Win32 file layers share.
#include "files/FileIO.h"

namespace kw {

std::string LoadFile(const std::string& path) {
  const SourceFile source(path);
  std::string bytes(source.Bytes());
  source.CheckUnchanged();
  return bytes;
}

}  // namespace kw
