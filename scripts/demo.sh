#!/usr/bin/env bash
# Sets up, builds and runs the sample host under Wine with the debugger-output viewer,
# then shows the log folder and the files the host wrote, binary bytes escaped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}
. "$root/scripts/wine-session.sh"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target zellog zellog_demo zeldbgview
wine_session

run="$build/demo-run"
mkdir -p "$run"
cp "$build/bin/zellog.dll" "$build/bin/zellog_demo.exe" "$build/bin/zeldbgview.exe" "$build/bin/zellog.ini" "$run/"
cd "$run"

# A log file as its lines, without their CR LF, with every byte that is not printable
# ASCII (a tab stays, as the indentation) escaped as zeldbgview escapes it: \r, \xNN.
show() {
    LC_ALL=C perl -pe 's/\r\n\z/\n/; s/\r/\\r/g; s/([^\x20-\x7E\n\t])/sprintf("\\x%02X", ord $1)/ge' "$1"
}

echo
echo "== zellog_demo.exe under zeldbgview.exe --records: the host's own lines, and between them its debugger output, one line a record"
"$build/wine-run.sh" zeldbgview.exe --records zellog_demo.exe zellog.ini

echo
echo "== the log folder: $run/logs (each run moves the previous files into the .bk0..bkf backups)"
ls -l logs
for f in logs/device.log logs/traffic.log; do
    echo
    echo "== $f (bytes that are not printable escaped)"
    show "$f"
done
if [ -f logs/frames.bin ]; then
    echo
    echo "== logs/frames.bin (the capture's separate dump file, as hexadecimal)"
    od -A x -t x1z -v logs/frames.bin
fi
