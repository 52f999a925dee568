#!/usr/bin/env bash
# Converts each program at a Max step and prints, a line each, how much of
# the output's feed path below Z 0 removes no material (the material model's
# air) and its time at the programmed feed, beside the source's own; a
# refused program is named as refused.  Without programs: every fixture and
# every sample program in ../shared/samples.
#   tools/air.sh BUILD_DIR STEP [--cutter flat:D|ball:D|v:D:ANGLE] [PROGRAM...]
set -euo pipefail
build=$(realpath "$1")
step=$2
shift 2
model=()
if [ "${1:-}" = --cutter ]; then
  model=(--cutter "$2")
  shift 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=("$root"/tests/toolpath/fixtures/*)
  if [ -d "$root/../shared/samples" ]; then
    for f in "$root"/../shared/samples/*; do
      case $f in *.md) ;; *) programs+=("$f") ;; esac
    done
  fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-48s %-8s %24s %10s %24s %10s\n' program verdict "output air of below Z 0" "air min" \
  "source air of below Z 0" "air min"
for f in "${programs[@]}"; do
  name=$(basename "$f")
  if ! "$build/cli/kestrow-cli" -s "$step" --rules auto -o "$work/out.ngc" "$f" >/dev/null 2>&1; then
    printf '%-48s %s\n' "$name" refused
    continue
  fi
  verdict=holds
  report=$("$build/tests/kestrow_toolpath_check" "$f" "$work/out.ngc" "$step" "${model[@]}") ||
    verdict=fails
  # air: output A mm of B mm below Z 0 (P %, M min), source ...
  echo "$report" | sed -n 's/^air: //p' | awk -v name="$name" -v verdict="$verdict" '
    function part(s,   w, a, b, p, m) {
      split(s, w, " ")
      a = w[1]; b = w[4]; p = "0.0"; m = "0.00"
      if (s ~ /%/) { p = w[9]; sub(/\(/, "", p); m = w[11] }
      return sprintf("%24s %10s", a " of " b " (" p " %)", m)
    }
    {
      split($0, halves, ", source ")
      out = halves[1]; sub(/^output /, "", out)
      printf "%-48s %-8s %s %s\n", name, verdict, part(out), part(halves[2])
    }'
done
