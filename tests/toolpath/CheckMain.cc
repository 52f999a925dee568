// kestrow_toolpath_check SOURCE OUTPUT MAXSTEP [--cutter flat:D|ball:D|v:D:A]:
// runs a program and its conversion through the material model, with a
// point tool or the cutter given, and prints what fails, for trying the
// tool on programs from elsewhere.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/toolpath/Model.h"

namespace {
std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Usage() {
  std::fprintf(stderr,
               "usage: kestrow_toolpath_check SOURCE OUTPUT MAXSTEP "
               "[--cutter flat:D|ball:D|v:D:ANGLE]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return Usage();
  kw::test::ModelOptions options;
  options.MaxStepMm = std::strtod(argv[3], nullptr);
  if (argc == 6) {
    if (std::string_view(argv[4]) != "--cutter") return Usage();
    options.Cutter = kw::test::ReadModelCutter(argv[5]);
    if (!options.Cutter) return Usage();
  }
  const std::string problem = kw::test::CheckToolpath(Read(argv[1]), Read(argv[2]), options);
  std::printf("%s\n",
              problem.empty() ? "toolpath model: all five properties hold" : problem.c_str());
  return problem.empty() ? 0 : 1;
}
