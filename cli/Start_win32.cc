// kestrow-cli on Windows: the arguments come in UTF-16 and go on in UTF-8,
// as every path does inside the program.  Standard output and error take
// bytes as they are (the converted program on standard output is CR LF
// already, and messages end in LF as on Linux), except on a console, which
// is given the text in UTF-16 so that every name shows as it is.
#include <windows.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "platform/win32/WinText.h"

namespace {

class StdHandleBuf : public std::streambuf {
 public:
  explicit StdHandleBuf(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode;
    console_ = GetConsoleMode(handle_, &mode) != 0;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override {
    bool ok = true;
    if (console_) {
      const std::wstring text = kw::Widen(pending_);
      DWORD written = 0;
      ok = text.empty() ||
           WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
      const char* p = pending_.data();
      std::size_t n = pending_.size();
      while (ok && n > 0) {
        DWORD written = 0;
        ok = WriteFile(handle_, p, static_cast<DWORD>(n), &written, nullptr) && written > 0;
        p += written;
        n -= written;
      }
    }
    pending_.clear();
    return ok ? 0 : -1;
  }

 private:
  HANDLE handle_;
  bool console_ = false;
  std::string pending_;
};

// Puts `buf` under `stream` for the life of this object and flushes it at
// the end, before the stream's own buffer comes back.
class Redirect {
 public:
  Redirect(std::ostream& stream, std::streambuf& buf) : stream_(stream), old_(stream.rdbuf(&buf)) {}
  ~Redirect() {
    stream_.flush();
    stream_.rdbuf(old_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* old_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(kw::Narrow(argv[i]));
  std::vector<char*> argvUtf8;
  for (std::string& a : args) argvUtf8.push_back(a.data());
  argvUtf8.push_back(nullptr);

  StdHandleBuf out(STD_OUTPUT_HANDLE), err(STD_ERROR_HANDLE);
  Redirect toOut(std::cout, out), toErr(std::cerr, err);
  return CliMain(argc, argvUtf8.data());
}
