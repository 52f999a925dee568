#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ libgtest-dev googletest libcli11-dev   # build, unit tests, command line
  libbenchmark-dev clang libclang-rt-14-dev                     # benchmarks, fuzzing
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64          # the Windows program
  wine wine64 xvfb xauth                                        # running it for real
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
