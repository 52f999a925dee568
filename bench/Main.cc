// kestrow_bench: how fast and how lean a conversion is, against a plain copy
// of the bytes it writes.
//
//   kestrow_bench [--dir DIR] [--programs flat,flat-lines,plunging,glued]
//                 [--sizes 1,10,100,1000] [--reps 3]
//
// For each program (a flat one of 100 MiB with half circles on every
// other line, the same in straight lines only, a plunging one of 20 MiB
// for the line rules and the same glued for the general rules, then flat
// ones of each size; --programs and --sizes pick some of them, an empty
// list none) it writes the program into DIR, converts it with
// ConvertFile in a fresh child process (so the peak memory is that of the
// one run), and copies the output with dd conv=fsync, in turns.  Times are
// the best of the repetitions.  Nothing is asserted: the figures are
// printed, with the targets beside them.  The programs are generated and
// removed again; none is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Process.h"
#include "bench/ProgramGen.h"
#include "convert/ConvertFile.h"
#include "files/FileIO.h"
#include "files/OutputPath.h"

namespace {

using kw::bench::ProgramKind;
constexpr double kMiB = 1024.0 * 1024.0;

// ---- child modes: each prints one line of figures and exits ----

int ChildConvert(const std::string& source, double step) {
  kw::bench::ResetPeak();
  const std::size_t base = kw::bench::StatusKib("VmRSS");
  const double t0 = kw::bench::Seconds();
  const kw::ConversionResult r = kw::ConvertFile(source, step);
  const double t1 = kw::bench::Seconds();
  const std::size_t peak = kw::bench::StatusKib("VmHWM");
  if (r.EmptyFile || r.Failed || r.Error) {
    std::printf("conversion failed: %s\n", kw::ErrorText(r.Error).c_str());
    return 1;
  }
  std::printf("%.6f %zu %zu\n", t1 - t0, base, peak);
  return 0;
}

// ---- the driver ----

struct Figures {
  double convert = 1e300, dd = 1e300;
  double peakNetMiB = 0, maxRssMiB = 0;
  double sourceMiB = 0, outputMiB = 0;
};

std::vector<double> Numbers(const std::string& text) {
  std::istringstream s(text);
  std::vector<double> v;
  for (double d; s >> d;) v.push_back(d);
  return v;
}

void Quiesce() { ::sync(); }  // earlier writes must not be flushed on a timed run's clock

// A durable copy of `from` as dd makes it: 1 MiB blocks, fsync at the end.
double DdSeconds(const std::string& from, const std::string& to) {
  const std::string cmd = "dd if='" + from + "' of='" + to + "' bs=1M conv=fsync status=none";
  const double t0 = kw::bench::Seconds();
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("dd failed: " + cmd);
  return kw::bench::Seconds() - t0;
}

// Converts a generated program `reps` times and copies its output with dd
// as often, in turns, each run writing a new file (replacing the last
// run's output would add the freeing of its blocks to the time).
Figures Measure(const std::string& dir, ProgramKind kind, int mib, int reps) {
  const std::string base = dir + "/" + kw::bench::KindName(kind) + "-" + std::to_string(mib);
  const std::string source = base + ".nc";
  const std::string output = kw::OutputPathFor(source);
  const std::string copy = base + ".copy";
  Figures f;
  f.sourceMiB = kw::bench::WriteProgram(source, kind, static_cast<std::size_t>(mib) << 20) / kMiB;
  for (int i = 0; i < reps; ++i) {
    std::filesystem::remove(output);
    Quiesce();
    const kw::bench::ChildRun c = kw::bench::RunSelf({"--child-convert", source, "0.1"});
    const std::vector<double> v = Numbers(c.Out);  // seconds, base KiB, peak KiB
    f.convert = std::min(f.convert, v.at(0));
    f.peakNetMiB = std::max(f.peakNetMiB, (v.at(2) - v.at(1)) / 1024.0);
    f.maxRssMiB = std::max(f.maxRssMiB, c.MaxRssKib / 1024.0);
    Quiesce();
    f.dd = std::min(f.dd, DdSeconds(output, copy));
    std::filesystem::remove(copy);
  }
  f.outputMiB = std::filesystem::file_size(output) / kMiB;
  std::filesystem::remove(source);
  std::filesystem::remove(output);
  return f;
}

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::istringstream s(text);
  for (std::string item; std::getline(s, item, ',');) sizes.push_back(std::stoi(item));
  return sizes;
}

void PrintRow(const char* what, const Figures& f, double target) {
  const double bound = f.sourceMiB + 64;
  std::printf("%-22s %8.1f %8.1f | %7.3fs %7.3fs %6.2f %-6s | %8.1f %8.1f %-4s | %7.3f\n", what,
              f.sourceMiB, f.outputMiB, f.convert, f.dd, f.convert / f.dd,
              target > 0 ? (f.convert / f.dd <= target ? "ok" : "over") : "", f.peakNetMiB, bound,
              f.peakNetMiB <= bound ? "ok" : "over", f.convert / f.outputMiB);
  std::fflush(stdout);
}

int Driver(int argc, char** argv) {
  std::string dir = "bench-work";
  std::vector<int> sizes{1, 10, 100, 1000};
  std::string programs = "flat,flat-lines,plunging,glued";
  int reps = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--sizes" && i + 1 < argc) sizes = ParseSizes(argv[++i]);
    else if (a == "--programs" && i + 1 < argc) programs = argv[++i];
    else if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr,
                   "usage: kestrow_bench [--dir DIR] [--programs flat,flat-lines,plunging,glued]\n"
                   "                     [--sizes 1,10,100,1000] [--reps N]\n");
      return 2;
    }
  }
  std::filesystem::create_directories(dir);

  std::printf("Conversion (ConvertFile, in a child process) against dd conv=fsync of its output,\n"
              "in turns in the same run, best of %d; MiB = 2^20 bytes.\n"
              "Targets: ratio <= 2; peak (resident growth during the run) <= source + 64 MiB.\n\n",
              reps);
  std::printf("%-22s %8s %8s | %8s %8s %6s %-6s | %8s %8s %-4s | %7s\n", "program", "src MiB",
              "out MiB", "convert", "dd", "ratio", "", "peak MiB", "bound", "", "s/MiB");
  const auto wanted = [&](const char* name) {
    return programs.find("," + std::string(name) + ",") != std::string::npos;
  };
  programs = "," + programs + ",";
  if (wanted("flat")) PrintRow("flat 100 MiB, arcs", Measure(dir, ProgramKind::Flat, 100, reps), 2);
  if (wanted("flat-lines"))
    PrintRow("flat 100 MiB, lines", Measure(dir, ProgramKind::FlatLines, 100, reps), 2);
  if (wanted("plunging"))
    PrintRow("plunging 20 MiB, line", Measure(dir, ProgramKind::Plunging, 20, reps), 2);
  if (wanted("glued"))
    PrintRow("glued 20 MiB, general", Measure(dir, ProgramKind::Glued, 20, reps), 2);
  if (!sizes.empty())
    std::printf("\nFlat programs (arcs) by size (s/MiB = convert seconds per MiB of output):\n");
  for (const int mib : sizes) {
    const std::string what = "flat " + std::to_string(mib) + " MiB";
    PrintRow(what.c_str(), Measure(dir, ProgramKind::Flat, mib, mib >= 1000 ? 1 : reps), 0);
  }
  std::error_code ignored;  // left in place when something else is in it
  std::filesystem::remove(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--child-convert" && argc == 4) return ChildConvert(argv[2], std::atof(argv[3]));
    // A program to profile by hand: --write flat|flat-lines|plunging|glued MIB PATH.
    if (mode == "--write" && argc == 5) {
      const std::string kind = argv[2];
      kw::bench::WriteProgram(argv[4],
                              kind == "flat"         ? ProgramKind::Flat
                              : kind == "flat-lines" ? ProgramKind::FlatLines
                              : kind == "plunging"   ? ProgramKind::Plunging
                                                     : ProgramKind::Glued,
                              static_cast<std::size_t>(std::atoi(argv[3])) << 20);
      return 0;
    }
    return Driver(argc, argv);
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
}
