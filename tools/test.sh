#!/usr/bin/env bash
# The whole test suite: unit and command-line tests on Linux, on the
# software extended type, under AddressSanitizer and UndefinedBehavior-
# Sanitizer, a bounded fuzzing run of every reader, the 64-bit ARM build
# under qemu-user, the WebAssembly build under node, the Windows programs
# under Wine, the same bytes from all five builds, and the release packages
# made and tried.  Prints the time of each stage at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  times+=("$(printf '%5ds  %s' $((SECONDS - start)) "$name")")
}
preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

stage "Installing what is missing" bash tools/deps.sh all
stage "Linux build and tests" preset default
stage "Extended precision in software" preset soft
stage "Sanitizers" bash tools/sanitize.sh
stage "Fuzzing" bash tools/fuzz.sh "${KESTROW_FUZZ_SECONDS:-60}"
stage "64-bit ARM under qemu-user" preset aarch64
stage "WebAssembly under node" preset wasm
stage "Windows programs under Wine" bash tools/test-windows.sh
stage "The same bytes from every build" bash tools/compare-builds.sh
stage "Release packages" bash -c "bash tools/package.sh && bash tools/test-packages.sh"

echo "== Times"
printf '%s\n' "${times[@]}"
echo "  $SECONDS s in all"
