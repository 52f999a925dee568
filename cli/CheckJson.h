// What --check found for one file, for scripts: one JSON object on one
// line (JSON Lines, a line a file).  Built from the run's report, the
// machining times and, for a file not converted, why; a field more is a
// line more here.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "convert/RunReport.h"
#include "toolpath/Toolpath.h"

namespace kw {

// What a check can say of the cleared space, with no cutter given.
inline constexpr char kNoCutterNote[] =
    "no cutter given: cleared space known from retraced paths only";

struct CheckTimes {
  MachiningTime Source, Output;
  double RapidRate = kDefaultRapidRate;  // mm per minute
};

// Why a file was not converted: the line that stops it (0 where the error
// names none), the reason, and the line as the message shows it.
struct CheckRefusal {
  std::size_t Line = 0;
  std::string Reason, Text;
  std::string Hint;  // what the user can do about it, if the message says
};

// What the check says of the cleared space where no cutter was used.
std::string CutterNote(const RunReport& report);
// "T1 flat 1.5 mm (--cutter program, line 6)".
std::string CutterLine(const RunReport::CutterUse& cutter);

// The parts of `complaint`, the message of `error`: a refusal's line
// number, reason and shown line, found against line `Line` of `source`;
// any other error is its message alone.
CheckRefusal RefusalOf(std::exception_ptr error, const std::string& complaint,
                       std::string_view source);

// The object for `file`: what the run did and the times, or, with a
// refusal, why nothing was converted.
std::string CheckJson(const std::string& file, const RunReport& report, const CheckTimes& times,
                      const CheckRefusal* refusal);

}  // namespace kw
