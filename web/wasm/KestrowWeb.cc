// The C interface the web page calls in its worker: a conversion from bytes
// to bytes with the run's report, and the toolpath of a program.
//
// Each call keeps its result in this module until the next call of the
// same kind; the page copies what it needs out of the module's memory.
// Strings handed back are JSON objects, built here so that the page reads
// every figure exactly as the command line prints it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CheckJson.h"
#include "convert/ConvertFile.h"
#include "convert/Messages.h"
#include "convert/Refusal.h"
#include "files/Progress.h"
#include "files/RunErrors.h"
#include "number/NumberSyntax.h"
#include "number/Text.h"
#include "stock/Cutter.h"
#include "toolpath/Toolpath.h"
#include "web/wasm/StockPicture.h"

namespace {

// The figure the page shows now and then while a program is read.
EM_JS(void, ReportProgress, (double fraction), {
  if (Module["onProgress"]) Module["onProgress"](fraction);
});

// A conversion's progress, as the share of the source its rules have read,
// told to the page whenever it has grown by a hundredth (or started again,
// when the automatic choice turns to the general rules).
class ConversionProgress : public kw::Progress {
 public:
  explicit ConversionProgress(std::size_t total) : total_(total) {}
  void Show(std::size_t read) override {
    if (total_ == 0) return;
    const double fraction = read >= total_ ? 1.0 : static_cast<double>(read) / static_cast<double>(total_);
    if (fraction < last_ || fraction >= last_ + 0.01) {
      last_ = fraction;
      ReportProgress(fraction);
    }
  }

 private:
  std::size_t total_;
  double last_ = 0;
};

void AppendJson(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 32) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;  // bytes above 127 pass as they are; the page decodes them leniently
    }
  }
  out += '"';
}

void Field(std::string& out, const char* name, std::string_view text) {
  if (out.size() > 1) out += ',';
  AppendJson(out, name);
  out += ':';
  AppendJson(out, text);
}

void Field(std::string& out, const char* name, double number) {
  if (out.size() > 1) out += ',';
  AppendJson(out, name);
  out += ':';
  // Integers and the lengths and times here fit a double's shortest text.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", number);
  out += buffer;
}

void Field(std::string& out, const char* name, bool flag) {
  if (out.size() > 1) out += ',';
  AppendJson(out, name);
  out += flag ? ":true" : ":false";
}

void Field(std::string& out, const char* name, const std::vector<std::string>& texts) {
  if (out.size() > 1) out += ',';
  AppendJson(out, name);
  out += ":[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    AppendJson(out, texts[i]);
  }
  out += ']';
}

// What --check says of the lines the general rules left out and the rapids
// they accepted into cleared space; empty where there were none.
std::string LeftOutText(const kw::RunReport& run) {
  if (run.LinesLeftOut == 0 && run.RapidsIntoCleared == 0) return {};
  return std::to_string(run.LinesLeftOut) + (run.LinesLeftOut == 1 ? " line" : " lines") +
         " left out where the pass before ran them, " + std::to_string(run.RapidsIntoCleared) +
         (run.RapidsIntoCleared == 1 ? " rapid" : " rapids") + " below Z 0 into cleared space";
}

struct Conversion {
  // A buffer is not assigned over; each run starts a fresh one.
  std::unique_ptr<kw::OutputBuffer> Output = std::make_unique<kw::OutputBuffer>();
  std::vector<std::pair<const char*, std::size_t>> Pieces;
  std::string Report;
} g_conversion;

struct Stock {
  kw::StockPicture Picture;
  std::string Info;
} g_stock;

struct Path {
  kw::Toolpath Moves;
  std::string Info;
} g_path;

// The line an error names, if it names one (a refusal; the page reads
// others' "Line 3 ..." from their text).
std::size_t LineOf(std::exception_ptr error) {
  if (!error) return 0;
  try {
    std::rethrow_exception(error);
  } catch (const kw::ERefused& e) {
    return e.LineNumber();
  } catch (...) {
  }
  return 0;
}

}  // namespace

extern "C" {

void KwReleaseOutput();

// The Max step as the window reads it from its box: the value, or -1 when
// the box's text is refused ("Incorrect Max step value.").
EMSCRIPTEN_KEEPALIVE double KwMaxStep(const char* text, std::size_t size) {
  const double step = kw::ReadNumberOr0(kw::Trim(std::string_view(text, size)));
  return step > 0 && step < 10 ? step : -1;
}

// Converts `size` bytes at `source` with the Max step box's text, the
// rules (0 auto, 1 line, 2 general) and the cutter box's text, read as
// --cutter reads it (empty: no cutter).  Returns 0 when the output is
// complete (KwOutputSize, KwOutputPiece...), 1 otherwise; KwReport tells either way.
EMSCRIPTEN_KEEPALIVE int KwConvert(const char* source, std::size_t size, const char* step,
                                   std::size_t stepSize, int rules, const char* cutterText,
                                   std::size_t cutterSize) {
  KwReleaseOutput();
  std::string& report = g_conversion.Report;
  report = "{";
  const double maxStep = KwMaxStep(step, stepSize);
  if (maxStep < 0) {
    Field(report, "status", std::string_view("step"));
    Field(report, "message", std::string_view(kw::kIncorrectMaxStep));
    report += '}';
    return 1;
  }
  kw::CutterOption cutter;
  const std::string_view cutterBox = kw::Trim(std::string_view(cutterText, cutterSize));
  if (!cutterBox.empty()) {
    std::string why;
    const std::optional<kw::CutterOption> read = kw::ReadCutterOption(cutterBox, why);
    if (!read) {
      Field(report, "status", std::string_view("cutter"));
      Field(report, "message", "Cutter " + std::string(cutterBox) + ": " + why);
      report += '}';
      return 1;
    }
    cutter = *read;
  }
  const kw::Rules chosen = rules == 1 ? kw::Rules::Line
                           : rules == 2 ? kw::Rules::General
                                        : kw::Rules::Auto;
  kw::ConversionResult r;
  std::string complaint;
  kw::OutputBuffer& out = *g_conversion.Output;
  try {
    ConversionProgress progress(size);
    const kw::ShowProgress shown(&progress);
    r = kw::ConvertText(std::string_view(source, size), maxStep, out, chosen, cutter);
    // What kestrow-cli says of the same run.
    if (r.EmptyFile)
      complaint = kw::kFileIsEmpty;
    else if (r.Error)
      complaint = kw::ErrorText(r.Error);
    else if (r.Failed)
      complaint = kw::kIncorrectFormat;
    if (complaint.empty())
      out.ForEachPiece([](const char* data, std::size_t n) { g_conversion.Pieces.emplace_back(data, n); });
  } catch (const std::bad_alloc&) {
    complaint = kw::ErrorDisplayText(kw::EOutOfMemory().what());
  }
  if (!complaint.empty()) {
    g_conversion.Output = std::make_unique<kw::OutputBuffer>();
    g_conversion.Pieces.clear();
    Field(report, "status", std::string_view(r.EmptyFile ? "empty" : "refused"));
    Field(report, "message", complaint);
    Field(report, "error", r.Error ? kw::ErrorDisplayText(kw::ErrorText(r.Error)) : std::string());
    Field(report, "line", static_cast<double>(LineOf(r.Error)));
    report += '}';
    return 1;
  }
  const kw::RunReport& run = r.Report;
  Field(report, "status", std::string_view(run.Cuts == 0 ? "unchanged" : "converted"));
  Field(report, "rules",
        std::string_view(run.Used == kw::Rules::Line ? "line rules" : "general rules"));
  Field(report, "units", run.Units.Text());
  Field(report, "rewritten", run.Rewritten);
  Field(report, "whyGeneral", run.WhyGeneral);
  Field(report, "cuts", static_cast<double>(run.Cuts));
  Field(report, "passes", static_cast<double>(run.Passes));
  Field(report, "deepest", run.Deepest.Text());
  Field(report, "inch", run.Inch);
  Field(report, "maxStep", maxStep);
  std::vector<std::string> cutters;
  for (const kw::RunReport::CutterUse& c : run.Cutters)
    cutters.push_back("cutter " + kw::CutterLine(c));
  Field(report, "cutters", cutters);
  Field(report, "cutterNote", run.Cutters.empty() ? kw::CutterNote(run) : std::string());
  Field(report, "leftOut", LeftOutText(run));
  report += '}';
  return 0;
}

// The output lies in pieces in the module's memory: their count, and each
// one's bytes and size.
EMSCRIPTEN_KEEPALIVE std::size_t KwOutputSize() { return g_conversion.Output->Size(); }
EMSCRIPTEN_KEEPALIVE std::size_t KwOutputPieces() { return g_conversion.Pieces.size(); }
EMSCRIPTEN_KEEPALIVE const char* KwOutputPiece(std::size_t i) { return g_conversion.Pieces[i].first; }
EMSCRIPTEN_KEEPALIVE std::size_t KwOutputPieceSize(std::size_t i) { return g_conversion.Pieces[i].second; }
EMSCRIPTEN_KEEPALIVE const char* KwReport() { return g_conversion.Report.c_str(); }
EMSCRIPTEN_KEEPALIVE void KwReleaseOutput() {
  g_conversion.Output = std::make_unique<kw::OutputBuffer>();
  g_conversion.Pieces = {};
  g_conversion.Report.clear();
}

// Reads the toolpath of `size` bytes; returns its number of segments
// (KwPathPoints, KwPathLines, KwPathKinds) and KwPathInfo tells the rest.
EMSCRIPTEN_KEEPALIVE std::size_t KwToolpath(const char* source, std::size_t size) {
  g_path = {};
  try {
    g_path.Moves = kw::ToolpathOf(std::string_view(source, size), [](double fraction) {
      ReportProgress(fraction);
      return true;
    });
  } catch (const std::bad_alloc&) {
    g_path.Moves = {};
    g_path.Moves.StopReason = "out of memory";
  }
  const kw::Toolpath& p = g_path.Moves;
  std::string& info = g_path.Info;
  info = "{";
  Field(info, "segments", static_cast<double>(p.Segments()));
  Field(info, "lines", static_cast<double>(p.LineCount));
  Field(info, "inch", p.Inch);
  Field(info, "feedLength", p.FeedLength);
  Field(info, "rapidLength", p.RapidLength);
  Field(info, "feedMinutes", p.FeedMinutes);
  Field(info, "feedUnknown", p.FeedUnknown);
  Field(info, "duration", kw::DurationText(kw::MachiningTime{p.FeedMinutes, p.FeedUnknown}));
  // As kestrow-cli --check times it: rapids at its default rate.
  const kw::MachiningTime time = kw::MachiningTimeOf(p, kw::kDefaultRapidRate);
  Field(info, "minutes", time.Minutes);
  Field(info, "rapidRate", kw::kDefaultRapidRate);
  Field(info, "stopLine", static_cast<double>(p.StopLine));
  Field(info, "stopReason", p.StopReason);
  info += '}';
  return p.Segments();
}

EMSCRIPTEN_KEEPALIVE const float* KwPathPoints() { return g_path.Moves.Points.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* KwPathLines() { return g_path.Moves.Lines.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* KwPathKinds() {
  return reinterpret_cast<const std::uint8_t*>(g_path.Moves.Kinds.data());
}
EMSCRIPTEN_KEEPALIVE const char* KwPathInfo() { return g_path.Info.c_str(); }
EMSCRIPTEN_KEEPALIVE void KwReleasePath() { g_path = {}; }

// The picture of the material after `source` and after `output` (see
// StockPicture.h), drawn with the cutter's text (empty: the program's).
// Returns 0 when made (KwStockSource, KwStockOutput: Width × Height floats
// each), 1 otherwise; KwStockInfo tells either way.
EMSCRIPTEN_KEEPALIVE int KwStock(const char* source, std::size_t size, const char* output,
                                 std::size_t outputSize, const char* cutter,
                                 std::size_t cutterSize) {
  g_stock = {};
  kw::StockPicture& s = g_stock.Picture;
  try {
    s = kw::StockPictureOf(std::string_view(source, size), std::string_view(output, outputSize),
                           std::string_view(cutter, cutterSize));
  } catch (const std::bad_alloc&) {
    s = {};
    s.Error = "out of memory";
  }
  std::string& info = g_stock.Info;
  info = "{";
  Field(info, "error", s.Error);
  Field(info, "width", static_cast<double>(s.Width));
  Field(info, "height", static_cast<double>(s.Height));
  Field(info, "cell", s.Cell);
  Field(info, "x0", s.X0);
  Field(info, "y0", s.Y0);
  Field(info, "inch", s.Inch);
  Field(info, "cutter", s.Cutter);
  Field(info, "from", s.From);
  Field(info, "line", static_cast<double>(s.Line));
  Field(info, "lineWidth", s.LineWidth);
  Field(info, "widened", s.Widened);
  info += '}';
  return s.Error.empty() ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const float* KwStockSource() { return g_stock.Picture.Source.data(); }
EMSCRIPTEN_KEEPALIVE const float* KwStockOutput() { return g_stock.Picture.Output.data(); }
EMSCRIPTEN_KEEPALIVE const char* KwStockInfo() { return g_stock.Info.c_str(); }
EMSCRIPTEN_KEEPALIVE void KwReleaseStock() { g_stock = {}; }

}  // extern "C"
