// Start-up of the window program: the application object, its title, the
// main form, the message loop.  The command line is not read.
#include <windows.h>

#include "number/Extended.h"
#include "ui/Main.h"
#include "ui/win32/WinApplication.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  kw::Extended::EnsurePrecision();
  kw::ui::WinApplication Application(instance);
  try {
    Application.Initialize();
    Application.Title = "Kestrow";
    Application.CreateForm<kw::ui::TMainForm>(kw::ui::MainFormDesc);
  } catch (...) {
    // The window could not be made: say why; there is nothing to run.
    Application.ShowException(std::current_exception());
    return 1;
  }
  Application.Run();
  return 0;
}
