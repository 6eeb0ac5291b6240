#!/usr/bin/env bash
# Sets up, builds and runs every test under Wine. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

# Create the Wine prefix once, before tests run in parallel, and stop its server at the end.
"$build/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
trap 'WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" wineserver -k >/dev/null 2>&1 || true' EXIT

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs"
