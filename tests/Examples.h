// Three small programs and their exact conversions: a block that ends away
// from its start (repositioning between passes), one that closes on its
// start (none), and one whose block runs to the end of the file.
#pragma once

#include <string>
#include <vector>

namespace kw::test {

struct Example {
  const char* name;
  double maxStep;
  std::vector<std::string> source;
  std::vector<std::string> output;
  bool lineRules = true;  // the rules `auto` takes for it
};

inline const std::vector<Example> kExamples = {
    {"repositioning between passes",
     0.5,
     {"G90", "G00 Z2", "G00 X10 Y10", "G00 Z0.5", "G01 Z-1.6 F100", "G01 X20 Y10 F300",
      "G03 X25 Y15 I0 J5", "G02 X30 Y20 I5 J0", "G00 Z2", "G00 X0 Y0", "M05"},
     {"G90", "G00 Z2", "G00 X10 Y10", "G00 Z0.5",
      "G01 Z0 F100", "G01 X20 Y10 F300", "G03 X25 Y15 I0 J5", "G02 X30 Y20 I5 J0",
      "G00 Z2", "G00 X10 Y10", "G00 Z0.5",
      "G01 Z-0.4 F100", "G01 X20 Y10 F300", "G03 X25 Y15 I0 J5", "G02 X30 Y20 I5 J0",
      "G00 Z2", "G00 X10 Y10", "G00 Z0.1",
      "G01 Z-0.8 F100", "G01 X20 Y10 F300", "G03 X25 Y15 I0 J5", "G02 X30 Y20 I5 J0",
      "G00 Z2", "G00 X10 Y10", "G00 Z-0.3",
      "G01 Z-1.2 F100", "G01 X20 Y10 F300", "G03 X25 Y15 I0 J5", "G02 X30 Y20 I5 J0",
      "G00 Z2", "G00 X10 Y10", "G00 Z-0.7",
      "G01 Z-1.6 F100", "G01 X20 Y10 F300", "G03 X25 Y15 I0 J5", "G02 X30 Y20 I5 J0",
      "G00 Z2", "G00 X0 Y0", "M05"}},
    {"a closed block",
     0.5,
     {"G00 Z1", "G00 X0 Y0", "G00 Z0.2", "G01 Z-0.9 F80", "G01 X5 Y0", "G01 X5 Y5",
      "G01 X0 Y5", "G01 X0 Y0", "G00 Z1"},
     {"G00 Z1", "G00 X0 Y0", "G00 Z0.2",
      "G01 Z0 F80", "G01 X5 Y0", "G01 X5 Y5", "G01 X0 Y5", "G01 X0 Y0",
      "G01 Z-0.45 F80", "G01 X5 Y0", "G01 X5 Y5", "G01 X0 Y5", "G01 X0 Y0",
      "G01 Z-0.9 F80", "G01 X5 Y0", "G01 X5 Y5", "G01 X0 Y5", "G01 X0 Y0",
      "G00 Z1"}},
    // Repeating its M05 in every pass would plunge a stopped cutter: the
    // general rules cut the two passes below the stock's top and stop the
    // spindle once, the second plunging from a little above the first's
    // floor.
    {"the block runs to the end of the file and stops the spindle",
     0.25,
     {"G00 Z3", "G00 X5 Y5", "G01 Z-0.5 F60", "G01 X8 Y5", "G01 X8 Y9", "M05"},
     {"G00 Z3", "G00 X5 Y5",
      "G01 Z-0.25 F60", "G01 X8 Y5", "G01 X8 Y9",
      "G00 Z3", "G00 X5 Y5", "G00 Z0.75",
      "G01 Z-0.5 F60", "G01 X8 Y5", "G01 X8 Y9", "M05"},
     false},
};

}  // namespace kw::test
