#!/usr/bin/env bash
# Builds the web page, build/web/kestrow.html: one self-contained file that
# converts and previews programs offline, opened straight from disk.
# Prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh web >&2
cmake --preset web >/dev/null
cmake --build --preset web >&2
(cd web && npm run --silent build >&2)
echo "$PWD/build/web/kestrow.html"
