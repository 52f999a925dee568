#include <windows.h>

#include <cstdio>
#include <random>

#include "files/FileIO.h"
#include "files/RunErrors.h"
#include "platform/win32/WinText.h"

namespace kw {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE release() { HANDLE h = h_; h_ = INVALID_HANDLE_VALUE; return h; }
 private:
  HANDLE h_;
};

class TempFile {
 public:
  explicit TempFile(std::wstring path) : path_(std::move(path)) {}
  ~TempFile() { if (!kept_) DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }
  void Keep() { kept_ = true; }
 private:
  std::wstring path_;
  bool kept_ = false;
};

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
    if (size == bytes.size()) {
      if (fixedSize) throw EReadError();
      bytes.resize(bytes.size() * 2);
    }
    const std::size_t want = std::min<std::size_t>(bytes.size() - size, 1u << 30);
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + size, static_cast<DWORD>(want), &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      throw EReadError();
    }
    if (got == 0) break;
    size += got;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

FileHandle StandardInput() { return GetStdHandle(STD_INPUT_HANDLE); }
FileHandle StandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

std::string ReadAll(FileHandle file) { return ReadStream(file, 65536, false); }

void WriteAll(FileHandle file, const OutputBuffer& out) {
  out.ForEachPiece([&](const char* p, std::size_t n) {
    while (n > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) throw EWriteError();
      p += written;
      n -= written;
    }
  });
}

std::string LoadFile(const std::string& path) {
  // Other programs may read the file meanwhile, but not write it.
  Handle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                          nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) throw EFOpenError(path, SystemMessage(GetLastError()));
  BY_HANDLE_FILE_INFORMATION before;
  if (!GetFileInformationByHandle(file.get(), &before))
    throw EFOpenError(path, SystemMessage(GetLastError()));
  if (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    throw EFOpenError(path, SystemMessage(ERROR_ACCESS_DENIED));

  const unsigned long long expected =
      (static_cast<unsigned long long>(before.nFileSizeHigh) << 32) | before.nFileSizeLow;
  std::string bytes = ReadStream(file.get(), static_cast<std::size_t>(expected) + 1, false);
  BY_HANDLE_FILE_INFORMATION after;
  if (!GetFileInformationByHandle(file.get(), &after) || !SameFile(before, after) ||
      bytes.size() != expected)
    throw EReadError();
  return bytes;
}

void SaveFile(const std::string& path, const OutputBuffer& out) {
  const std::wstring target = Widen(path);
  std::random_device random;
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring tempPath;
  for (int attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L".%08x.tmp", static_cast<unsigned>(random()));
    tempPath = target + suffix;
    h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = GetLastError();
      if (err != ERROR_FILE_EXISTS || attempt == 100) throw EFCreateError(path, SystemMessage(err));
    }
  }
  TempFile temp(tempPath);
  Handle file(h);

  WriteAll(file.get(), out);
  if (!FlushFileBuffers(file.get())) throw EWriteError();
  if (!CloseHandle(file.release())) throw EWriteError();
  if (!MoveFileExW(temp.path().c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw EFCreateError(path, SystemMessage(GetLastError()));
  temp.Keep();
}

}  // namespace kw
