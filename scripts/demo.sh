#!/usr/bin/env bash
# Sets up, builds and runs the sample host under Wine, then shows what it logged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target zellog zellog_demo
trap 'WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT

cd "$build/bin"
"$build/wine-run.sh" zellog_demo.exe
