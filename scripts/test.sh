#!/usr/bin/env bash
# Sets up, builds and runs every test under Wine. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}
. "$root/scripts/wine-session.sh"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

wine_session

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure -j "$jobs"
