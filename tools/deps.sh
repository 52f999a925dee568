#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when missing.
#   tools/deps.sh          what building and converting needs
#   tools/deps.sh web      also what building the web page needs
#   tools/deps.sh all      also what the whole test suite needs (LinuxCNC's
#                          rs274 among it)
set -euo pipefail
packages=(cmake ninja-build g++ libcli11-dev libgtest-dev googletest)
if [ "${1:-}" = web ] || [ "${1:-}" = all ]; then
  packages+=(emscripten nodejs)
  # npm comes with some builds of node; Debian's own node has it apart.
  command -v npm >/dev/null || packages+=(npm)
fi
if [ "${1:-}" = all ]; then
  packages+=(
    clang libclang-rt-14-dev                                  # fuzzing
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64      # the Windows programs
    python3                                                   # the icon, the build comparison
    wine wine64 xvfb xauth imagemagick                        # running them for real
    g++-aarch64-linux-gnu qemu-user                           # 64-bit ARM, run under emulation
    emscripten nodejs                                         # WebAssembly, run under node
    help2man unzip                                            # packages: man page, zip check
    chromium                                                  # the web page's tests
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# LinuxCNC's own interpreter (rs274) reads every conversion in the suite;
# what the package recommends (a real-time kernel, the manuals, the screens)
# it needs not.
lean=()
if [ "${1:-}" = all ]; then
  dpkg-query -W -f='${Status}' linuxcnc-uspace 2>/dev/null | grep -q "install ok installed" ||
    lean+=(linuxcnc-uspace)
fi
if ((${#missing[@]} + ${#lean[@]})); then
  echo "Installing: ${missing[*]} ${lean[*]}"
  SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if ((${#lean[@]})); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      "${lean[@]}" >/dev/null
  fi
fi

# The web page's build and test tools, from its lockfile.
web=$(cd "$(dirname "$0")/../web" && pwd)
if { [ "${1:-}" = web ] || [ "${1:-}" = all ]; } && { [ ! -d "$web/node_modules" ] || [ "$web/package-lock.json" -nt "$web/node_modules" ]; }; then
  (cd "$web" && npm ci --no-audit --no-fund >/dev/null && touch node_modules)
fi
