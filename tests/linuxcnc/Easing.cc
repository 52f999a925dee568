/*
 * Prepares program text for LinuxCNC's interpreter. EaseForLinuxCnc splits the program into lines,
 * empties comment lines that stand before an opening %, and rewrites parentheses nested in
 * comments, keeping the number of lines so that line numbers in messages still fit the source.
 * ToolTableFor scans the same kind of text by itself and writes a table row for each tool number
 * it finds.
 */
#include "tests/linuxcnc/Easing.h"

#include <set>
#include <vector>

namespace kw::linuxcnc {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The program's lines, each with its line end.
std::vector<std::string> Lines(std::string_view program) {
  std::vector<std::string> lines;
  while (!program.empty()) {
    const std::size_t end = program.find('\n');
    const std::size_t size = end == std::string_view::npos ? program.size() : end + 1;
    lines.emplace_back(program.substr(0, size));
    program.remove_prefix(size);
  }
  return lines;
}

// The view points into the line given, so it must not outlive or outlast a change to that line.
std::string_view Body(const std::string& line) {
  std::string_view s = line;
  while (!s.empty() && (s.back() == '\n' || IsBlank(s.back()))) s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// The ")" that closes the comment opened at `open`: its match where the
// parentheses from there to the end of the line balance, else the first.
std::size_t CommentEnd(std::string_view s, std::size_t open) {
  // In "(a (b) c)" the depth returns to 0 at the last ")", which is the match. In "(a (b c)" it
  // ends at 1, so the first ")" closes the comment.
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
  if (depth == 0 && match != std::string_view::npos) return match;
  return s.find(')', open + 1);
}

// Turns "(a (b) c)" into "(a [b] c)", one character for another, so the length stays. Text after
// ";" is left alone, as is a comment that never closes.
void FlattenComments(std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return;
    if (line[i] != '(') continue;
    const std::size_t close = CommentEnd(line, i);
    if (close == std::string::npos) return;
    for (std::size_t k = i + 1; k < close; ++k) {
      if (line[k] == '(') line[k] = '[';
      else if (line[k] == ')') line[k] = ']';
    }
    i = close;
  }
}

// A line of nothing but comments and blanks.
bool OnlyComments(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsBlank(s[i])) continue;
    if (s[i] == ';') return true;
    if (s[i] != '(') return false;
    const std::size_t close = CommentEnd(s, i);
    if (close == std::string_view::npos) return false;
    i = close;
  }
  // An empty line gets here too, so blank lines do not end the search for the opening %.
  return true;
}

std::string LineEnd(const std::string& line) {
  if (line.ends_with("\r\n")) return "\r\n";
  if (line.ends_with('\n')) return "\n";
  return "";
}

}  // namespace

std::string EaseForLinuxCnc(std::string_view program) {
  std::vector<std::string> lines = Lines(program);
  // The search stops at the first line with code, so a % further down empties nothing.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Body(lines[i]) == "%") {
      for (std::size_t k = 0; k < i; ++k) lines[k] = LineEnd(lines[k]);
      break;
    }
    if (!OnlyComments(Body(lines[i]))) break;
  }
  std::string out;
  out.reserve(program.size());
  for (std::string& line : lines) {
    FlattenComments(line);
    out += line;
  }
  return out;
}

std::string ToolTableFor(std::string_view program) {
  std::set<unsigned long> tools;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const char c = program[i];
    // Letters count wherever they stand, in comments too, so the table may list tools the program
    // never calls.
    if (c != 'T' && c != 't' && c != 'H' && c != 'h' && c != 'D' && c != 'd') continue;
    std::size_t j = i + 1;
    while (j < program.size() && IsBlank(program[j])) ++j;
    unsigned long n = 0;
    std::size_t digits = 0;
    for (; j < program.size() && IsDigit(program[j]); ++j)
      if (++digits <= 9) n = n * 10 + static_cast<unsigned long>(program[j] - '0');
    if (digits > 0 && digits <= 9 && n > 0) tools.insert(n);
  }
  std::string table;
  std::size_t pocket = 0;
  // The set gives each number once, in rising order: T12, H3 and D3 make "T3 P1 Z0 D0 ;" and "T12
  // P2 Z0 D0 ;".
  for (const unsigned long t : tools) {
    table += 'T';
    table += std::to_string(t) + " P" + std::to_string(++pocket) + " Z0 D0 ;\n";
  }
  return table;
}

}  // namespace kw::linuxcnc
