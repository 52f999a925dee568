#include "convert/general/NumberStyle.h"

namespace kw {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsAxisLetter(char c) {
  switch (c) {
    case 'X': case 'Y': case 'Z': case 'I': case 'J': case 'K': case 'R':
    case 'x': case 'y': case 'z': case 'i': case 'j': case 'k': case 'r':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool WritesWholeNumbersWithPoint(std::string_view text) {
  bool withPoint = false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '(') {  // to the end of the comment, comments inside it too, or of the line
      int depth = 0;
      for (; i < n && text[i] != '\n' && text[i] != '\r'; ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) break;
      }
      ++i;
      continue;
    }
    if (c == ';') {
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
      continue;
    }
    ++i;
    if (!IsAxisLetter(c)) continue;
    std::size_t j = i;
    while (j < n && IsBlank(text[j])) ++j;
    if (j < n && (text[j] == '-' || text[j] == '+')) ++j;
    while (j < n && IsBlank(text[j])) ++j;
    const std::size_t digits = j;
    bool nonZero = false;
    for (; j < n && IsDigit(text[j]); ++j) nonZero |= text[j] != '0';
    if (j == digits) continue;  // no number, or one that starts with its point
    if (j < n && text[j] == '.') {
      if (j + 1 >= n || !IsDigit(text[j + 1])) withPoint = true;
    } else if (nonZero) {
      // A whole number without a point: the control reads those as the
      // program means them, and needs no point in ours either.  (Zero is
      // zero in any reading.)
      return false;
    }
    i = j;
  }
  return withPoint;
}

}  // namespace kw
