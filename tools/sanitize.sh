#!/usr/bin/env bash
# Builds the sanitize preset (GCC, AddressSanitizer + UndefinedBehavior-
# Sanitizer, any finding fatal) and runs the whole unit suite under it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
# A leak is a finding too; the run's own children report through ASan.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset sanitize
