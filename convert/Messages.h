// What the user is told after a run, in the window and on the command line.
#pragma once

#include <string>

namespace kw {

inline constexpr const char* kIncorrectMaxStep = "Incorrect Max step value.";
inline constexpr const char* kFileIsEmpty = "File is empty.";
inline constexpr const char* kIncorrectFormat = "Incorrect file format.";
inline constexpr const char* kDone = "Done.";

// An error's message as the error display shows it: with "." appended when
// its last character comes after "." in the code table, so "... directory"
// gets its full stop and "... specified." or "(5)" do not.
inline std::string ErrorDisplayText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

}  // namespace kw
