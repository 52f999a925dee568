#include <csignal>

#include "cli/CliMain.h"

int main(int argc, char** argv) {
  // A file-size limit or a closed pipe is reported as a failed write, not
  // by the process dying with a temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  return CliMain(argc, argv);
}
