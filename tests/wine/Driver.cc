// Drives the real Kestrow.exe (on Windows or under Wine) the way a user
// would: finds its windows by class and caption, types into the Max step
// box, clicks the buttons, fills in and confirms the open dialog, and checks
// what the program shows and writes.
//
//   KestrowDriver.exe <Kestrow.exe> <work folder> <fixture folder>
//   KestrowDriver.exe --pose <Kestrow.exe> window|box   (for screenshots)
//
// Every wait polls with a time limit; nothing depends on how fast Wine is.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/WinText.h"

namespace {

int g_failures = 0;
constexpr DWORD kTimeoutMs = 20000;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

template <class T>
void CheckEq(const T& got, const T& want, const std::string& what) {
  Check(got == want, what);
  if (!(got == want)) {
    if constexpr (std::is_same_v<T, std::wstring>)
      std::printf("     got \"%s\", want \"%s\"\n", kw::Narrow(got).c_str(), kw::Narrow(want).c_str());
    else if constexpr (std::is_integral_v<T>)
      std::printf("     got %lld, want %lld\n", (long long)got, (long long)want);
  }
}

// Polls `ready` until it holds or the time limit has passed.
bool WaitUntil(const std::function<bool()>& ready, DWORD timeoutMs = kTimeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (ready()) return true;
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
}

std::wstring ClassOf(HWND h) {
  wchar_t name[256] = {};
  GetClassNameW(h, name, 256);
  return name;
}

std::wstring TextOf(HWND h) {
  // WM_GETTEXT is carried across processes; GetWindowText is not for
  // controls of another process.
  wchar_t text[1024] = {};
  DWORD_PTR n = 0;
  SendMessageTimeoutW(h, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 5000, &n);
  return text;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, [](HWND h, LPARAM p) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, LPARAM(&all));
  return all;
}

HWND FindChild(HWND parent, const std::wstring& cls, const std::wstring* text = nullptr) {
  for (HWND h : Descendants(parent))
    if (_wcsicmp(ClassOf(h).c_str(), cls.c_str()) == 0 && (!text || TextOf(h) == *text)) return h;
  return nullptr;
}

struct FindTop {
  DWORD pid;
  std::wstring cls;
  std::vector<HWND> found;
};

// The visible top-level windows of a process with the given class.
std::vector<HWND> TopWindows(DWORD pid, const std::wstring& cls) {
  FindTop f{pid, cls, {}};
  EnumWindows([](HWND h, LPARAM p) -> BOOL {
    auto* f = reinterpret_cast<FindTop*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    if (owner == f->pid && IsWindowVisible(h) && ClassOf(h) == f->cls) f->found.push_back(h);
    return TRUE;
  }, LPARAM(&f));
  return f.found;
}

RECT ClientRectOf(HWND child, HWND parent) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool SameRect(const RECT& r, int l, int t, int w, int h) {
  return r.left == l && r.top == t && r.right - r.left == w && r.bottom - r.top == h;
}

std::string RectText(const RECT& r) {
  char s[96];
  std::snprintf(s, sizeof s, "(%ld,%ld %ldx%ld)", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return s;
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(f);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put = 0;
  if (f == INVALID_HANDLE_VALUE || !WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr)) {
    std::printf("cannot write the test file %s\n", kw::Narrow(path).c_str());
    ExitProcess(2);
  }
  CloseHandle(f);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One running Kestrow.exe and its controls.
class Kestrow {
 public:
  explicit Kestrow(const std::wstring& exe) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) {
      std::printf("cannot start %s\n", kw::Narrow(exe).c_str());
      ExitProcess(2);
    }
    const bool shown = WaitUntil([&] {
      for (HWND h : TopWindows(pi_.dwProcessId, L"TMainForm"))
        if (TextOf(h) == L"Kestrow") main = h;
      return main != nullptr;
    }, 60000);
    Check(shown, "the main window \"Kestrow\" of class TMainForm appears");
    if (!shown) ExitProcess(1);
    const std::wstring convert = L"Convert", exit = L"Exit";
    Convert = FindChild(main, L"Button", &convert);
    Exit = FindChild(main, L"Button", &exit);
    Edit = FindChild(main, L"Edit");
    Label = FindChild(main, L"Static");
    Check(Convert && Exit && Edit && Label, "the window holds a label, an edit box and two buttons");
    if (!(Convert && Exit && Edit && Label)) ExitProcess(1);
  }
  ~Kestrow() {
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }

  DWORD Pid() const { return pi_.dwProcessId; }

  HWND Active() const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    return GetGUIThreadInfo(pi_.dwThreadId, &gti) ? gti.hwndActive : nullptr;
  }

  HWND Focus() const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    return GetGUIThreadInfo(pi_.dwThreadId, &gti) ? gti.hwndFocus : nullptr;
  }

  void SetStep(const std::wstring& text) { SendMessageW(Edit, WM_SETTEXT, 0, LPARAM(text.c_str())); }
  // Posted, since the click runs a modal box or dialog before it returns.
  void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }
  void Key(HWND to, UINT msg, WPARAM vk, LPARAM lp = 1) { PostMessageW(to, msg, vk, lp); }

  // The modal window (message box or open dialog) the program shows next.
  HWND WaitForModal() {
    HWND found = nullptr;
    WaitUntil([&] {
      for (HWND h : TopWindows(pi_.dwProcessId, L"#32770")) found = h;
      return found != nullptr;
    });
    return found;
  }

  bool WaitGone(HWND h) { return WaitUntil([&] { return !IsWindow(h) || !IsWindowVisible(h); }); }

  // Waits for a message box, checks it, and presses OK.
  void ExpectBox(const std::wstring& text, const std::wstring& caption, const std::string& when,
                 std::function<void()> whileUp = nullptr) {
    HWND box = WaitForModal();
    Check(box != nullptr, when + ": a message box appears");
    if (!box) return;
    const bool isBox = GetDlgItem(box, 0x47C) == nullptr;
    Check(isBox, when + ": it is a message box, not the open dialog");
    if (!isBox) {
      PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      WaitGone(box);
      return;
    }
    std::wstring shown;
    for (HWND h : Descendants(box))
      if (ClassOf(h) == L"Static" && !TextOf(h).empty()) shown = TextOf(h);
    CheckEq(shown, text, when + ": its text");
    CheckEq(TextOf(box), caption, when + ": its caption");
    Check(GetWindow(box, GW_OWNER) == main, when + ": it is owned by the main window");
    Check(!IsWindowEnabled(main), when + ": the main window is disabled behind it");
    const std::wstring ok = L"OK";
    int buttons = 0;
    for (HWND h : Descendants(box)) buttons += ClassOf(h) == L"Button" && IsWindowVisible(h);
    CheckEq(buttons, 1, when + ": it has one button");
    Check(FindChild(box, L"Button", &ok) != nullptr, when + ": the button is OK");
    if (whileUp) whileUp();
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(box, IDOK)));
    Check(WaitGone(box), when + ": the box closes with OK");
  }

  // Waits for the open dialog; returns it with its file-name box.
  HWND WaitForDialog(const std::string& when, HWND* fileBox) {
    HWND dlg = WaitForModal();
    *fileBox = nullptr;
    Check(dlg && GetDlgItem(dlg, 0x47C), when + ": the open dialog appears");
    if (!dlg || !GetDlgItem(dlg, 0x47C)) return nullptr;
    HWND combo = GetDlgItem(dlg, 0x47C);
    *fileBox = ClassOf(combo) == L"Edit" ? combo : FindChild(combo, L"Edit");
    Check(*fileBox != nullptr, when + ": the dialog has its file-name box");
    return dlg;
  }

  // Types the path into the dialog's file-name box and presses Open.
  void Choose(HWND dlg, HWND fileBox, const std::wstring& path) {
    SendMessageW(fileBox, WM_SETTEXT, 0, LPARAM(path.c_str()));
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
    const bool closed = WaitGone(dlg);
    Check(closed, "the dialog takes \"" + kw::Narrow(path) + "\"");
    if (!closed) {
      for (HWND h : TopWindows(pi_.dwProcessId, L"#32770")) {
        std::printf("     window \"%s\":", kw::Narrow(TextOf(h)).c_str());
        for (HWND c : Descendants(h))
          if (!TextOf(c).empty()) std::printf(" [%s]", kw::Narrow(TextOf(c)).c_str());
        std::printf("\n");
      }
    }
  }

  DWORD WaitExit() {
    DWORD code = 12345;
    if (WaitForSingleObject(pi_.hProcess, kTimeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

  HWND main = nullptr, Convert = nullptr, Exit = nullptr, Edit = nullptr, Label = nullptr;

 private:
  PROCESS_INFORMATION pi_ = {};
};

void CheckLayout(Kestrow& k) {
  RECT client;
  GetClientRect(k.main, &client);
  Check(client.right == 121 && client.bottom == 113, "client area 121 x 113, is " + RectText(client));
  const LONG style = GetWindowLongW(k.main, GWL_STYLE);
  const LONG ex = GetWindowLongW(k.main, GWL_EXSTYLE);
  Check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "caption with the close box");
  Check(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)), "no minimise, maximise or sizing border");
  Check(ex & WS_EX_DLGMODALFRAME, "dialog frame, no icon in the title bar");

  const HWND app = GetWindow(k.main, GW_OWNER);
  // (Its class icon, MAINICON, cannot be read from another process.)
  Check(app && ClassOf(app) == L"TApplication" && TextOf(app) == L"Kestrow",
        "the taskbar entry: the application window \"Kestrow\" owns the main window");
  DWORD_PTR small = 0, big = 0;
  SendMessageTimeoutW(k.main, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 5000, &small);
  SendMessageTimeoutW(k.main, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 5000, &big);
  Check(!small && !big, "the main window has no icon of its own");

  RECT frame;
  GetWindowRect(k.main, &frame);
  const int cx = (frame.left + frame.right) / 2, cy = (frame.top + frame.bottom) / 2;
  Check(std::abs(cx - GetSystemMetrics(SM_CXSCREEN) / 2) <= 1 &&
            std::abs(cy - GetSystemMetrics(SM_CYSCREEN) / 2) <= 1,
        "centred on the screen, is at " + RectText(frame));

  // The layout as stored holds for a text height of 13 (MS Sans Serif,
  // 8 points, at 96 pixels per inch); the checks below are for that.
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                           L"MS Sans Serif");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE zero = {};
  GetTextExtentPoint32W(dc, L"0", 1, &zero);
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  Check(ppi == 96 && zero.cy == 13, "96 pixels per inch and a text height of 13, are " +
                                        std::to_string(ppi) + " and " + std::to_string(zero.cy));

  const RECT edit = ClientRectOf(k.Edit, k.main), convert = ClientRectOf(k.Convert, k.main),
             exit = ClientRectOf(k.Exit, k.main), label = ClientRectOf(k.Label, k.main);
  Check(SameRect(edit, 80, 16, 33, 21), "Max step box at (80,16 33x21), is " + RectText(edit));
  Check(SameRect(convert, 8, 48, 105, 25), "Convert at (8,48 105x25), is " + RectText(convert));
  Check(SameRect(exit, 8, 80, 105, 25), "Exit at (8,80 105x25), is " + RectText(exit));
  // The label's size follows its text in the font at hand.
  Check(label.left == 7 && label.top == 18 && label.bottom - label.top == 13 && label.right <= edit.left,
        "label at (7,18), 13 high, left of the box, is " + RectText(label));

  CheckEq(TextOf(k.Label), std::wstring(L"Max step, mm:"), "label caption");
  CheckEq(TextOf(k.Edit), std::wstring(L"0.1"), "Max step box starts at 0.1");
  Check(!(GetWindowLongW(k.Convert, GWL_STYLE) & BS_DEFPUSHBUTTON) &&
            !(GetWindowLongW(k.Exit, GWL_STYLE) & BS_DEFPUSHBUTTON) && !GetDlgItem(k.main, IDOK) &&
            !GetDlgItem(k.main, IDCANCEL),
        "no default and no cancel button");

  Check(k.Active() == k.main, "the main window is the active window");
  Check(k.Focus() == k.Convert, "Convert has the focus at start");
  Check(GetNextDlgTabItem(k.main, k.Convert, FALSE) == k.Edit &&
            GetNextDlgTabItem(k.main, k.Edit, FALSE) == k.Exit &&
            GetNextDlgTabItem(k.main, k.Exit, FALSE) == k.Convert &&
            GetNextDlgTabItem(k.main, k.Convert, TRUE) == k.Exit,
        "tab order Convert, Max step, Exit");
}

}  // namespace

// Leaves the program in a state to be photographed: prints "READY x y w h"
// (the screen rectangle to keep) and waits for a line on standard input.
int Pose(const std::wstring& exe, const std::wstring& what) {
  Kestrow k(exe);
  HWND shown = k.main;
  HWND box = nullptr;
  if (what == L"box") {
    k.SetStep(L"0,1");
    k.Click(k.Convert);
    box = k.WaitForModal();
    if (!box) return 1;
    shown = box;
  }
  Sleep(500);  // let the last paint reach the screen; only a picture depends on it
  RECT r;
  GetWindowRect(shown, &r);
  if (box) {
    RECT m;
    GetWindowRect(k.main, &m);
    UnionRect(&r, &r, &m);
  }
  std::printf("READY %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  std::fflush(stdout);
  char line[16];
  std::fgets(line, sizeof line, stdin);
  if (box) PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  k.WaitGone(box);
  k.Click(k.Exit);
  return k.WaitExit() == 0 ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"--pose") return Pose(argv[2], argv[3]);
  if (argc != 4) {
    std::printf("usage: KestrowDriver <Kestrow.exe> <work folder> <fixture folder>\n");
    return 2;
  }
  std::wstring exe = argv[1];
  for (wchar_t& c : exe)
    if (c == L'/') c = L'\\';
  const std::wstring work = std::wstring(argv[2]) + L"\\", fixtures = std::wstring(argv[3]) + L"\\";
  // A name outside any 8-bit code page: the program must still open it.
  const std::wstring source = work + L"Fräs-Teil \u03a9\u0416.txt";
  const std::wstring output = work + L"Fräs-Teil \u03a9\u0416_KW.ngc";
  const std::wstring empty = work + L"empty.txt", locked = work + L"locked.txt", deep = work + L"deep.txt";
  WriteBytes(source, ReadBytes(fixtures + L"part.txt"));
  WriteBytes(empty, "");
  WriteBytes(locked, "G00 Z5\r\n");
  WriteBytes(deep, "G00 Z5\r\nG01 Z-1000000000 F100\r\nG00 Z5\r\n");
  DeleteFileW(output.c_str());
  DeleteFileW((work + L"empty_KW.ngc").c_str());

  {
    Kestrow k(exe);
    CheckLayout(k);

    for (const wchar_t* bad : {L"0,1", L"10", L""}) {
      const std::string when = "Max step \"" + kw::Narrow(bad) + "\"";
      k.SetStep(bad);
      k.Click(k.Convert);
      k.ExpectBox(L"Incorrect Max step value.", L"Error", when);
      Check(WaitUntil([&] { return k.Focus() == k.Convert; }), when + ": Convert has the focus again");
    }

    // A cancelled dialog shows nothing: the next box is the next click's.
    k.SetStep(L"0.1");
    k.Click(k.Convert);
    HWND fileBox;
    HWND dlg = k.WaitForDialog("first Convert", &fileBox);
    if (dlg) {
      CheckEq(TextOf(fileBox), std::wstring(), "the file-name box starts empty");
      HWND filter = GetDlgItem(dlg, 0x470);
      wchar_t entry[64] = {};
      SendMessageW(filter, CB_GETLBTEXT, 0, LPARAM(entry));
      CheckEq(std::wstring(entry), std::wstring(L"Trevane G-Code"), "first filter entry");
      SendMessageW(filter, CB_GETLBTEXT, 1, LPARAM(entry));
      CheckEq(std::wstring(entry), std::wstring(L"Any file"), "second filter entry");
      CheckEq(int(SendMessageW(filter, CB_GETCOUNT, 0, 0)), 2, "two filter entries");
      CheckEq(int(SendMessageW(filter, CB_GETCURSEL, 0, 0)), 0, "the first filter entry is selected");
      HWND readOnly = GetDlgItem(dlg, 0x410);
      Check(readOnly && IsWindowVisible(readOnly), "the read-only box is shown");
      PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDCANCEL)));
      Check(k.WaitGone(dlg), "the dialog closes with Cancel");
      Check(IsWindowEnabled(k.Edit), "after a cancel the Max step box is enabled");
    }
    k.SetStep(L" 10 ");
    k.Click(k.Convert);
    k.ExpectBox(L"Incorrect Max step value.", L"Error", "after the cancel, Max step \" 10 \"");

    // A real conversion, of a file named outside the code page.
    k.SetStep(L" 0.1 ");
    k.Click(k.Convert);
    dlg = k.WaitForDialog("second Convert", &fileBox);
    if (dlg) {
      HWND filter = GetDlgItem(dlg, 0x470);
      SendMessageW(filter, CB_SETCURSEL, 1, 0);
      // As a user's pick would: the selection ends, then changes.
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), LPARAM(filter));
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), LPARAM(filter));
      k.Choose(dlg, fileBox, source);
      k.ExpectBox(L"Done.", L"Info", "a real conversion");
      Check(ReadBytes(output) == ReadBytes(fixtures + L"part_KW.ngc"), "the output file is byte for byte right");
    }

    // The dialog comes back with the last path and filter; an empty file.
    k.Click(k.Convert);
    dlg = k.WaitForDialog("third Convert", &fileBox);
    if (dlg) {
      // The system dialog may show the folder part as its current folder.
      const std::wstring name = source.substr(source.find_last_of(L'\\') + 1);
      Check(TextOf(fileBox) == source || TextOf(fileBox) == name,
            "the file-name box holds the last chosen file: \"" + kw::Narrow(TextOf(fileBox)) + "\"");
      CheckEq(int(SendMessageW(GetDlgItem(dlg, 0x470), CB_GETCURSEL, 0, 0)), 1, "the last filter entry is selected");
      k.Choose(dlg, fileBox, empty);
      k.ExpectBox(L"File is empty.", L"Error", "an empty file", [&] {
        Check(!IsWindowEnabled(k.Edit), "the Max step box is disabled behind \"File is empty.\"");
      });
      k.ExpectBox(L"Done.", L"Info", "an empty file, then");
      Check(IsWindowEnabled(k.Edit), "the Max step box is enabled again");
      Check(!Exists(work + L"empty_KW.ngc"), "no output for an empty file");
    }

    // A source another program holds open for writing cannot be read.
    HANDLE hold = CreateFileW(locked.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(hold != INVALID_HANDLE_VALUE, "the test holds a source open for writing");
    k.Click(k.Convert);
    dlg = k.WaitForDialog("fourth Convert", &fileBox);
    if (dlg) {
      k.Choose(dlg, fileBox, locked);
      k.ExpectBox(L"Done.", L"Info", "an unreadable source");
      HWND box = k.WaitForModal();
      std::wstring text;
      if (box)
        for (HWND h : Descendants(box))
          if (ClassOf(h) == L"Static" && !TextOf(h).empty()) text = TextOf(h);
      Check(text.rfind(L"Cannot open file \"" + locked + L"\".", 0) == 0 && !text.empty() && text.back() == L'.',
            "the error display names the file and ends in \".\": \"" + kw::Narrow(text) + "\"");
      k.ExpectBox(text, L"Kestrow", "the error display");
    }
    CloseHandle(hold);

    // A run stopped while converting.
    k.Click(k.Convert);
    dlg = k.WaitForDialog("fifth Convert", &fileBox);
    if (dlg) {
      k.Choose(dlg, fileBox, deep);
      k.ExpectBox(L"Incorrect file format.", L"Error", "a plunge of too many passes");
      k.ExpectBox(L"Too many passes.", L"Kestrow", "then the error display");
    }

    k.Click(k.Exit);
    CheckEq(k.WaitExit(), DWORD(0), "Exit ends the program with exit code 0");
  }

  {
    // The keyboard: Tab order, Enter and Escape in the box do nothing, Enter
    // presses the focused button.
    Kestrow k(exe);
    k.SetStep(L"0,1");
    k.Key(k.Convert, WM_KEYDOWN, VK_RETURN);
    k.ExpectBox(L"Incorrect Max step value.", L"Error", "Enter on Convert");
    Check(WaitUntil([&] { return k.Focus() == k.Convert; }), "Convert has the focus again");
    k.Key(k.Convert, WM_KEYDOWN, VK_SPACE);
    k.Key(k.Convert, WM_KEYUP, VK_SPACE, 0xC0000001);
    k.ExpectBox(L"Incorrect Max step value.", L"Error", "Space on Convert");
    Check(WaitUntil([&] { return k.Focus() == k.Convert; }), "Convert has the focus again");
    k.SetStep(L"0.1");
    k.Key(k.Convert, WM_KEYDOWN, VK_TAB);
    Check(WaitUntil([&] { return k.Focus() == k.Edit; }), "Tab from Convert goes to the Max step box");
    k.Key(k.Edit, WM_KEYDOWN, VK_RETURN);
    k.Key(k.Edit, WM_KEYDOWN, VK_ESCAPE);
    k.Key(k.Edit, WM_KEYDOWN, VK_TAB);
    Check(WaitUntil([&] { return k.Focus() == k.Exit; }), "Tab from the Max step box goes to Exit");
    Check(TopWindows(k.Pid(), L"#32770").empty() &&
              IsWindowVisible(k.main) && IsWindowEnabled(k.main),
          "Enter and Escape in the Max step box do nothing");
    k.Key(k.Exit, WM_KEYDOWN, VK_TAB);
    Check(WaitUntil([&] { return k.Focus() == k.Convert; }), "Tab from Exit goes back to Convert");
    k.Key(k.Convert, WM_KEYDOWN, VK_TAB);
    Check(WaitUntil([&] { return k.Focus() == k.Edit; }), "and on to the Max step box");
    k.Key(k.Edit, WM_KEYDOWN, VK_TAB);
    Check(WaitUntil([&] { return k.Focus() == k.Exit; }), "and to Exit");
    k.Key(k.Exit, WM_KEYDOWN, VK_RETURN);
    CheckEq(k.WaitExit(), DWORD(0), "Enter on Exit ends the program with exit code 0");
  }
  {
    Kestrow k(exe);
    PostMessageW(k.main, WM_SYSCOMMAND, SC_CLOSE, 0);
    CheckEq(k.WaitExit(), DWORD(0), "the close box ends the program with exit code 0");
  }
  {
    Kestrow k(exe);
    k.Key(k.Convert, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
    CheckEq(k.WaitExit(), DWORD(0), "Alt+F4 ends the program with exit code 0");
  }

  std::printf("%s: %d failure(s)\n", g_failures ? "FAILED" : "PASSED", g_failures);
  return g_failures ? 1 : 0;
}
