#include "cli/CheckJson.h"

#include <cmath>

#include "convert/Refusal.h"
#include "files/SourceText.h"
#include "json/JsonWriter.h"
#include "number/Text.h"

namespace kw {
namespace {

// Line `number` (from 1) of `source`, as the conversion counts lines.
std::string_view LineOf(std::string_view source, std::size_t number) {
  LineCursor lines(CutAtNul(source));
  std::string_view line;
  for (std::size_t i = 1; lines.Next(line); ++i)
    if (i == number) return line;
  return {};
}

// Seconds to the millisecond: the times are estimates, their last bits noise.
double Seconds(const MachiningTime& time) { return std::round(time.Minutes * 60000) / 1000; }

JsonArray Cutters(const RunReport& report) {
  JsonArray all;
  for (const RunReport::CutterUse& c : report.Cutters) {
    JsonObject o;
    if (c.Tool >= 0)
      o.Integer("tool", c.Tool);
    else
      o.Null("tool");
    o.String("shape", c.Shape).Number("diameter_mm", c.DiameterMm);
    if (c.Shape == "v")
      o.Number("angle_deg", c.AngleDeg);
    else
      o.Null("angle_deg");
    all.Object(o.String("from", c.From));
  }
  return all;
}

}  // namespace

std::string CutterNote(const RunReport& report) {
  if (!report.CutterGiven) return kNoCutterNote;
  return "--cutter program: the program names no cutter for its tools: cleared space known "
         "from retraced paths only";
}

std::string CutterLine(const RunReport::CutterUse& c) {
  std::string s = c.Tool >= 0 ? "T" + std::to_string(c.Tool) + " " : "";
  s += c.Shape + " " + ShortestText(c.DiameterMm) + " mm";
  if (c.Shape == "v") s += " " + ShortestText(c.AngleDeg) + " deg";
  return s + " (" + c.From + ")";
}

CheckRefusal RefusalOf(std::exception_ptr error, const std::string& complaint,
                       std::string_view source) {
  CheckRefusal refusal{0, complaint, ""};
  if (!error) return refusal;
  try {
    std::rethrow_exception(error);
  } catch (const ERefused& e) {
    // "Line 12: <reason>: <the line>[: <hint>]", the line as ERefused shows it.
    const std::string head = "Line " + std::to_string(e.LineNumber()) + ": " + e.Reason();
    const std::string hint = e.Hint().empty() ? "" : ": " + e.Hint();
    if (complaint.size() >= head.size() + hint.size() && complaint.starts_with(head) &&
        complaint.ends_with(hint)) {
      refusal.Line = e.LineNumber();
      refusal.Reason = e.Reason();
      refusal.Hint = e.Hint();
      const std::string shown =
          complaint.substr(head.size(), complaint.size() - head.size() - hint.size());
      refusal.Text = shown.size() >= 2 ? shown.substr(2) : "";  // after ": "
    }
  } catch (...) {
  }
  return refusal;
}

std::string CheckJson(const std::string& file, const RunReport& report, const CheckTimes& times,
                      const CheckRefusal* refusal) {
  JsonObject o;
  o.String("file", file);
  if (refusal) {
    JsonObject why;
    if (refusal->Line)
      why.Integer("line", static_cast<std::int64_t>(refusal->Line));
    else
      why.Null("line");
    why.String("reason", refusal->Reason);
    if (refusal->Line)
      why.String("text", refusal->Text);
    else
      why.Null("text");
    if (!refusal->Hint.empty()) why.String("hint", refusal->Hint);
    return o.Object("refused", why).Text();
  }
  o.String("rules", report.Used == Rules::Line ? "line" : "general");
  if (report.Units.Mm || report.Units.Inch)
    o.String("units", report.Units.Text());
  else
    o.Null("units");  // the program names none, and runs in mm
  o.Integer("cuts", report.Cuts)
      .Integer("passes", report.Passes)
      .NumberText("deepest", report.Deepest.Text())
      .String("deepest_unit", report.Inch ? "inch" : "mm")
      .Bool("rewritten", report.Rewritten)
      .Array("cutters", Cutters(report));
  if (report.Cutters.empty()) o.String("cutter_note", CutterNote(report));
  o.Integer("lines_left_out", report.LinesLeftOut)
      .Integer("rapids_into_cleared", report.RapidsIntoCleared)
      .Object("time_s", JsonObject()
                            .Number("source", Seconds(times.Source))
                            .Number("output", Seconds(times.Output))
                            .Bool("source_at_least", times.Source.AtLeast)
                            .Bool("output_at_least", times.Output.AtLeast))
      .Number("rapid_mm_per_min", times.RapidRate);
  return o.Text();
}

}  // namespace kw
