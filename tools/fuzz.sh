#!/usr/bin/env bash
# Builds the fuzz preset (Clang, libFuzzer, ASan + UBSan) and runs every
# target for a bounded time on a copy of its committed seed corpus.
#
#   bash tools/fuzz.sh [seconds per target, default 60]
#
# Exits non-zero on the first finding; the input that caused it is kept in
# build/fuzz/findings/ (add it to fuzz/corpus/<target>/ once fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
# A fixed seed makes a run repeatable: the same code and corpus take the same
# path.  Set KESTROW_FUZZ_SEED=0 for a fresh random one.
seed="${KESTROW_FUZZ_SEED:-1}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

findings=build/fuzz/findings
mkdir -p "$findings"
for target in number_syntax move_cmd coord_text conversion; do
  max_len=4096
  [ "$target" = number_syntax ] && max_len=6000  # room for a 4933-digit number
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$target/." "$work/"
  echo "== fuzz_$target for ${seconds}s"
  status=0
  build/fuzz/fuzz/fuzz_$target "${dict[@]}" -max_total_time="$seconds" -max_len="$max_len" \
    -seed="$seed" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" "$work" >"$findings/$target.log" 2>&1 || status=$?
  rm -rf "$work"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$findings/$target.log" || true
  if [ "$status" != 0 ]; then
    tail -n 40 "$findings/$target.log"
    echo "fuzz_$target: finding (exit $status), see $findings/" >&2
    exit 1
  fi
done
echo "fuzzing: no finding"
