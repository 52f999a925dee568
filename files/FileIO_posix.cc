#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "files/FileIO.h"
#include "files/HugePages.h"
#include "files/RunErrors.h"

namespace kw {
namespace {

std::string Reason(int err) { return std::strerror(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { int f = fd_; fd_ = -1; return f; }
 private:
  int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Removes the temporary file unless it has been put in place.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() { if (!kept_) ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  void Keep() { kept_ = true; }
 private:
  std::string path_;
  bool kept_ = false;
};

// Reads `fd` to its end into a buffer first sized for `expected` bytes.
// With `fixedSize` (a regular file of expected - 1 bytes: the one more
// shows its end) a file that holds more is growing under us: stop with
// EReadError rather than follow a writer that may not stop.
std::string ReadStream(int fd, std::size_t expected, bool fixedSize) {
  std::string bytes;
  std::size_t size = 0;
  bytes.reserve(expected);
  AdviseHugePages(bytes.data(), expected);
  bytes.resize(expected);
  for (;;) {
    if (size == bytes.size()) {
      if (fixedSize) throw EReadError();
      bytes.resize(bytes.size() * 2);
    }
    const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError();
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

FileHandle StandardInput() { return STDIN_FILENO; }
FileHandle StandardOutput() { return STDOUT_FILENO; }

std::string ReadAll(FileHandle file) { return ReadStream(file, 65536, false); }

void WriteAll(FileHandle file, const OutputBuffer& out) {
  out.ForEachPiece([&](const char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(file, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) throw EWriteError();
      p += w;
      n -= static_cast<std::size_t>(w);
    }
  });
}

std::string LoadFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw EFOpenError(path, Reason(errno));
  struct stat before;
  if (::fstat(fd.get(), &before) != 0) throw EFOpenError(path, Reason(errno));
  if (S_ISDIR(before.st_mode)) throw EFOpenError(path, Reason(EISDIR));

  const bool regular = S_ISREG(before.st_mode);
  std::string bytes =
      ReadStream(fd.get(), regular ? static_cast<std::size_t>(before.st_size) + 1 : 65536, regular);
  if (regular) {
    struct stat after;
    if (::fstat(fd.get(), &after) != 0 || !SameFile(before, after) ||
        static_cast<std::size_t>(after.st_size) != bytes.size())
      throw EReadError();
  }
  return bytes;
}

void SaveFile(const std::string& path, const OutputBuffer& out) {
  std::random_device random;
  int fd = -1;
  std::string tempPath;
  for (int attempt = 0; fd < 0; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    tempPath = path + suffix;
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) throw EFCreateError(path, Reason(errno));
  }
  TempFile temp(tempPath);
  Fd file(fd);

  WriteAll(file.get(), out);
  if (::fsync(file.get()) != 0) throw EWriteError();
  if (::close(file.release()) != 0) throw EWriteError();
  if (::rename(temp.path().c_str(), path.c_str()) != 0) throw EFCreateError(path, Reason(errno));
  temp.Keep();
}

}  // namespace kw
