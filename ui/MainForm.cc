// The stored description of the main window, in pixels at 96 pixels per
// inch for a text height of 13.
#include "ui/Main.h"

namespace kw::ui {
namespace {

using K = TComponentKind;

constexpr TComponentDesc kComponents[] = {
    // Kind, Name, Left, Top, Width, Height, Text, TabOrder, OnClick, Options
    {K::XPManifest, "XPManifest1", 0, 0, 0, 0, nullptr, -1, nullptr, 0},
    {K::OpenDialog, "OpenDialog", 0, 0, 0, 0, "Trevane G-Code|*.txt|Any file|*.*", -1, nullptr,
     ofFileMustExist | ofEnableSizing | ofForceShowHidden},
    {K::Edit, "Edit", 80, 16, 33, 21, "0.1", 1, nullptr, 0},
    {K::Button, "Button", 8, 48, 105, 25, "Convert", 0, "ButtonClick", 0},
    {K::Label, "Label1", 7, 18, 68, 13, "Max step, mm:", -1, nullptr, 0},
    {K::Button, "ExitButton", 8, 80, 105, 25, "Exit", 2, "ExitButtonClick", 0},
};

}  // namespace

const TFormDesc MainFormDesc = {
    "MainForm", "Kestrow", 454, 230, 121, 113, "MS Sans Serif", -11, 13, "FormCreate",
    kComponents,
};

}  // namespace kw::ui
