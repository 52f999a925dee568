#!/usr/bin/env bash
# Builds kestrow-cli and converts the bundled example program with a Max
# step of 0.5 mm.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
out=$(./build/default/cli/kestrow-cli --max-step 0.5 examples/pocket.txt)
echo "Converted examples/pocket.txt with Max step 0.5 mm: $out"
