// The application object as the window logic sees it: its title, message
// boxes and the display of errors that no handler deals with.
#pragma once

#include <exception>
#include <string>

namespace kw::ui {

// Message box icons, as the system numbers them.  Every box has OK only.
enum TMsgIcon : unsigned {
  mbIconStop = 0x10,
  mbIconInformation = 0x40,
};

class TApplication {
 public:
  virtual ~TApplication() = default;

  std::string Title;

  // A modal box owned by the main window, with the single button OK.
  // (Not "MessageBox": <windows.h> makes that name a macro.)
  virtual void ShowMessageBox(const std::string& Text, const std::string& Caption,
                          TMsgIcon Icon) = 0;

  // The full path of the running executable.
  virtual std::string ExeName() const = 0;

  // The error display: the error's message, with "." added when it ends in
  // a character after "." in the code table, captioned with the title.
  void ShowException(std::exception_ptr error);
};

// The message of an error, whatever was thrown.
std::string ExceptionMessage(std::exception_ptr error);

// The folder part of a path, with its trailing separator ("C:\\CNC\\" for
// "C:\\CNC\\part.txt"); "" when the path has none.
std::string ExtractFilePath(const std::string& path);

}  // namespace kw::ui
