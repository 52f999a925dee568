// kestrow_toolpath_check SOURCE OUTPUT MAXSTEP: runs a program
// and its conversion through the material model and prints what fails,
// for trying the tool on programs from elsewhere.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/toolpath/Model.h"

namespace {
std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kestrow_toolpath_check SOURCE OUTPUT MAXSTEP\n");
    return 2;
  }
  kw::test::ModelOptions options;
  options.MaxStepMm = std::strtod(argv[3], nullptr);
  const std::string problem = kw::test::CheckToolpath(Read(argv[1]), Read(argv[2]), options);
  std::printf("%s\n", problem.empty() ? "toolpath model: all five properties hold" : problem.c_str());
  return problem.empty() ? 0 : 1;
}
