#!/usr/bin/env bash
# Builds the benchmark preset and measures conversions of generated
# programs (flat with half circles from 1 MiB to 1 GiB, flat in straight
# lines, plunging, glued) against dd conv=fsync of their output.  Extra
# arguments go to kestrow_bench (for example --programs flat,flat-lines
# --sizes "" --reps 3, or --sizes 1,10 --reps 1).  Needs about 3 GB of
# free disk in build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestrow_bench
exec build/bench/bench/kestrow_bench --dir build/bench/work "$@"
