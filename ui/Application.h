// The application object as the window logic sees it: its title, message
// boxes and the display of errors that no handler deals with.
#pragma once

#include <exception>
#include <string>

namespace kw::ui {

// The icon of a message box; every box has OK only.  The platform layer
// maps each to its system's own.
enum TMsgIcon {
  mbIconStop,
  mbIconInformation,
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

// The folder part of a path, with its trailing separator ("C:\\CNC\\" for
// "C:\\CNC\\part.txt"); "" when the path has none.
std::string ExtractFilePath(const std::string& path);

}  // namespace kw::ui
