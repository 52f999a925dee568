/*
 * Reads whole files and writes whole outputs through the Win32 API. A source is mapped into
 * memory, or read into a buffer where mapping fails. Output goes to a temporary name beside the
 * target and takes the target's place only in Commit; an OutputFile destroyed before that tries to
 * delete it. The wrappers ask the fault seam first, and an injected failure sets the last error as
 * a real one would, so both reach the same exceptions. The set of temporary names is shared with
 * the console handler under a lock.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>

#include "files/FaultSeamImpl.h"
#include "files/FileIO.h"
#include "files/RunErrors.h"
#include "platform/win32/WinText.h"

namespace kw {
namespace {

using io::Call;
using io::Fault;

DWORD ErrorOf(Fault f) {
  switch (f) {
    case Fault::NoSpace: return ERROR_DISK_FULL;
    case Fault::IoError: return ERROR_CRC;
    case Fault::Denied: return ERROR_ACCESS_DENIED;
    default: return 0;
  }
}

// Asks the seam; true (last error set) when the call is to fail.  Windows
// has no EINTR: an interrupted call is made as asked.
bool Fails(Call call, bool* shortened = nullptr) {
  const Fault f = io::Injected(call);
  if (f == Fault::Short && shortened) *shortened = true;
  if (f == Fault::None || f == Fault::Short || f == Fault::Interrupted) return false;
  SetLastError(ErrorOf(f));
  return true;
}

std::string LastReason() { return SystemMessage(GetLastError()); }

// Owns one handle and closes it once. Both empty values are needed: CreateFileW reports failure
// with INVALID_HANDLE_VALUE, CreateFileMappingW with null.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  void reset(HANDLE h) {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
    h_ = h;
  }
  HANDLE release() { HANDLE h = h_; h_ = INVALID_HANDLE_VALUE; return h; }
 private:
  HANDLE h_;
};

HANDLE SysCreate(Call call, const std::wstring& path, DWORD access, DWORD share, DWORD how,
                 DWORD flags) {
  if (Fails(call)) return INVALID_HANDLE_VALUE;
  return CreateFileW(path.c_str(), access, share, nullptr, how, flags, nullptr);
}

bool SysRead(HANDLE file, char* p, DWORD n, DWORD* got) {
  bool half = false;
  if (Fails(Call::Read, &half)) return false;
  // A shortened request of 1 byte would halve to 0, and ReadStream takes 0 bytes as the end of the
  // file; the floor of 1 prevents that.
  return ReadFile(file, p, half ? std::max<DWORD>(1, n / 2) : n, got, nullptr);
}

bool SysWrite(HANDLE file, const char* p, DWORD n, DWORD* written) {
  bool half = false;
  if (Fails(Call::Write, &half)) return false;
  return WriteFile(file, p, half ? std::max<DWORD>(1, n / 2) : n, written, nullptr);
}

// The handle is closed even when a failure is injected, so it does not leak, and the injected
// error is put back because CloseHandle may have changed it.
bool SysClose(HANDLE h) {
  const bool injected = Fails(Call::Close);
  const DWORD err = GetLastError();
  const bool closed = CloseHandle(h);
  if (injected) SetLastError(err);
  return closed && !injected;
}

void WriteAllTo(HANDLE file, const char* p, std::size_t n) {
  while (n > 0) {
    // WriteFile counts in a DWORD. Uncapped, 4 GiB would cast to 0; with the cap it goes out as
    // four writes of 1 GiB, or more if some come back short.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    DWORD written = 0;
    if (!SysWrite(file, p, chunk, &written)) throw EWriteError(LastReason());
    // A write that succeeds with 0 bytes would be repeated forever, and it leaves no last error to
    // report, so the code is given here.
    if (written == 0) throw EWriteError(SystemMessage(ERROR_WRITE_FAULT));
    p += written;
    n -= written;
  }
}

// ---- the temporary names a closed console must not leave behind ----

std::mutex leftoverLock;
std::set<std::wstring>& Leftovers() {
  static std::set<std::wstring> names;
  return names;
}

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown: the
// temporary files go, then the system ends the program as it would have.
BOOL WINAPI RemoveLeftovers(DWORD) {
  // The system runs the handler on a thread of its own, possibly while NoteLeftover or
  // ForgetLeftover is changing the set.
  std::lock_guard<std::mutex> hold(leftoverLock);
  for (const std::wstring& name : Leftovers()) DeleteFileW(name.c_str());
  return FALSE;
}

void NoteLeftover(const std::wstring& name) {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(RemoveLeftovers, TRUE); });
  std::lock_guard<std::mutex> hold(leftoverLock);
  Leftovers().insert(name);
}

void ForgetLeftover(const std::wstring& name) {
  std::lock_guard<std::mutex> hold(leftoverLock);
  Leftovers().erase(name);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

// Reads `file` to its end into a buffer first sized for `expected` bytes.
// With `fixedSize` (a file of expected - 1 bytes: the one more shows its
// end) a file that holds more is growing: EReadError.  A pipe whose writer
// has closed it ends there.
std::string ReadStream(HANDLE file, std::size_t expected, bool fixedSize) {
  std::string bytes;
  bytes.resize(expected);
  std::size_t size = 0;
  for (;;) {
    // For a 10-byte file the SourceFile constructor passes 11: one read gets 10 bytes, the next
    // asks for 1 and gets 0, so the buffer need not double.
    if (size == bytes.size()) {
      if (fixedSize) throw EReadError();
      bytes.resize(bytes.size() * 2);
    }
    const std::size_t want = std::min<std::size_t>(bytes.size() - size, 1u << 30);
    DWORD got = 0;
    if (!SysRead(file, bytes.data() + size, static_cast<DWORD>(want), &got)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      throw EReadError(LastReason());
    }
    if (got == 0) break;
    size += got;
  }
  bytes.resize(size);
  return bytes;
}

// "dir\out.nc" gives "dir", "out.nc" gives "." and "\out.nc" gives "\". "C:out.nc" gives "C:" with
// its colon, since "C" alone would name a folder.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L"\\/:");
  if (sep == std::wstring::npos) return L".";
  if (path[sep] == L':') return path.substr(0, sep + 1);
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

}  // namespace

std::string io::FaultReason(Fault fault) { return SystemMessage(ErrorOf(fault)); }

// ---- the source ----

struct SourceFile::State {
  Handle file;
  Handle mapping{nullptr};
  BY_HANDLE_FILE_INFORMATION before{};
  const char* view = nullptr;
  std::size_t size = 0;
  std::string copy;
};

SourceFile::SourceFile(const std::string& path) : s_(std::make_unique<State>()) {
  // Other programs may read the file meanwhile, but not write it.
  s_->file.reset(SysCreate(Call::Open, Widen(path), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
  if (s_->file.get() == INVALID_HANDLE_VALUE) throw EFOpenError(path, LastReason());
  if (!GetFileInformationByHandle(s_->file.get(), &s_->before))
    throw EFOpenError(path, LastReason());
  if (s_->before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    throw EFOpenError(path, SystemMessage(ERROR_ACCESS_DENIED));
  const unsigned long long size =
      (static_cast<unsigned long long>(s_->before.nFileSizeHigh) << 32) | s_->before.nFileSizeLow;
  // An empty file cannot be mapped, so it is read instead, as is a file whose mapping or view
  // fails.
  if (size > 0 && size < SIZE_MAX && !Fails(Call::Map)) {
    s_->mapping.reset(CreateFileMappingW(s_->file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (s_->mapping.get()) {
      s_->view = static_cast<const char*>(MapViewOfFile(s_->mapping.get(), FILE_MAP_READ, 0, 0, 0));
      if (s_->view) {
        s_->size = static_cast<std::size_t>(size);
        return;
      }
    }
  }
  s_->copy = ReadStream(s_->file.get(), static_cast<std::size_t>(size) + 1, false);
  if (s_->copy.size() != size) throw EReadError();
}

SourceFile::~SourceFile() {
  if (s_->view) UnmapViewOfFile(s_->view);
}

std::string_view SourceFile::Bytes() const {
  return s_->view ? std::string_view(s_->view, s_->size) : std::string_view(s_->copy);
}

void SourceFile::CheckUnchanged() const {
  BY_HANDLE_FILE_INFORMATION after;
  if (!GetFileInformationByHandle(s_->file.get(), &after) || !SameFile(s_->before, after))
    throw EReadError();
}

// ---- the output ----

struct OutputFile::State {
  std::string path;
  std::wstring target;
  Handle file;
  std::wstring tempPath;  // while it exists
  bool committed = false;

  // Write, Truncate and Commit all call this, and it does nothing while the file is open. Through
  // Commit even an output without bytes gets its file. The name is the target plus a suffix, as in
  // out.nc.0000beef.tmp, so the later rename stays in one folder.
  void Open() {
    if (file.get() != INVALID_HANDLE_VALUE) return;
    static std::random_device random;
    for (int attempt = 0;; ++attempt) {
      wchar_t suffix[32];
      std::swprintf(suffix, 32, L".%08x.tmp", static_cast<unsigned>(random()));
      const std::wstring name = target + suffix;
      NoteLeftover(name);  // before it exists, so that no event comes between
      // Shared for deleting, so that a closed console can remove it while
      // it is open.
      const HANDLE h = SysCreate(Call::Create, name, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL);
      if (h != INVALID_HANDLE_VALUE) {
        file.reset(h);
        tempPath = name;
        return;
      }
      // Saved first, because ForgetLeftover could change the last error. Only a name already taken
      // is tried again: attempts 0 to 100 make at most 101 names.
      const DWORD err = GetLastError();
      ForgetLeftover(name);
      if (err != ERROR_FILE_EXISTS || attempt == 100) throw EFCreateError(path, SystemMessage(err));
    }
  }

  // Does nothing where no file was created or Commit has cleared the name. A failed delete is not
  // reported, since the destructor calls this and must not throw.
  void RemoveTemp() {
    if (tempPath.empty()) return;
    if (!Fails(Call::Unlink)) DeleteFileW(tempPath.c_str());
    ForgetLeftover(tempPath);
    tempPath.clear();
  }
};

OutputFile::OutputFile(std::string path) : s_(std::make_unique<State>()) {
  s_->path = std::move(path);
  s_->target = Widen(s_->path);
}

OutputFile::~OutputFile() {
  // After a failed Commit the handle may already be released; then only the temporary file is left
  // to remove.
  if (s_->file.get() != INVALID_HANDLE_VALUE) SysClose(s_->file.release());
  if (!s_->committed) s_->RemoveTemp();
}

void OutputFile::Write(const char* data, std::size_t size) {
  s_->Open();
  WriteAllTo(s_->file.get(), data, size);
}

void OutputFile::Truncate(std::uint64_t size) {
  s_->Open();
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // The file position moves to the new end and stays there after the cut, so the next Write goes
  // on from that point.
  if (Fails(Call::Truncate) || !SetFilePointerEx(s_->file.get(), at, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(s_->file.get()))
    throw EWriteError(LastReason());
}

void OutputFile::TooLarge() { throw EWriteError(SystemMessage(ERROR_DISK_FULL)); }

std::size_t OutputFile::Room() const {
  ULARGE_INTEGER free;
  if (!GetDiskFreeSpaceExW(FolderOf(s_->target).c_str(), &free, nullptr, nullptr))
    return SIZE_MAX - 1;
  // OutputBuffer::Limited() reads SIZE_MAX as no limit, so the answer stops one below it, also
  // when the query fails.
  return free.QuadPart >= SIZE_MAX ? SIZE_MAX - 1 : static_cast<std::size_t>(free.QuadPart);
}

// The order matters: the data is flushed, the handle closed, and only then does the file get the
// target's name. A throw before the rename leaves the old target as it was, and with committed
// still false the destructor removes the temporary file.
void OutputFile::Commit() {
  State& s = *s_;
  s.Open();
  if (Fails(Call::Sync) || !FlushFileBuffers(s.file.get())) throw EWriteError(LastReason());
  if (!SysClose(s.file.release())) throw EWriteError(LastReason());
  // The rename writes through: the new name is on disk when it returns.
  if (Fails(Call::Rename) || !MoveFileExW(s.tempPath.c_str(), s.target.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw EFCreateError(s.path, LastReason());
  ForgetLeftover(s.tempPath);
  s.tempPath.clear();
  s.committed = true;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  // Opened for no access, shared every way: only to ask which file it is.
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const Handle file(CreateFileW(Widen(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.get(), &info);
  };
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  // Volume serial number and file index together identify a file, so two spellings of a path or
  // two hard links match. If either path cannot be opened, the answer is false.
  return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

void SaveFile(const std::string& path, const OutputBuffer& out) {
  OutputFile file(path);
  out.ForEachPiece([&](const char* p, std::size_t n) { file.Write(p, n); });
  file.Commit();
}

// ---- open streams ----

FileHandle StandardInput() { return GetStdHandle(STD_INPUT_HANDLE); }
FileHandle StandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// A stream's length is not known ahead, so the buffer starts at 65536 bytes and doubles, to 131072
// and on, when it is full.
std::string ReadAll(FileHandle file) { return ReadStream(file, 65536, false); }

void WriteAll(FileHandle file, const OutputBuffer& out) {
  out.ForEachPiece([&](const char* p, std::size_t n) { WriteAllTo(file, p, n); });
}

}  // namespace kw
