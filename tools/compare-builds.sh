#!/usr/bin/env bash
# Same bytes everywhere: runs kestrow-cli of every build on the same inputs
# and checks that the programs written, standard output, standard error and
# the exit status are identical.
#
#   tools/compare-builds.sh [BUILD...]    default: default soft aarch64 wasm windows web
#
# `web` is the web page: build/web/kestrow.html (tools/web.sh) is built
# again from nothing in another folder, and the two must be the same bytes.
#
# The builds must exist (tools/test.sh makes them first).  The inputs are
# examples/pocket.txt at a Max step of 0.5 and every file of
# fuzz/corpus/conversion/, each split as its fuzz target reads it: the
# Max step is the text before the first LF, the program is the rest.  Each
# is converted once as a file and once from standard input.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
builds=("$@")
((${#builds[@]})) || builds=(default soft aarch64 wasm windows web)
page=0
cli_builds=()
for b in "${builds[@]}"; do
  if [[ $b == web ]]; then page=1; else cli_builds+=("$b"); fi
done
builds=("${cli_builds[@]}")
if ((page)); then
  [[ -f build/web/kestrow.html ]] || { echo "compare-builds: build/web/kestrow.html is missing: run tools/web.sh first" >&2; exit 2; }
  again=$(mktemp -d)
  cmake -S . -B "$again/wasm" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten-web.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESTROW_TESTS=OFF -DKESTROW_CLI=OFF -DKESTROW_UI=OFF -DKESTROW_WEB=ON >/dev/null
  cmake --build "$again/wasm" >/dev/null
  (cd web && KESTROW_WEB_WASM_DIR="$again/wasm/web/wasm" KESTROW_WEB_OUT="$again/page" \
    npx --no-install vite build --logLevel error)
  if cmp build/web/kestrow.html "$again/page/kestrow.html"; then
    echo "compare-builds: web: the page built twice is the same bytes ($(stat -c %s build/web/kestrow.html) bytes)"
    rm -rf "$again"
  else
    echo "compare-builds: web: the page built twice differs (second build in $again)" >&2
    exit 1
  fi
  ((${#builds[@]})) || exit 0
fi

# The command line that starts a build's kestrow-cli.
cli_of() {
  case "$1" in
    aarch64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu $root/build/aarch64/cli/kestrow-cli" ;;
    wasm) echo "node $root/build/wasm/cli/kestrow-cli.js" ;;
    windows) echo "wine $root/build/windows/cli/kestrow-cli.exe" ;;
    *) echo "$root/build/$1/cli/kestrow-cli" ;;
  esac
}
for b in "${builds[@]}"; do
  program=$(cli_of "$b"); program=${program##* }
  [[ -f "$program" ]] || { echo "compare-builds: $program is missing: build the $b preset first" >&2; exit 2; }
done

# Wine: the prefix of tools/test-windows.sh when there is one, names in
# UTF-8, no debug chatter, and its own wineserver gone at the end.
source tools/wine.sh
export LC_ALL=C.UTF-8
work=$(mktemp -d)
# (wineserver -k fails when no server runs; under set -e that would be the
# script's status.)
trap 'rm -rf "$work"; if [[ " ${builds[*]} " == *" windows "* ]]; then wineserver -k 2>/dev/null || true; fi' EXIT

# Each input as <name>.step (the Max step text) and <name>.src; a corpus
# file without an LF is no input to the fuzz target, nor here.
printf '0.5' >"$work/pocket.step"
cp examples/pocket.txt "$work/pocket.src"
python3 - "$work" fuzz/corpus/conversion/* <<'PY'
import os, sys
work = sys.argv[1]
for path in sys.argv[2:]:
    data = open(path, "rb").read()
    if b"\n" not in data:
        continue
    step, source = data.split(b"\n", 1)
    name = "corpus-" + os.path.basename(path)
    open(os.path.join(work, name + ".step"), "wb").write(step)
    open(os.path.join(work, name + ".src"), "wb").write(source)
PY
inputs=()
for s in "$work"/*.step; do inputs+=("$(basename "$s" .step)"); done
if [[ " ${builds[*]} " == *" windows "* ]]; then wine_server_start; fi

for b in "${builds[@]}"; do
  cli=$(cli_of "$b")
  for name in "${inputs[@]}"; do
    d=$work/$b/$name
    mkdir -p "$d/file" "$d/stdin"
    cp "$work/$name.src" "$d/file/job.txt"
    step=$(cat "$work/$name.step"; printf x); step=${step%x}  # keeps a trailing CR
    status=0
    (cd "$d/file" && $cli -s "$step" job.txt >../file.out 2>../file.err) || status=$?
    echo "$status" >"$d/file.status"
    status=0
    $cli -s "$step" - <"$work/$name.src" >"$d/stdin.out" 2>"$d/stdin.err" || status=$?
    echo "$status" >"$d/stdin.status"
  done
done

# Everything each run left, compared with the first build's.
failed=0
first=${builds[0]}
for name in "${inputs[@]}"; do
  for b in "${builds[@]:1}"; do
    if ! diff -r "$work/$first/$name" "$work/$b/$name" >"$work/diff" 2>&1; then
      echo "DIFFERENT: $name: $first and $b"
      head -n 20 "$work/diff"
      failed=$((failed + 1))
    fi
  done
done
compared=$((${#inputs[@]} * 2))
echo "compare-builds: ${builds[*]}: $compared runs each ($(( ${#inputs[@]} )) inputs, as a file and from standard input)"
if ((failed)); then
  echo "compare-builds: $failed differences" >&2
  exit 1
fi
echo "compare-builds: the same bytes, texts and exit status from every build"
