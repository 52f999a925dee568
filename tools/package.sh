#!/usr/bin/env bash
# Makes the release packages in build/packages/:
#   kestrow-cli_<version>_amd64.deb, kestrow-cli_<version>_arm64.deb
#     kestrow-cli in /usr/bin, its man page and the licence
#   Kestrow-<version>-win64.zip
#     Kestrow.exe, kestrow-cli.exe, README.txt (docs/windows.md) and
#     LICENSE.txt
# by building the default, aarch64 and windows presets and running cpack in
# each.  Needs the packages of tools/deps.sh all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build/packages
rm -rf "$out" build/packages-work
mkdir -p "$out"
for preset in default aarch64 windows; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  (cd "build/$preset" && cpack -B "$root/build/packages-work/$preset" >/dev/null)
  cp build/packages-work/"$preset"/*.{deb,zip} "$out"/ 2>/dev/null || true
done
rm -rf build/packages-work
ls -l "$out"
