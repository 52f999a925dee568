// kestrow_bench: how fast and how lean a conversion is, against a plain copy
// of the bytes it writes.
//
//   kestrow_bench [--dir DIR] [--sizes 1,10,100] [--reps 3] [--keep]
//
// For each kind of program and each size (MiB of source) it writes a
// program into DIR, converts it with ConvertFile in a fresh child process
// (so the peak memory is that of the one run), and copies the output file
// elsewhere in another child, once plainly and once with an fsync as the
// conversion does.  Times are the best of the repetitions.  Nothing is
// asserted: the figures are printed, with the targets beside them.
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

// The three steps of ConvertFile, timed one by one.
int ChildPhases(const std::string& source, double step) {
  const double t0 = kw::bench::Seconds();
  kw::OutputBuffer out;
  double t1, t2;
  {
    const std::string bytes = kw::LoadFile(source);
    t1 = kw::bench::Seconds();
    const kw::ConversionResult r = kw::ConvertText(bytes, step, out);
    if (r.EmptyFile || r.Failed || r.Error) {
      std::printf("conversion failed: %s\n", kw::ErrorText(r.Error).c_str());
      return 1;
    }
    t2 = kw::bench::Seconds();
  }
  kw::SaveFile(kw::OutputPathFor(source), out);
  const double t3 = kw::bench::Seconds();
  std::printf("%.6f %.6f %.6f\n", t1 - t0, t2 - t1, t3 - t2);
  return 0;
}

// What a copying program does: read a buffer, write it, until the end;
// with `flush`, fsync before closing, as SaveFile does.
int ChildCopy(const std::string& from, const std::string& to, bool flush) {
  const double t0 = kw::bench::Seconds();
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) return 1;
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) return 1;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w <= 0) return 1;
      done += w;
    }
  }
  const double t1 = kw::bench::Seconds();
  if (flush && ::fsync(out) != 0) return 1;
  const double t2 = kw::bench::Seconds();
  if (::close(out) != 0 || ::close(in) != 0) return 1;
  std::printf("%.6f %.6f\n", t2 - t0, t2 - t1);
  return 0;
}

// ---- the driver ----

struct Figures {
  double convert = 1e300, copy = 1e300, copyFlushed = 1e300, fsync = 1e300;
  double load = 1e300, run = 1e300, save = 1e300;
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

Figures Measure(const std::string& dir, ProgramKind kind, int mib, int reps) {
  const std::string base = dir + "/" + kw::bench::KindName(kind) + "-" + std::to_string(mib);
  const std::string source = base + ".nc";
  const std::string output = kw::OutputPathFor(source);
  const std::string copy = base + ".copy";
  const std::string step = "0.1";
  Figures f;
  f.sourceMiB = kw::bench::WriteProgram(source, kind, static_cast<std::size_t>(mib) << 20) / kMiB;

  for (int i = 0; i < reps; ++i) {
    // Each run writes a new file, as the copy does: replacing the last
    // run's output would add the freeing of its blocks to the time.
    std::filesystem::remove(output);
    Quiesce();
    const kw::bench::ChildRun c = kw::bench::RunSelf({"--child-convert", source, step});
    const std::vector<double> v = Numbers(c.Out);  // seconds, base KiB, peak KiB
    f.convert = std::min(f.convert, v.at(0));
    f.peakNetMiB = std::max(f.peakNetMiB, (v.at(2) - v.at(1)) / 1024.0);
    f.maxRssMiB = std::max(f.maxRssMiB, c.MaxRssKib / 1024.0);

    for (const bool flush : {false, true}) {
      Quiesce();
      const std::vector<double> w =
          Numbers(kw::bench::RunSelf({"--child-copy", output, copy, flush ? "1" : "0"}).Out);
      if (flush) {
        f.copyFlushed = std::min(f.copyFlushed, w.at(0));
        f.fsync = std::min(f.fsync, w.at(1));
      } else {
        f.copy = std::min(f.copy, w.at(0));
      }
      std::filesystem::remove(copy);
    }

    std::filesystem::remove(output);
    Quiesce();
    const std::vector<double> p = Numbers(kw::bench::RunSelf({"--child-phases", source, step}).Out);
    f.load = std::min(f.load, p.at(0));
    f.run = std::min(f.run, p.at(1));
    f.save = std::min(f.save, p.at(2));
  }
  f.outputMiB = std::filesystem::file_size(output) / kMiB;
  return f;
}

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::istringstream s(text);
  for (std::string item; std::getline(s, item, ',');) sizes.push_back(std::stoi(item));
  return sizes;
}

int Driver(int argc, char** argv) {
  std::string dir = "bench-work";
  std::vector<int> sizes{1, 10, 100};
  int reps = 3;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--sizes" && i + 1 < argc) sizes = ParseSizes(argv[++i]);
    else if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: kestrow_bench [--dir DIR] [--sizes 1,10,100] [--reps N] [--keep]\n");
      return 2;
    }
  }
  std::filesystem::create_directories(dir);

  std::printf("Conversion (ConvertFile) against a copy of its output, best of %d; MiB = 2^20 bytes.\n"
              "Targets: 100 MiB conversion <= 2 x copy; s/MiB within 20%% of the largest size;\n"
              "peak (resident growth during the run) <= 1.5 x (source + output).\n\n",
              reps);
  std::printf("%-8s %5s %9s %9s | %8s %8s %8s %6s | %8s %7s %6s | %7s %7s %7s | %8s %8s %5s\n",
              "kind", "MiB", "src MiB", "out MiB", "convert", "out MB/s", "copy", "ratio",
              "copy+fs", "fsync", "ratio", "load", "run", "save", "peak MiB", "bound", "x");
  for (const ProgramKind kind : {ProgramKind::Flat, ProgramKind::Plunging}) {
    std::vector<std::pair<int, double>> perMiB;
    for (const int mib : sizes) {
      const Figures f = Measure(dir, kind, mib, reps);
      const double bound = 1.5 * (f.sourceMiB + f.outputMiB);
      std::printf("%-8s %5d %9.2f %9.2f | %7.3fs %8.1f %7.3fs %6.2f | %7.3fs %6.3fs %6.2f | "
                  "%6.3fs %6.3fs %6.3fs | %8.1f %8.1f %5.2f\n",
                  kw::bench::KindName(kind), mib, f.sourceMiB, f.outputMiB, f.convert,
                  f.outputMiB * kMiB / 1e6 / f.convert, f.copy, f.convert / f.copy,
                  f.copyFlushed, f.fsync, f.convert / f.copyFlushed, f.load, f.run, f.save,
                  f.peakNetMiB, bound, f.peakNetMiB / (f.sourceMiB + f.outputMiB));
      std::fflush(stdout);
      perMiB.emplace_back(mib, f.convert / f.outputMiB);
      if (!keep) {
        const std::string base = dir + "/" + kw::bench::KindName(kind) + "-" + std::to_string(mib);
        std::filesystem::remove(base + ".nc");
        std::filesystem::remove(kw::OutputPathFor(base + ".nc"));
      }
    }
    std::printf("  %s, seconds per MiB of output relative to %d MiB:", kw::bench::KindName(kind),
                perMiB.back().first);
    for (const auto& [mib, s] : perMiB) std::printf("  %d MiB %.2f", mib, s / perMiB.back().second);
    std::printf("\n");
  }
  std::printf("\nratio = convert / copy; copy+fs = copy with fsync, fsync = its fsync alone;\n"
              "load/run/save = LoadFile, ConvertText, SaveFile (write, fsync, rename);\n"
              "peak = VmHWM - VmRSS at the start of the run; x = peak / (source + output).\n");
  std::error_code ignored;  // left in place when something else is in it
  if (!keep) std::filesystem::remove(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--child-convert" && argc == 4) return ChildConvert(argv[2], std::atof(argv[3]));
    if (mode == "--child-phases" && argc == 4) return ChildPhases(argv[2], std::atof(argv[3]));
    if (mode == "--child-copy" && argc == 5)
      return ChildCopy(argv[2], argv[3], std::string(argv[4]) == "1");
    return Driver(argc, argv);
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    std::fflush(stdout);
    return 1;
  }
}
