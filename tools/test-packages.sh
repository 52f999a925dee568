#!/usr/bin/env bash
# The packages of tools/package.sh as a user gets them: each .deb unpacked
# into a temporary root (dpkg -x) and its kestrow-cli run there on the
# example (the arm64 one under qemu-user), its man page and licence in
# place; the Windows zip with its four files and its kestrow-cli.exe run
# under Wine.  Each program must write what the Linux build writes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(Kestrow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=build/packages
work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
fail() { echo "test-packages: $*" >&2; exit 1; }

# What the converted example must be.
cp examples/pocket.txt "$work/pocket.txt"
build/default/cli/kestrow-cli -s 0.5 - <examples/pocket.txt >"$work/expected.ngc"

# Runs `$@ -s 0.5 pocket.txt` in a fresh folder and checks what it wrote.
converts_example() {
  local dir
  dir=$(mktemp -d -p "$work")
  cp examples/pocket.txt "$dir/"
  local printed
  printed=$(cd "$dir" && "$@" -s 0.5 pocket.txt) || fail "$* failed"
  [[ "$printed" == pocket_KW.ngc ]] || fail "$* printed '$printed'"
  cmp -s "$dir/pocket_KW.ngc" "$work/expected.ngc" || fail "$* wrote another program"
}

for arch in amd64 arm64; do
  deb=$packages/kestrow-cli_${version}_$arch.deb
  [[ -f "$deb" ]] || fail "$deb is missing: run tools/package.sh"
  [[ "$(dpkg-deb -f "$deb" Package)" == kestrow-cli ]] || fail "$deb: wrong Package"
  [[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] || fail "$deb: wrong Architecture"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$deb: wrong Version"
  dest=$work/root-$arch
  dpkg -x "$deb" "$dest"
  [[ -x "$dest/usr/bin/kestrow-cli" ]] || fail "$deb: no /usr/bin/kestrow-cli"
  cmp -s "$dest/usr/share/doc/kestrow-cli/copyright" LICENSE || fail "$deb: no licence"
  man=$(zcat "$dest/usr/share/man/man1/kestrow-cli.1.gz")
  grep -q '^\.TH KESTROW-CLI "1"' <<<"$man" || fail "$deb: the man page has no title"
  grep -q 'max\\-step' <<<"$man" || fail "$deb: the man page lacks --max-step"
  if [[ $arch == amd64 ]]; then
    converts_example "$dest/usr/bin/kestrow-cli"
  else
    converts_example qemu-aarch64 -L /usr/aarch64-linux-gnu "$dest/usr/bin/kestrow-cli"
  fi
  echo "$deb: $(stat -c %s "$deb") bytes, installs and converts the example"
done

zip=$packages/Kestrow-$version-win64.zip
[[ -f "$zip" ]] || fail "$zip is missing: run tools/package.sh"
top=Kestrow-$version-win64
expected=$(printf '%s\n' "$top/Kestrow.exe" "$top/LICENSE.txt" "$top/README.txt" "$top/kestrow-cli.exe" | sort)
listed=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[[ "$listed" == "$expected" ]] || fail "$zip holds: $listed"
unzip -q "$zip" -d "$work/zip"
cmp -s "$work/zip/$top/README.txt" <(sed 's/$/\r/' docs/windows.md) || fail "$zip: README.txt is not docs/windows.md in CR LF"
cmp -s "$work/zip/$top/LICENSE.txt" <(sed 's/$/\r/' LICENSE) || fail "$zip: LICENSE.txt is not the licence in CR LF"
source tools/wine.sh
wine_server_start
converts_example wine "$work/zip/$top/kestrow-cli.exe"
echo "$zip: $(stat -c %s "$zip") bytes, holds its four files, kestrow-cli.exe converts the example"
echo "test-packages: all packages good"
