#!/usr/bin/env bash
# The whole test suite: unit and command-line tests; the same again with
# the extended arithmetic done in software, and that arithmetic held against
# the x87 unit; the unit suite under AddressSanitizer and UndefinedBehavior-
# Sanitizer; a bounded fuzzing run of every reader; and the Windows program
# cross-built and driven under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh all

echo "== Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default

echo "== Linux build and tests, extended precision in software"
cmake --preset soft >/dev/null
cmake --build --preset soft
ctest --preset soft

echo "== Software extended type against the x87 unit"
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestrow_extended_diff
build/bench/bench/kestrow_extended_diff "${KESTROW_EXTENDED_DIFF_OPERATIONS:-20000000}"

echo "== Sanitizers"
bash tools/sanitize.sh

echo "== Fuzzing"
bash tools/fuzz.sh "${KESTROW_FUZZ_SECONDS:-60}"

echo "== Windows program under Wine"
bash tools/test-windows.sh
