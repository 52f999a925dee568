// Small helpers for tests that touch real files.
#pragma once

#include <filesystem>
#include <string>

namespace kw::test {

// A fresh empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // throws when missing
bool Exists(const std::string& path);
// The names in a directory, sorted.
std::string ListDir(const std::string& dir);
// The system's words for why a file could not be used, as the file routines
// report it: strerror(posixError), or the message of windowsError on Windows.
std::string SystemReason(int posixError, unsigned long windowsError);

}  // namespace kw::test
