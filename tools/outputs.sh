#!/usr/bin/env bash
# Converts every fixture, fuzz seed and sample program at a few Max steps
# and keeps each output, or the refusal, in one folder, so that two builds
# (before and after a change) can be compared with `diff -r`.
#   tools/outputs.sh KESTROW_CLI OUT_DIR
set -euo pipefail
cli=$(realpath "$1")
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(realpath "$out")
steps=(0.5 0.1 0.1255)
convert() {  # set name file
  local set=$1 name=$2 file=$3 step rules dest
  for step in "${steps[@]}"; do
    for rules in auto general; do
      dest="$out/$set/$name@$step-$rules"
      mkdir -p "$(dirname "$dest")"
      # The message names the file by the path given: run from its folder.
      (cd "$(dirname "$file")" && "$cli" -s "$step" --rules "$rules" -o - "$(basename "$file")" \
        >"$dest.ngc" 2>"$dest.err"; echo "exit $?" >>"$dest.err") || true
    done
  done
}
for f in "$root"/tests/toolpath/fixtures/*; do convert fixtures "$(basename "$f")" "$f"; done
# A seed is its Max step on the first line, then the program.
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
for f in "$root"/fuzz/corpus/conversion/*; do
  tail -n +2 "$f" >"$seeds/$(basename "$f")"
  convert seeds "$(basename "$f")" "$seeds/$(basename "$f")"
done
if [ -d "$root/../shared/samples" ]; then
  for f in "$root"/../shared/samples/*; do
    case $f in *.md) continue ;; esac
    convert samples "$(basename "$f")" "$f"
  done
fi
echo "$(find "$out" -name '*.ngc' | wc -l) conversions in $out"
