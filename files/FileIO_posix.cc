#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "files/FaultSeamImpl.h"
#include "files/FileIO.h"
#include "files/HugePages.h"
#include "files/RunErrors.h"

namespace kw {
namespace {

using io::Call;
using io::Fault;

std::string Reason(int err) { return std::strerror(err); }

// ---- the system calls, each through the seam ----

int ErrnoOf(Fault f) {
  switch (f) {
    case Fault::NoSpace: return ENOSPC;
    case Fault::IoError: return EIO;
    case Fault::Denied: return EACCES;
    case Fault::Interrupted: return EINTR;
    default: return 0;
  }
}

// Asks the seam; true (errno set) when the call is to fail.
bool Fails(Call call, Fault* shortened = nullptr) {
  const Fault f = io::Injected(call);
  if (f == Fault::Short) {
    if (shortened) *shortened = f;
    return false;
  }
  if (f == Fault::None) return false;
  errno = ErrnoOf(f);
  return true;
}

// Runs `f` again while it fails with EINTR.
template <typename F>
auto Retried(F f) {
  for (;;) {
    const auto r = f();
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

int SysOpen(Call call, const char* path, int flags, mode_t mode = 0) {
  return Retried([&] { return Fails(call) ? -1 : ::open(path, flags, mode); });
}

ssize_t SysRead(int fd, char* p, std::size_t n) {
  return Retried([&]() -> ssize_t {
    Fault f = Fault::None;
    if (Fails(Call::Read, &f)) return -1;
    return ::read(fd, p, f == Fault::Short ? std::max<std::size_t>(1, n / 2) : n);
  });
}

ssize_t SysWrite(int fd, const char* p, std::size_t n) {
  return Retried([&]() -> ssize_t {
    Fault f = Fault::None;
    if (Fails(Call::Write, &f)) return -1;
    return ::write(fd, p, f == Fault::Short ? std::max<std::size_t>(1, n / 2) : n);
  });
}

int SysSimple(Call call, const std::function<int()>& f) {
  return Retried([&] { return Fails(call) ? -1 : f(); });
}

// Closes `fd` whatever happens; false with errno on a failure.  EINTR is
// no failure: Linux has released the descriptor by then, and the data was
// flushed before.
bool SysClose(int fd) {
  const bool injected = Fails(Call::Close);
  const int err = errno;
  const int r = ::close(fd);
  if (injected) {
    errno = err;
    return err == EINTR;
  }
  return r == 0 || errno == EINTR;
}

void WriteAllTo(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = SysWrite(fd, p, n);
    if (w < 0) throw EWriteError(Reason(errno));
    if (w == 0) throw EWriteError(Reason(EIO));
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// ---- the temporary names a signal must not leave behind ----

constexpr int kSlots = 16;
std::atomic<char*> leftovers[kSlots];
// A signal may be handled on one thread while another creates a temporary
// file: the handler marks the process as dying, so that no creation
// starts after it, and waits for one under way, so that its unlink comes
// after the file exists.
std::atomic<int> creating{0};
std::atomic<bool> dying{false};

extern "C" void RemoveLeftoversAndDie(int sig) {
  dying.store(true);
  while (creating.load() != 0) {
  }
  for (auto& slot : leftovers)
    if (char* p = slot.load()) ::unlink(p);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Each time a name is registered, not once per process: a signal the
// program ignored at the first (a background job ignores SIGINT, nohup
// SIGHUP) and has since set back to its default must remove the names
// too.  One it ignores, or handles itself, stays as it is.
void InstallHandlers() {
  // SIGBUS: the mapped source cut short by another program, or its disk
  // failing, under the reading.  The run dies of it, but leaves nothing.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGBUS}) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act = {};
    act.sa_handler = RemoveLeftoversAndDie;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
  }
}

// A name removed on SIGINT, SIGTERM, SIGHUP and SIGBUS while it is registered.
class Leftover {
 public:
  Leftover() = default;
  ~Leftover() { Clear(); }
  Leftover(const Leftover&) = delete;
  Leftover& operator=(const Leftover&) = delete;
  void Set(const std::string& path) {
    Clear();
    InstallHandlers();
    char* copy = ::strdup(path.c_str());
    for (int i = 0; i < kSlots && copy; ++i) {
      char* empty = nullptr;
      if (leftovers[i].compare_exchange_strong(empty, copy)) {
        slot_ = i;
        return;
      }
    }
    std::free(copy);  // too many at once: removed on failure, not on a signal
  }
  void Clear() {
    if (slot_ < 0) return;
    std::free(leftovers[slot_].exchange(nullptr));
    slot_ = -1;
  }

 private:
  int slot_ = -1;
};

// Creates the named temporary file `name` (registered as a leftover) with
// the three signals blocked on this thread, so that their handler never
// runs here while it waits for this very creation.  After a signal, fails
// as interrupted: the process is ending.
int CreateNamed(const std::string& name) {
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  creating.fetch_add(1);
  int fd = -1, err = EINTR;
  if (!dying.load()) {
    fd = SysOpen(Call::Create, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    err = errno;
  }
  creating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return fd;
}

std::string TempName(const std::string& path) {
  static std::random_device random;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
  return path + suffix;
}

std::string FolderOf(const std::string& path) {
  const std::size_t sep = path.find_last_of('/');
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : path.substr(0, sep);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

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
    const ssize_t n = SysRead(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) throw EReadError(Reason(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return bytes;
}

// Flushes an output file to disk on a thread of its own while the run
// goes on writing it.  On a virtual disk the flush is where the host writes
// the data out, at the speed of its own disk: left to the end, the whole
// output waits for it after the conversion; made on the writing thread, it
// holds up the writing.  A failed flush fails the run: the system reports
// a lost write once, and a later flush may then succeed without it.
class Flusher {
 public:
  Flusher() = default;
  ~Flusher() { Stop(); }
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  // Asks for a flush of all that `fd` holds, after the one under way, if
  // any.  Throws what stopped an earlier one.  The seam is asked here, on
  // the caller's thread, so that the calls it sees come in the same order
  // in every run; what it injects, the flushing thread then reports.
  void Request(int fd) {
    const int injected = Retried([] { return Fails(Call::Sync) ? -1 : 0; }) != 0 ? errno : 0;
    std::unique_lock lock(m_);
    ThrowError();
    fd_ = fd;
    wanted_ = true;
    if (!injected_) injected_ = injected;
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    lock.unlock();
    changed_.notify_all();
  }

  // As Stop, then throws what stopped one of the flushes.
  void Finish() {
    Stop();
    ThrowError();  // the thread has ended
  }

  // Waits for the flushes asked for and ends the thread; the file may be
  // closed after it.
  void Stop() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Loop() {
    std::unique_lock lock(m_);
    for (;;) {
      changed_.wait(lock, [this] { return wanted_ || stop_; });
      if (!wanted_) return;
      wanted_ = false;
      const int fd = fd_, injected = injected_;
      injected_ = 0;
      lock.unlock();
      int err = injected;
      if (!err && Retried([fd] { return ::fdatasync(fd); }) != 0) err = errno;
      lock.lock();
      if (!error_) error_ = err;
    }
  }
  void ThrowError() const {
    if (error_) throw EWriteError(Reason(error_));
  }

  std::mutex m_;
  std::condition_variable changed_;
  std::thread thread_;
  int fd_ = -1;
  bool wanted_ = false, stop_ = false;
  int injected_ = 0;  // the fault the seam gave the flush asked for
  int error_ = 0;     // what stopped a flush, for the next caller
};

}  // namespace

std::string io::FaultReason(Fault fault) { return Reason(ErrnoOf(fault)); }

// ---- the source ----

struct SourceFile::State {
  int fd = -1;
  struct stat before {};
  const char* map = nullptr;
  std::size_t size = 0;
  std::string copy;  // where it could not be mapped
  bool regular = false;
};

SourceFile::SourceFile(const std::string& path) : s_(std::make_unique<State>()) {
  s_->fd = SysOpen(Call::Open, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (s_->fd < 0) throw EFOpenError(path, Reason(errno));
  if (::fstat(s_->fd, &s_->before) != 0) throw EFOpenError(path, Reason(errno));
  if (S_ISDIR(s_->before.st_mode)) throw EFOpenError(path, Reason(EISDIR));
  s_->regular = S_ISREG(s_->before.st_mode);
  const auto size = static_cast<std::size_t>(s_->before.st_size);
  if (s_->regular && size > 0 && !Fails(Call::Map)) {
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, s_->fd, 0);
    if (p != MAP_FAILED) {
      ::madvise(p, size, MADV_SEQUENTIAL);
      s_->map = static_cast<const char*>(p);
      s_->size = size;
      return;
    }
  }
  s_->copy = ReadStream(s_->fd, s_->regular ? size + 1 : 65536, s_->regular);
}

SourceFile::~SourceFile() {
  if (s_->map) ::munmap(const_cast<char*>(s_->map), s_->size);
  if (s_->fd >= 0) ::close(s_->fd);
}

std::string_view SourceFile::Bytes() const {
  return s_->map ? std::string_view(s_->map, s_->size) : std::string_view(s_->copy);
}

void SourceFile::CheckUnchanged() const {
  if (!s_->regular) return;
  struct stat after;
  if (::fstat(s_->fd, &after) != 0 || !SameFile(s_->before, after) ||
      static_cast<std::size_t>(after.st_size) != Bytes().size())
    throw EReadError();
}

// ---- the output ----

struct OutputFile::State {
  std::string path;
  int fd = -1;
  bool unnamed = false;
  bool committed = false;
  std::uint64_t written = 0;  // bytes handed to the file, for its writeback
  // Bytes written since a flush to disk was last asked for, and how many
  // may be before the next (see Write).
  std::uint64_t unsynced = 0;
  std::uint64_t syncEvery = std::max<std::uint64_t>(io::Window(), OutputBuffer::kChunkSize);
  Flusher flusher;  // stopped before `fd` is closed
  std::string tempPath;  // the named temporary file, while it exists
  Leftover leftover;

  void Open() {
    if (fd >= 0) return;
    const std::string folder = FolderOf(path);
#ifdef O_TMPFILE
    // Linking an unnamed file in place goes through /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd = SysOpen(Call::CreateUnnamed, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (fd >= 0) {
        unnamed = true;
        return;
      }
    }
#endif
    for (int attempt = 0;; ++attempt) {
      const std::string name = TempName(path);
      leftover.Set(name);  // before it exists, so that no signal comes between
      fd = CreateNamed(name);
      if (fd >= 0) {
        tempPath = name;
        return;
      }
      const int err = errno;
      leftover.Clear();
      if (err != EEXIST || attempt == 100) throw EFCreateError(path, Reason(err));
    }
  }

  void RemoveTemp() {
    if (tempPath.empty()) return;
    SysSimple(Call::Unlink, [&] { return ::unlink(tempPath.c_str()); });
    tempPath.clear();
    leftover.Clear();
  }

  // Gives the unnamed file the name `name`.
  int Link(const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return SysSimple(Call::Link, [&] {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    });
  }
};

OutputFile::OutputFile(std::string path) : s_(std::make_unique<State>()) {
  s_->path = std::move(path);
}

OutputFile::~OutputFile() {
  s_->flusher.Stop();
  if (s_->fd >= 0) SysClose(s_->fd);
  if (!s_->committed) s_->RemoveTemp();
}

void OutputFile::Write(const char* data, std::size_t size) {
  s_->Open();
  WriteAllTo(s_->fd, data, size);
#if defined(SYNC_FILE_RANGE_WRITE) && !defined(__EMSCRIPTEN__)
  // Start writing what is written back to the disk now, while the run goes
  // on, so that the sync at the end has only the last pieces left to wait
  // for.  Only a hint: the sync at the end is what is checked.
  ::sync_file_range(s_->fd, static_cast<off_t>(s_->written), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
  // And flush it to disk a window at a time, beside the run.
  s_->unsynced += size;
  if (s_->unsynced >= s_->syncEvery) {
    s_->flusher.Request(s_->fd);
    s_->unsynced = 0;
  }
#endif
  s_->written += size;
}

void OutputFile::Truncate(std::uint64_t size) {
  s_->Open();
  const auto at = static_cast<off_t>(size);
  if (SysSimple(Call::Truncate, [&] { return ::ftruncate(s_->fd, at); }) != 0 ||
      ::lseek(s_->fd, at, SEEK_SET) != at)
    throw EWriteError(Reason(errno));
  s_->written = size;
}

void OutputFile::TooLarge() { throw EWriteError(Reason(ENOSPC)); }

std::size_t OutputFile::Room() const {
  struct statvfs fs;
  if (::statvfs(FolderOf(s_->path).c_str(), &fs) != 0) return SIZE_MAX - 1;
  const unsigned long long room =
      static_cast<unsigned long long>(fs.f_bavail) * static_cast<unsigned long long>(fs.f_frsize);
  return room >= SIZE_MAX ? SIZE_MAX - 1 : static_cast<std::size_t>(room);
}

void OutputFile::Commit() {
  State& s = *s_;
  s.Open();
  s.flusher.Finish();
  if (SysSimple(Call::Sync, [&] { return ::fsync(s.fd); }) != 0) throw EWriteError(Reason(errno));
  // A replaced output keeps who may read and write it.
  struct stat old;
  if (::stat(s.path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      SysSimple(Call::Chmod, [&] { return ::fchmod(s.fd, old.st_mode & 07777); }) != 0)
    throw EFCreateError(s.path, Reason(errno));

  if (s.unnamed) {
    // Straight to its name where there is no file yet; else under a
    // temporary name first, renamed over the old one in one step.
    bool placed = false;
    if (::access(s.path.c_str(), F_OK) != 0 && errno == ENOENT) {
      if (s.Link(s.path) == 0)
        placed = true;
      else if (errno != EEXIST)
        throw EFCreateError(s.path, Reason(errno));
    }
    if (!placed) {
      for (int attempt = 0;; ++attempt) {
        const std::string name = TempName(s.path);
        s.leftover.Set(name);
        if (s.Link(name) == 0) {
          s.tempPath = name;
          break;
        }
        const int err = errno;
        s.leftover.Clear();
        if (err != EEXIST || attempt == 100) throw EFCreateError(s.path, Reason(err));
      }
    }
  } else {
    const int fd = s.fd;
    s.fd = -1;
    if (!SysClose(fd)) throw EWriteError(Reason(errno));
  }
  // Renamed at once after the link: the temporary name lives for as short
  // a time as can be.
  if (!s.tempPath.empty()) {
    if (SysSimple(Call::Rename, [&] { return ::rename(s.tempPath.c_str(), s.path.c_str()); }) != 0)
      throw EFCreateError(s.path, Reason(errno));
    s.tempPath.clear();
    s.leftover.Clear();
  }
  s.committed = true;
  if (s.fd >= 0) {  // the unnamed file, flushed before: its close is the end of it
    const int fd = s.fd;
    s.fd = -1;
    if (!SysClose(fd)) throw EWriteError(Reason(errno));
  }

  // The new name is in the folder; that it survives a power cut takes the
  // folder's own flush.  Some file systems cannot flush a folder.
  const int dir =
      SysOpen(Call::Open, FolderOf(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw EWriteError(Reason(errno));
  const int synced = SysSimple(Call::DirSync, [&] { return ::fsync(dir); });
  const int err = errno;
  ::close(dir);
  if (synced != 0 && err != EINVAL) throw EWriteError(Reason(err));
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void SaveFile(const std::string& path, const OutputBuffer& out) {
  OutputFile file(path);
  out.ForEachPiece([&](const char* p, std::size_t n) { file.Write(p, n); });
  file.Commit();
}

// ---- open streams ----

FileHandle StandardInput() { return STDIN_FILENO; }
FileHandle StandardOutput() { return STDOUT_FILENO; }

std::string ReadAll(FileHandle file) { return ReadStream(file, 65536, false); }

void WriteAll(FileHandle file, const OutputBuffer& out) {
  out.ForEachPiece([&](const char* p, std::size_t n) { WriteAllTo(file, p, n); });
}

}  // namespace kw
