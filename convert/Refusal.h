// A program the conversion will not rewrite, because doing so could not
// be done exactly: the line that stops it, why, and the line's own text.
// Its message reads "Line 12: <reason>: <the line>".
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kw {

class ERefused : public std::runtime_error {
 public:
  // `lineNumber` counts from 1, as an editor shows it.
  // `hint`, if any, follows the line: what the user can do about it.
  ERefused(std::size_t lineNumber, std::string_view reason, std::string_view line,
           std::string_view hint = {})
      : std::runtime_error(Message(lineNumber, reason, line) +
                           (hint.empty() ? std::string() : ": " + std::string(hint))),
        line_(lineNumber),
        reason_(reason),
        hint_(hint) {}

  std::size_t LineNumber() const { return line_; }
  const std::string& Reason() const { return reason_; }
  const std::string& Hint() const { return hint_; }

 private:
  static std::string Message(std::size_t lineNumber, std::string_view reason,
                             std::string_view line) {
    // A message box is no place for a megabyte of line.
    constexpr std::size_t kShown = 160;
    std::string m = "Line " + std::to_string(lineNumber) + ": ";
    m += reason;
    if (!line.empty()) {
      m += ": ";
      // Control bytes would garble a terminal or a message box.
      for (const char c : line.substr(0, kShown)) {
        const auto u = static_cast<unsigned char>(c);
        m += u < 32 && c != '\t' ? '?' : u == 127 ? '?' : c;
      }
      if (line.size() > kShown) m += "...";
    }
    return m;
  }
  std::size_t line_;
  std::string reason_, hint_;
};

}  // namespace kw
