#!/usr/bin/env bash
# Builds zellog (a release build unless the build folder says otherwise) and packs the
# host developer's kit: build/zellog-<version>-win32.zip, whose one folder holds the
# layout that `cmake --install build --prefix <kit>` makes. Prints the ZIP's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target zellog zellog_demo zeldbgview
# CPack reads the configuration it finds in the current folder: it runs in the build.
cd "$build"
cpack -G ZIP >/dev/null
ls "$build"/zellog-*-win32.zip
