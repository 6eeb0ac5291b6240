#!/usr/bin/env bash
# Builds and runs the soak under Wine: steady logging on several logs for about a minute
# (or the number of seconds given), rotating the backups at every open. Prints the open
# handles and private bytes it sampled and exits non-zero when they grew from the first
# quarter to the last beyond the tolerance it states, or when a call failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}
. "$root/scripts/wine-session.sh"
seconds=${1:-60}

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target zellog zellog_soak

wine_session
cd "$build/bin"
"$build/wine-run.sh" "$build/bin/zellog_soak.exe" "$seconds"
