// The errors that stop a conversion run outside the arithmetic, with the
// texts the user reads.
#pragma once

#include <stdexcept>
#include <string>

namespace kw {

class EFOpenError : public std::runtime_error {
 public:
  EFOpenError(const std::string& path, const std::string& reason)
      : std::runtime_error("Cannot open file \"" + path + "\". " + reason) {}
};

class EFCreateError : public std::runtime_error {
 public:
  EFCreateError(const std::string& path, const std::string& reason)
      : std::runtime_error("Cannot create file \"" + path + "\". " + reason) {}
};

// With the system's reason where it gave one.
class EReadError : public std::runtime_error {
 public:
  EReadError() : std::runtime_error("Stream read error") {}
  explicit EReadError(const std::string& reason)
      : std::runtime_error("Stream read error. " + reason) {}
};

class EWriteError : public std::runtime_error {
 public:
  EWriteError() : std::runtime_error("Stream write error") {}
  explicit EWriteError(const std::string& reason)
      : std::runtime_error("Stream write error. " + reason) {}
};

class EOutOfMemory : public std::runtime_error {
 public:
  EOutOfMemory() : std::runtime_error("Out of memory") {}
};

// Program text after a NUL byte: a transfer or a disk has damaged the file.
class ENulByte : public std::runtime_error {
 public:
  explicit ENulByte(std::size_t lineNumber)
      : std::runtime_error("Line " + std::to_string(lineNumber) +
                           " holds a NUL byte: the file may be damaged") {}
};

}  // namespace kw
