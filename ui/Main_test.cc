// The Convert click and the rest of the window's logic, against a scripted
// stand-in for the window system: edit box, buttons, open dialog, boxes.
#include "ui/Main.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "files/OutputPath.h"

namespace kw::ui {
namespace {

struct Box {
  std::string text, caption;
  TMsgIcon icon;
  bool editEnabled;  // the Max step box's state while the box is up
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "{\"" << b.text << "\", \"" << b.caption << "\", "
            << (b.icon == mbIconStop ? "stop" : "information")
            << (b.editEnabled ? ", enabled}" : ", disabled}");
}

template <class Base>
class FakeControl : public Base {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override { text = t; }
  bool Enabled() const override { return enabled; }
  void SetEnabled(bool e) override { enabled = e; }
  std::string text;
  bool enabled = true;
};

// Plays the user's part in the open dialog: each showing takes the next
// scripted answer, a path or a cancel (nullopt).
class FakeOpenDialog : public TOpenDialog {
 public:
  bool Execute() override {
    shownWith.push_back({InitialDir, FileName});
    if (answers.empty()) throw std::logic_error("open dialog shown unexpectedly");
    const std::optional<std::string> answer = answers.front();
    answers.pop_front();
    if (!answer) return false;
    FileName = *answer;
    return true;
  }
  struct Showing {
    std::string initialDir, fileName;
  };
  std::deque<std::optional<std::string>> answers;
  std::vector<Showing> shownWith;
};

class FakeApplication : public TApplication {
 public:
  void ShowMessageBox(const std::string& Text, const std::string& Caption,
                      TMsgIcon Icon) override {
    boxes.push_back({Text, Caption, Icon, edit && edit->Enabled()});
  }
  std::string ExeName() const override { return "C:\\Program Files\\Kestrow\\Kestrow.exe"; }
  std::vector<Box> boxes;
  const TEdit* edit = nullptr;
};

class FakeFactory : public TComponentFactory {
 public:
  TComponent& Create(const TComponentDesc& desc) override {
    std::unique_ptr<TComponent> c;
    switch (desc.Kind) {
      case TComponentKind::Label: c = Make<FakeControl<TLabel>>(desc); break;
      case TComponentKind::Edit: c = Make<FakeControl<TEdit>>(desc); break;
      case TComponentKind::Button: c = Make<FakeControl<TButton>>(desc); break;
      case TComponentKind::OpenDialog: {
        auto d = std::make_unique<FakeOpenDialog>();
        d->Filter = desc.Text;
        d->Options = desc.Options;
        c = std::move(d);
        break;
      }
      case TComponentKind::XPManifest: c = std::make_unique<TXPManifest>(); break;
    }
    made.push_back(std::move(c));
    return *made.back();
  }
  template <class T>
  static std::unique_ptr<T> Make(const TComponentDesc& desc) {
    auto c = std::make_unique<T>();
    c->text = desc.Text;
    return c;
  }
  std::vector<std::unique_ptr<TComponent>> made;
};

class FakeWindow : public TFormWindow {
 public:
  void Close() override { ++closed; }
  int closed = 0;
};

// What the scripted conversion saw and answers.
struct ScriptedRun {
  ConversionResult result;
  std::vector<std::string> paths;
  std::vector<double> steps;
  std::vector<bool> editEnabled;
};
ScriptedRun* g_run = nullptr;
const TEdit* g_edit = nullptr;

ConversionResult ScriptedConvert(const std::string& SourcePath, double MaxStep) {
  g_run->paths.push_back(SourcePath);
  g_run->steps.push_back(MaxStep);
  g_run->editEnabled.push_back(g_edit->Enabled());
  return g_run->result;
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.Window = &window;
    LoadForm(form, MainFormDesc, factory);
    app.Title = "Kestrow";
    app.edit = form.Edit;
    g_run = &run;
    g_edit = form.Edit;
    form.Convert = &ScriptedConvert;
  }
  void TearDown() override { g_run = nullptr; }

  FakeOpenDialog& Dialog() { return static_cast<FakeOpenDialog&>(*form.OpenDialog); }
  void Click(const std::string& step) {
    form.Edit->SetText(step);
    form.Button->OnClick(form.Button);
  }

  FakeApplication app;
  FakeFactory factory;
  FakeWindow window;
  TMainForm form{app};
  ScriptedRun run;
};

const Box kDoneBox{"Done.", "Info", mbIconInformation, true};

ConversionResult Result(bool emptyFile, bool failed, std::exception_ptr error) {
  ConversionResult r;
  r.EmptyFile = emptyFile;
  r.Failed = failed;
  r.Error = std::move(error);
  return r;
}

TEST_F(MainFormTest, LoadsEveryComponentFromTheDescription) {
  ASSERT_TRUE(form.XPManifest1 && form.OpenDialog && form.Edit && form.Button && form.Label1 &&
              form.ExitButton);
  EXPECT_EQ(form.Edit->Text(), "0.1");
  EXPECT_EQ(form.Label1->Text(), "Max step, mm:");
  EXPECT_EQ(form.Button->Text(), "Convert");
  EXPECT_EQ(form.ExitButton->Text(), "Exit");
  EXPECT_TRUE(form.Button->OnClick && form.ExitButton->OnClick);
  EXPECT_EQ(form.OpenDialog->Filter, "Trevane G-Code|*.txt|Any file|*.*");
  EXPECT_EQ(form.OpenDialog->Options, ofFileMustExist | ofEnableSizing | ofForceShowHidden);
  EXPECT_EQ(form.OpenDialog->FilterIndex, 1);
}

TEST(FormLoad, RefusesADescriptionNamingWhatTheFormLacks) {
  FakeApplication app;
  FakeFactory factory;
  TMainForm form(app);
  const TComponentDesc stray[] = {
      {TComponentKind::Edit, "Edit2", 0, 0, 1, 1, "", 0, nullptr, 0}};
  TFormDesc desc = MainFormDesc;
  desc.Components = stray;
  EXPECT_THROW(LoadForm(form, desc, factory), std::logic_error);
  const TComponentDesc badHandler[] = {
      {TComponentKind::Button, "Button", 0, 0, 1, 1, "", 0, "ButtonClik", 0}};
  desc.Components = badHandler;
  EXPECT_THROW(LoadForm(form, desc, factory), std::logic_error);
}

TEST_F(MainFormTest, RefusesAMaxStepNotStrictlyBetween0And10) {
  for (const char* text : {"0,1", "10", "0", "-1", "", "   ", "abc", "0.1mm", "9.99999999999999999",
                           "10.0000000000000001", "1e400", "-0", "1,5"}) {
    SCOPED_TRACE(std::string("Max step \"") + text + "\"");
    app.boxes.clear();
    Click(text);
    EXPECT_EQ(app.boxes, (std::vector<Box>{{"Incorrect Max step value.", "Error", mbIconStop, true}}));
    EXPECT_TRUE(Dialog().shownWith.empty());
    EXPECT_TRUE(run.paths.empty());
  }
}

TEST_F(MainFormTest, AcceptsAMaxStepStrictlyBetween0And10) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"0.1", 0.1}, {"9.99", 9.99}, {" \t0.5 \r\n", 0.5}, {"1e-3", 0.001},
               {"9.9999999999999982", 9.9999999999999982}, {".5", 0.5}, {"+2.", 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Max step \"") + c.text + "\"");
    Dialog().answers.push_back(std::nullopt);
    app.boxes.clear();
    run.paths.clear();
    Click(c.text);
    ASSERT_EQ(Dialog().answers.size(), 0u) << "the dialog was not shown";
    EXPECT_TRUE(app.boxes.empty());
    Dialog().answers.push_back("C:\\cnc\\part.txt");
    run.steps.clear();
    Click(c.text);
    ASSERT_EQ(run.steps.size(), 1u);
    EXPECT_EQ(run.steps[0], c.value);
  }
}

TEST_F(MainFormTest, ACancelledDialogEndsTheClickSilently) {
  Dialog().answers.push_back(std::nullopt);
  Click("0.1");
  EXPECT_EQ(Dialog().shownWith.size(), 1u);
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_TRUE(run.paths.empty());
  EXPECT_TRUE(form.Edit->Enabled());
}

TEST_F(MainFormTest, ShowsTheBoxesOfEachKindOfRunInOrder) {
  const auto error = std::make_exception_ptr(std::runtime_error("Stream read error"));
  const Box errorBox{"Stream read error.", "Kestrow", mbIconStop, true};
  const struct {
    const char* run;
    ConversionResult result;
    std::vector<Box> boxes;
  } cases[] = {
      {"finished normally", Result(false, false, nullptr), {kDoneBox}},
      {"no lines", Result(true, false, nullptr), {{"File is empty.", "Error", mbIconStop, false}, kDoneBox}},
      {"error while reading", Result(false, false, error), {kDoneBox, errorBox}},
      {"error while converting", Result(false, true, error),
       {{"Incorrect file format.", "Error", mbIconStop, true}, errorBox}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    app.boxes.clear();
    run.editEnabled.clear();
    run.result = c.result;
    Dialog().answers.push_back("C:\\cnc\\part.txt");
    Click("0.1");
    EXPECT_EQ(app.boxes, c.boxes);
    EXPECT_EQ(run.editEnabled, std::vector<bool>{false}) << "the box is disabled during the run";
    EXPECT_TRUE(form.Edit->Enabled());
  }
}

TEST_F(MainFormTest, EachShowingStartsInTheExeFolderWithTheLastChoice) {
  Dialog().answers = {"  C:\\cnc\\part one.txt \t", std::nullopt, "D:\\b.txt"};
  Click("0.1");
  Dialog().InitialDir = "C:\\elsewhere\\";
  Click("0.1");
  Click("0.1");
  const auto& shown = Dialog().shownWith;
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& s : shown) EXPECT_EQ(s.initialDir, "C:\\Program Files\\Kestrow\\");
  EXPECT_EQ(shown[0].fileName, "");
  EXPECT_EQ(shown[1].fileName, "  C:\\cnc\\part one.txt \t");
  EXPECT_EQ(shown[2].fileName, "  C:\\cnc\\part one.txt \t") << "a cancel keeps the last path";
  EXPECT_EQ(run.paths, (std::vector<std::string>{"C:\\cnc\\part one.txt", "D:\\b.txt"}));
}

TEST_F(MainFormTest, ExitClosesTheWindow) {
  form.ExitButton->OnClick(form.ExitButton);
  EXPECT_EQ(window.closed, 1);
  EXPECT_TRUE(app.boxes.empty());
}

TEST_F(MainFormTest, AnErrorEscapingAHandlerGoesToTheErrorDisplay) {
  // The scripted dialog has no answer left: it raises.
  form.Edit->SetText("0.1");
  RunHandler(app, form.Button->OnClick, form.Button);
  EXPECT_EQ(app.boxes, (std::vector<Box>{{"open dialog shown unexpectedly.", "Kestrow", mbIconStop, true}}));
  // The program carries on: the next click runs as usual.
  app.boxes.clear();
  Click("0,1");
  EXPECT_EQ(app.boxes, (std::vector<Box>{{"Incorrect Max step value.", "Error", mbIconStop, true}}));
}

TEST(ErrorDisplay, AddsAFullStopAfterACharacterBeyondIt) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {{"Floating point overflow", "Floating point overflow."},
               {"Cannot open file \"C:\\a.txt\". Access is denied.",
                "Cannot open file \"C:\\a.txt\". Access is denied."},
               {"System error code (5)", "System error code (5)"},
               {"ends in a dash -", "ends in a dash -"},
               {"ends in a digit 7", "ends in a digit 7."},
               {"", ""}};
  for (const auto& c : cases) {
    FakeApplication app;
    app.Title = "Kestrow";
    app.ShowException(std::make_exception_ptr(std::runtime_error(c.message)));
    EXPECT_EQ(app.boxes, (std::vector<Box>{{c.shown, "Kestrow", mbIconStop, false}}));
  }
}

// The real conversion behind the click, on files.
TEST_F(MainFormTest, ConvertsARealFileAndReportsAMissingOne) {
  form.Convert = &kw::ConvertFile;
  test::TempDir dir;
  const std::string source = dir / "part.txt";
  test::WriteFile(source, "G00 X1 Y2 Z5\nG01 Z-0.25 F100\nG01 X3\nG00 Z5\n");
  Dialog().answers = {source, dir / "missing.txt"};
  Click("0.1");
  EXPECT_EQ(app.boxes, std::vector<Box>{kDoneBox});
  EXPECT_TRUE(test::Exists(OutputPathFor(source)));

  app.boxes.clear();
  Click("0.1");
  ASSERT_EQ(app.boxes.size(), 2u);
  EXPECT_EQ(app.boxes[0], kDoneBox);
  EXPECT_EQ(app.boxes[1].caption, "Kestrow");
  EXPECT_EQ(app.boxes[1].text.rfind("Cannot open file", 0), 0u) << app.boxes[1].text;
  EXPECT_EQ(app.boxes[1].text.back(), '.');
}

}  // namespace
}  // namespace kw::ui
