// How a source file's bytes become lines.
//
// A line ends at CR, at LF, or at the pair CR LF (LF then CR is two line
// ends).  A last line without a line end still counts; a line end at the
// very end does not start another, empty line.  The text ends at the first
// NUL byte, where only NULs and blanks may follow (padding, as some
// transfers leave it).  Nothing else is interpreted: a byte-order mark
// stays at the head of the first line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "files/RunErrors.h"

namespace kw {

// How far the last line walk on this thread has read its text, for a
// progress display (see Progress.h).
inline thread_local std::size_t tReadAt = 0;

// The text up to its first NUL byte.
inline std::string_view CutAtNul(std::string_view bytes) {
  const void* nul = std::memchr(bytes.data(), 0, bytes.size());
  return nul ? bytes.substr(0, static_cast<const char*>(nul) - bytes.data()) : bytes;
}

// Throws ENulByte, naming the NUL's line, when anything but NULs and
// blanks follows the text that CutAtNul(bytes) gave.
inline void CheckNulPadding(std::string_view bytes, std::string_view text) {
  for (std::size_t i = text.size(); i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) <= 32) continue;
    std::size_t line = 1;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')))
        ++line;
    }
    throw ENulByte(line);
  }
}

// Walks the lines of a text (already cut at its NUL) front to back.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The next line, without its line end; false at the end of the text.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* begin = text_.data() + pos_;
    const std::size_t left = text_.size() - pos_;
    std::size_t n = 0;
    while (n < left && begin[n] != '\r' && begin[n] != '\n') ++n;
    line = std::string_view(begin, n);
    pos_ += n;
    if (pos_ < text_.size()) {
      const bool cr = text_[pos_] == '\r';
      ++pos_;
      if (cr && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }
    tReadAt = pos_;
    return true;
  }

  // Where the next line starts; Rewind(Position()) reads it again.
  std::size_t Position() const { return pos_; }
  void Rewind(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace kw
