#!/usr/bin/env bash
# The whole test suite: unit and command-line tests on Linux; LinuxCNC's own
# interpreter reading every fixture and seed and their conversions; the same
# again with the extended arithmetic done in software, and that arithmetic
# held against the x87 unit; the unit suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; a bounded fuzzing run of every reader; the
# 64-bit ARM build under qemu-user, the WebAssembly build under node, the
# web page in headless Chromium, the Windows programs under Wine; the same
# bytes from all five builds; and the release packages made and tried.
# Prints the time of each stage at the end.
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
extended_diff() {  # the long run; the unit tests run a short one
  build/default/number/kestrow_extended_diff "${KESTROW_EXTENDED_DIFF_OPERATIONS:-20000000}"
}
web_page() {
  bash tools/web.sh >/dev/null
  (cd web && node --test test/)
}
packages() {
  bash tools/package.sh
  bash tools/test-packages.sh
}

stage "Installing what is missing" bash tools/deps.sh all
stage "Linux build and tests" preset default
stage "LinuxCNC reads every conversion" ctest --preset linuxcnc
stage "Extended precision in software" preset soft
stage "Software extended type against the x87 unit" extended_diff
stage "Sanitizers" bash tools/sanitize.sh
stage "Fuzzing" bash tools/fuzz.sh "${KESTROW_FUZZ_SECONDS:-60}"
stage "64-bit ARM under qemu-user" preset aarch64
stage "WebAssembly under node" preset wasm
stage "The web page in Chromium" web_page
stage "Windows programs under Wine" bash tools/test-windows.sh
stage "The same bytes from every build" bash tools/compare-builds.sh
stage "Release packages" packages

echo "== Times"
printf '%s\n' "${times[@]}"
echo "  $SECONDS s in all"
