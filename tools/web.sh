#!/usr/bin/env bash
# Builds the web page, build/web/kestrow.html: one self-contained file that
# converts and previews programs offline, opened straight from disk.
# Prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset web >/dev/null
cmake --build --preset web >&2
cd web
[ -d node_modules ] || npm ci --no-audit --no-fund >&2
npm run --silent build >&2
echo "$PWD/../build/web/kestrow.html" | sed 's|/web/\.\./|/|'
