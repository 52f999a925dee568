#include "gcode/Block.h"

namespace kw {
namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Skips blanks; returns the index of the next byte that is not one.
std::size_t SkipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && IsBlankByte(s[i])) ++i;
  return i;
}

// Returns an error reason, or empty.  On success `word` has its number
// and `i` stands after it.
std::string_view ReadNumber(std::string_view s, std::size_t& i, TWord& word) {
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* p = begin + i;
  // The common case first: sign, digits and a point with no blank among
  // them, at most 18 digits.
  {
    const char* q = p;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) ++q;
    const char* const first = q;
    const char* point = nullptr;
    std::uint64_t units = 0;
    for (; q < end; ++q) {
      const unsigned d = static_cast<unsigned char>(*q) - '0';
      if (d < 10) {
        units = units * 10 + d;
      } else if (*q == '.' && !point) {
        point = q;
      } else {
        break;
      }
    }
    const std::ptrdiff_t digits = (q - first) - (point ? 1 : 0);
    const char* r = q;  // a blank and then more digits would belong to this number
    while (r < end && IsBlankByte(*r)) ++r;
    if (digits > 0 && digits <= 18 && (r == end || !(IsDigit(*r) || *r == '.'))) {
      const auto u = static_cast<std::int64_t>(units);
      word.Value = Decimal::FromUnits(negative ? -u : u, point ? static_cast<int>(q - point - 1) : 0);
      word.NumberEnd = static_cast<std::uint32_t>(q - begin);
      i = static_cast<std::size_t>(q - begin);
      return {};
    }
  }
  // Blanks between or inside the parts, or many digits.
  std::size_t j = SkipBlanks(s, i);
  DecimalBuilder b;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
    if (s[j] == '-') b.Negate();
    j = SkipBlanks(s, j + 1);
  }
  bool anyDigit = false, point = false;
  std::size_t last = j;
  for (; j < s.size(); ++j) {
    const char c = s[j];
    if (IsDigit(c)) {
      anyDigit = true;
      if (!b.Digit(c - '0', point)) return "a number with more digits than can be followed exactly";
      last = j + 1;
    } else if (c == '.' && !point) {
      point = true;
      last = j + 1;
    } else if (!IsBlankByte(c)) {
      break;
    }
  }
  if (!anyDigit) {
    if (j < s.size() && (s[j] == '#' || s[j] == '[')) return "a parameter or an expression";
    return "a letter without a number";
  }
  word.Value = b.Value();
  word.NumberEnd = static_cast<std::uint32_t>(last);
  for (std::size_t k = word.NumberAt; k < last; ++k)
    if (IsBlankByte(s[k])) word.Spaced = true;
  i = last;
  return {};
}

bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }

// Whether text a control reads as code holds a word: a letter followed,
// blanks aside, by a digit, a point, a sign, "#" or "[" (the start of a
// number, a parameter or an expression).  Text in parentheses within it is
// a comment to the control, a ")" alone is no word.
bool HoldsWord(std::string_view s) {
  for (std::size_t k = 0; k < s.size(); ++k) {
    if (s[k] == '(') {
      const std::size_t close = s.find(')', k + 1);
      if (close == std::string_view::npos) return false;
      k = close;
    } else if (IsLetter(s[k])) {
      const std::size_t next = SkipBlanks(s, k + 1);
      if (next < s.size()) {
        const char c = s[next];
        if (IsDigit(c) || c == '.' || c == '+' || c == '-' || c == '#' || c == '[') return true;
      }
    }
  }
  return false;
}

// The ")" that closes the comment opened at `open`, or npos where none
// does.  Controls end a comment at its first ")"; posts write comments
// within comments ("(2D Adaptive (Pocket))"), which are taken whole, to the
// ")" that balances the first "(", where the parentheses from there to the
// end of the line balance and only comment text lies between the first ")"
// and that one: no word (HoldsWord) that a control, reading on after the
// first ")", would carry out.  Where one does ("(a (b) G1 Z-2 (c))", a
// plunge to such a control), `hidesCode` is set.
std::size_t CommentEnd(std::string_view s, std::size_t open, bool& hidesCode) {
  hidesCode = false;
  const std::size_t first = s.find(')', open + 1);
  if (first == std::string_view::npos) return first;
  int depth = 0;
  std::size_t match = std::string_view::npos;
  for (std::size_t k = open; k < s.size(); ++k) {
    if (s[k] == '(') {
      ++depth;
    } else if (s[k] == ')') {
      if (--depth == 0 && match == std::string_view::npos) match = k;
      if (depth < 0) break;
    }
  }
  if (depth != 0 || match == std::string_view::npos || match == first) return first;
  hidesCode = HoldsWord(s.substr(first + 1, match - first - 1));
  return match;
}

constexpr std::string_view kHiddenCode =
    "a comment within a comment with G-code words after its first \")\", where a control "
    "ends the comment and carries them out";

}  // namespace

void ReadBlock(std::string_view line, TBlock& block, bool fileStart) {
  block.Words.clear();
  block.BlockDelete = block.Percent = block.ProgramNumber = false;
  block.BareAxes = 0;
  block.Error = {};

  // A byte-order mark, as some editors write at the start of a file.
  std::size_t i = fileStart && line.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  i = SkipBlanks(line, i);
  if (i < line.size() && line[i] == '%') {
    if (SkipBlanks(line, i + 1) == line.size()) {
      block.Percent = true;
      return;
    }
    block.Error = "text after a \"%\"";
    return;
  }
  if (i < line.size() && line[i] == '/') {
    block.BlockDelete = true;
    ++i;
  }
  while (i < line.size()) {
    const char c = line[i];
    const char letter = Upper(c);
    if ((letter >= 'A' && letter <= 'Z') || c == ':') {
      if (letter == 'O' || c == ':') {
        // "O1001" alone on its line (a comment aside) numbers the program;
        // any other O word is program flow.  Fanuc-style posts write ":"
        // for the letter, also with a name alone (": (PGM, NAME="1001")").
        std::size_t j = i + 1;
        while (j < line.size() && IsDigit(line[j])) ++j;
        j = SkipBlanks(line, j);
        if (j < line.size() && line[j] == '(') {
          bool hidesCode = false;
          const std::size_t close = CommentEnd(line, j, hidesCode);
          if (hidesCode) {
            block.Error = kHiddenCode;
            return;
          }
          if (close != std::string_view::npos) j = SkipBlanks(line, close + 1);
        }
        const bool numbered = j > i + 1 && (IsDigit(line[i + 1]) || c == ':');
        if (numbered && j == line.size() && block.Words.empty() && !block.BlockDelete) {
          block.ProgramNumber = true;
          return;
        }
        block.Error = "an O word (a subroutine or program flow)";
        return;
      }
      TWord& word = block.Words.emplace_back();
      word.Letter = letter;
      word.LetterAt = static_cast<std::uint32_t>(i);
      word.NumberAt = static_cast<std::uint32_t>(i + 1);
      ++i;
      const std::size_t at = i;
      const std::string_view error = ReadNumber(line, i, word);
      if (!error.empty()) {
        block.Words.pop_back();
        // "G28 X": the axis letter alone, kept aside for the G28.
        const std::size_t next = SkipBlanks(line, at);
        if (error == std::string_view("a letter without a number") &&
            (letter == 'X' || letter == 'Y' || letter == 'Z') &&
            (next == line.size() || (Upper(line[next]) >= 'A' && Upper(line[next]) <= 'Z') ||
             line[next] == '(' || line[next] == ';')) {
          block.BareAxes |= static_cast<std::uint8_t>(letter == 'X' ? 1 : letter == 'Y' ? 2 : 4);
          i = at;
          continue;
        }
        block.Error = error;
        return;
      }
    } else if (IsBlankByte(c)) {
      ++i;
    } else if (c == '(') {
      bool hidesCode = false;
      const std::size_t close = CommentEnd(line, i, hidesCode);
      if (close == std::string_view::npos) {
        block.Error = "a comment that is not closed";
        return;
      }
      if (hidesCode) {
        block.Error = kHiddenCode;
        return;
      }
      i = close + 1;
    } else if (c == ';') {
      return;
    } else if (c == '#' || c == '[') {
      block.Error = "a parameter or an expression";
      return;
    } else {
      block.Error = "a character that is no part of a word";
      return;
    }
  }
  if (block.BareAxes) {
    bool home = false;
    for (const TWord& w : block.Words)
      if (w.Letter == 'G' && w.Value == Decimal::Whole(28)) home = true;
    if (!home) block.Error = "a letter without a number";
  }
}

}  // namespace kw
