// LinuxCNC's interpreter on its own: `rs274 -t TOOLTABLE -v VARFILE -g
// PROGRAM` reads a program in batch mode and prints the canonical calls it
// makes, or stops at its first error and prints it with the line.
//
// One run at a time, in a working folder of its own, which is also its
// HOME: its tool data lives in one shared map there ($HOME/.tool.mmap),
// and runs side by side crash or lose tools.  Each run gets a fresh tool
// table naming the program's tools and a fresh parameter file (rs274
// writes the parameters back when it ends, G92 offsets included), whose
// work offsets put the stock's top 5 in below the machine's top, so that a
// move to machine Z 0 (G53, G28) goes up into the air as on a machine.
// FullDigits.cc, preloaded, has it print its numbers in full.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kw::linuxcnc {

struct Reading {
  bool Read = false;    // LinuxCNC read the program to its end
  // It read every line, and found no M2, M30 or closing "%": its error at
  // the end ("File ended with no percent sign or program end") comes after
  // every move has been made.
  bool NoEnd = false;
  std::string Error;    // else its error and the line, as it prints them
  std::string Canon;    // the canonical calls, one a line
};

class Rs274 {
 public:
  // `digits`: the FullDigits module to preload.
  Rs274(std::string command, std::filesystem::path work, std::filesystem::path digits);

  // Runs rs274 on the program as it is (no easing).
  Reading Read(std::string_view program);

  std::size_t Runs() const { return runs_; }

 private:
  std::string command_;
  std::filesystem::path work_, digits_;
  std::size_t runs_ = 0;
};

}  // namespace kw::linuxcnc
