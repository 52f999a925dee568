#!/usr/bin/env bash
# The whole test suite: unit and command-line tests, the same under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run of
# every reader, and the Windows program cross-built and driven under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh all

echo "== Linux build and tests"
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default

echo "== Sanitizers"
bash tools/sanitize.sh

echo "== Fuzzing"
bash tools/fuzz.sh "${KESTROW_FUZZ_SECONDS:-60}"

echo "== Windows program under Wine"
bash tools/test-windows.sh
