#include "convert/general/NumberStyle.h"

#include <cstring>

namespace kw {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether byte `at` of the text lies inside a comment of its line.
bool InComment(std::string_view text, std::size_t at) {
  std::size_t begin = at;
  while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
  bool open = false;
  for (std::size_t i = begin; i < at; ++i) {
    if (open) {
      open = text[i] != ')';
    } else if (text[i] == '(') {
      open = true;
    } else if (text[i] == ';') {
      return true;
    }
  }
  return open;
}

}  // namespace

bool WritesWholeNumbersWithPoint(std::string_view text) {
  const char* const data = text.data();
  std::size_t at = 0;
  while (at < text.size()) {
    const void* hit = std::memchr(data + at, '.', text.size() - at);
    if (!hit) return false;
    const std::size_t dot = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    at = dot + 1;
    if (dot == 0 || !IsDigit(text[dot - 1]) || (at < text.size() && IsDigit(text[at]))) continue;
    // Back over the digits, a sign and blanks to the word's letter.
    std::size_t i = dot;
    while (i > 0 && IsDigit(text[i - 1])) --i;
    while (i > 0 && IsBlank(text[i - 1])) --i;
    if (i > 0 && (text[i - 1] == '-' || text[i - 1] == '+')) --i;
    while (i > 0 && IsBlank(text[i - 1])) --i;
    if (i == 0 || !IsLetter(text[i - 1])) continue;
    if (!InComment(text, dot)) return true;
  }
  return false;
}

}  // namespace kw
