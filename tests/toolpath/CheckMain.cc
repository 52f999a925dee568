// kestrow_toolpath_check SOURCE OUTPUT MAXSTEP [--cutter flat:D|ball:D|v:D:A] [--air-lines N]:
// runs a program and its conversion through the material model, with a
// point tool or the cutter given, and prints what fails, for trying the
// tool on programs from elsewhere; then, on a line of its own, each
// program's air: its feed path below Z 0 that removes no material; with
// --air-lines, the N lines of each that carry the most of it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/toolpath/Model.h"

namespace {
std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "1234.5 mm of 5678.9 mm below Z 0 (21.7 %, 3.21 min)"
std::string AirText(const kw::test::AirMeasure& air) {
  char b[160];
  if (air.BelowZeroMm > 0)
    std::snprintf(b, sizeof b, "%.1f mm of %.1f mm below Z 0 (%.1f %%, %.2f min)", air.AirMm,
                  air.BelowZeroMm, 100 * air.AirMm / air.BelowZeroMm, air.AirMinutes);
  else
    std::snprintf(b, sizeof b, "%.1f mm of %.1f mm below Z 0", air.AirMm, air.BelowZeroMm);
  return b;
}

// The `count` lines with the most air, most first.
void PrintAirLines(const char* program, const kw::test::AirMeasure& air, std::size_t count) {
  std::vector<std::pair<std::size_t, double>> lines = air.Lines;
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  lines.resize(std::min(lines.size(), count));
  for (const auto& [line, mm] : lines)
    std::printf("air: %s line %zu: %.2f mm\n", program, line, mm);
}

int Usage() {
  std::fprintf(stderr,
               "usage: kestrow_toolpath_check SOURCE OUTPUT MAXSTEP "
               "[--cutter flat:D|ball:D|v:D:ANGLE] [--air-lines N]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  kw::test::ModelOptions options;
  options.MaxStepMm = std::strtod(argv[3], nullptr);
  std::size_t airLines = 0;
  for (int i = 4; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return Usage();
    if (option == "--cutter") {
      options.Cutter = kw::test::ReadModelCutter(argv[i + 1]);
      if (!options.Cutter) return Usage();
    } else if (option == "--air-lines") {
      char* end = nullptr;
      const long n = std::strtol(argv[i + 1], &end, 10);
      if (*end != '\0' || n < 0) return Usage();
      airLines = static_cast<std::size_t>(n);
    } else {
      return Usage();
    }
  }
  const kw::test::ModelResult result =
      kw::test::RunToolpathModel(Read(argv[1]), Read(argv[2]), options);
  const std::string& problem = result.Problem;
  std::printf("%s\n",
              problem.empty() ? "toolpath model: all five properties hold" : problem.c_str());
  std::printf("air: output %s, source %s\n", AirText(result.Output).c_str(),
              AirText(result.Source).c_str());
  PrintAirLines("output", result.Output, airLines);
  PrintAirLines("source", result.Source, airLines);
  return problem.empty() ? 0 : 1;
}
