#include <windows.h>
#include <commdlg.h>

#include <algorithm>

#include "ui/win32/WinControls.h"

namespace kw::ui {
namespace {

// "Name|pattern|..." as the system wants it: zero-separated, two zeros at the end.
std::wstring SystemFilter(const std::string& filter) {
  std::wstring w = Widen(filter);
  std::replace(w.begin(), w.end(), L'|', L'\0');
  w.append(2, L'\0');
  return w;
}

DWORD SystemOptions(unsigned options, bool readOnly) {
  DWORD flags = OFN_EXPLORER;
  if (options & ofFileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (options & ofEnableSizing) flags |= OFN_ENABLESIZING;
  if (options & ofForceShowHidden) flags |= OFN_FORCESHOWHIDDEN;
  if (options & ofHideReadOnly) flags |= OFN_HIDEREADONLY;
  if (readOnly) flags |= OFN_READONLY;
  return flags;
}

}  // namespace

bool WinOpenDialog::Execute() {
  // The last chosen path goes back into the file-name box; one that no
  // longer fits the buffer is left out rather than cut.
  wchar_t file[kFileBufferSize] = {};
  const std::wstring last = Widen(FileName);
  if (last.size() < kFileBufferSize) std::copy(last.begin(), last.end(), file);

  const std::wstring filter = SystemFilter(Filter);
  const std::wstring initialDir = Widen(InitialDir);

  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = file;
  ofn.nMaxFile = kFileBufferSize;
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.Flags = SystemOptions(Options, ReadOnlyChecked);

  // A cancel and a failure (a path too long for the buffer, say) end alike.
  if (!GetOpenFileNameW(&ofn)) return false;
  FileName = Narrow(file);
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  ReadOnlyChecked = (ofn.Flags & OFN_READONLY) != 0;
  return true;
}

}  // namespace kw::ui
