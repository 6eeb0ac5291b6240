#!/usr/bin/env bash
# A real tailer follows a log through its rotations: rsyslogd, run in the foreground with a
# configuration, pid file and work directory of this test's own, reads records.log of the
# sample host with imfile and writes every line it reads with omfile into this test's
# folder. The sample host writes numbered records at a steady rate into a log that rotates
# every 4 KiB, 23 times and so past the sixteen backups. rsyslog's output must be
# every record exactly once, in order, byte for byte.
#
#   RsyslogTailerTest.sh RSYSLOGD WINE_RUN BIN_DIR WORK_DIR sync|async
set -euo pipefail
rsyslogd=$1 wine_run=$2 bin=$3 work=$4 mode=$5

records=2000
# About 85 records fill a file: a rotation every 85 ms. A tailer that follows the log by its
# name must open each new file before the next rotation moves it away (see the guide).
per_second=1000
deadline_s=30

fail() {
    echo "FAIL: $*" >&2
    echo "-- the log folder:" >&2
    ls -l "$work/logs" >&2 || true
    echo "-- rsyslogd's own messages:" >&2
    cat "$work/rsyslogd.err" >&2 || true
    exit 1
}

# Polls until the command succeeds or the deadline passes.
wait_for() {
    local what=$1
    shift
    local until=$((SECONDS + deadline_s))
    until "$@"; do
        [ $SECONDS -lt $until ] || fail "no $what within ${deadline_s} s"
        sleep 0.05
    done
}

rm -rf "$work"
mkdir -p "$work/logs" "$work/state" "$work/out"
logs_windows="Z:$(echo "$work/logs" | tr / '\\')"

cat >"$work/settings.ini" <<EOF
LogPath = $logs_windows
LevelAll = Yes
LogWin32Debug = No
LogMaxSizeKB = 4
EOF

# inotify mode: imfile learns of each rename and creation at once, reads what is left of
# the file that moved away and then the new file from its first byte (polling mode follows
# at most one rotation per polling interval). A fresh state directory: imfile keeps a
# position per inode and hash of the first 512 bytes, and the inodes of files deleted
# before (here the oldest backups) come back. No readTimeout, so a line is passed on only
# once its LF is there. probe.log tells when rsyslogd is reading its inputs.
cat >"$work/rsyslog.conf" <<EOF
global(workDirectory="$work/state")
module(load="imfile" mode="inotify")
template(name="line" type="string" string="%msg%\n")
input(type="imfile" file="$work/logs/records.log" tag="zellog" ruleset="records")
input(type="imfile" file="$work/probe.log" tag="probe" ruleset="probe")
ruleset(name="records") {
    action(type="omfile" file="$work/out/records.log" template="line")
}
ruleset(name="probe") {
    action(type="omfile" file="$work/out/probe.log" template="line")
}
EOF

# A running rsyslogd reports an unknown parameter and goes on without it; the check fails.
"$rsyslogd" -N1 -f "$work/rsyslog.conf" >"$work/rsyslogd.err" 2>&1 || fail "rsyslogd refused the configuration"
# timeout ends rsyslogd even if this script is killed (a CTest timeout) before it can.
timeout 170 "$rsyslogd" -n -f "$work/rsyslog.conf" -i "$work/rsyslogd.pid" >"$work/rsyslogd.err" 2>&1 &
rsyslogd_pid=$!
stop_rsyslogd() {
    # timeout passes the signal on to rsyslogd.
    kill "$rsyslogd_pid" 2>/dev/null || return 0
    local until=$((SECONDS + 10))
    while kill -0 "$rsyslogd_pid" 2>/dev/null && [ $SECONDS -lt $until ]; do sleep 0.05; done
    if kill -0 "$rsyslogd_pid" 2>/dev/null; then
        kill -KILL "$(cat "$work/rsyslogd.pid" 2>/dev/null)" "$rsyslogd_pid" 2>/dev/null || true
    fi
    wait "$rsyslogd_pid" 2>/dev/null || true
}
trap stop_rsyslogd EXIT

probe_arrived() {
    kill -0 "$rsyslogd_pid" 2>/dev/null || fail "rsyslogd ended"
    echo probe >>"$work/probe.log"
    grep -q probe "$work/out/probe.log" 2>/dev/null
}
wait_for "line from rsyslogd's probe input" probe_arrived

flags=()
[ "$mode" = async ] && flags=(--async)
timeout 60 "$wine_run" "$bin/zellog_demo.exe" "Z:$(echo "$work/settings.ini" | tr / '\\')" --records $records \
    --rate $per_second "${flags[@]}" >"$work/demo.out" 2>&1 || { cat "$work/demo.out" >&2; fail "the sample host failed"; }

# The sample host writes "DEBUG: record N of COUNT " and N % 41 dots, CR LF.
awk -v count=$records 'BEGIN {
    dots = "........................................"
    for (n = 1; n <= count; ++n)
        printf "DEBUG: record %d of %d %s\r\n", n, count, substr(dots, 1, n % 41)
}' >"$work/expected.log"

# The log rotated all the way: sixteen backups, the oldest ones gone.
[ -f "$work/logs/records.bkf" ] || fail "the log did not go through sixteen rotations"
# The files hold the last records in order, the log itself the newest.
files=("$work/logs/records.log")
for g in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do files=("$work/logs/records.bk$g" "${files[@]}"); done
cat "${files[@]}" >"$work/on-disk.log"
tail -c "$(stat -c %s "$work/on-disk.log")" "$work/expected.log" | cmp -s - "$work/on-disk.log" ||
    fail "the log and its backups do not hold the last records in order"
for f in "${files[@]}"; do
    [ "$(stat -c %s "$f")" -le 4096 ] || fail "$f holds more than 4 KiB"
done

last="DEBUG: record $records of $records "
wait_for "last record in rsyslog's output" grep -q "^$last" "$work/out/records.log"
stop_rsyslogd
trap - EXIT

if ! cmp -s "$work/expected.log" "$work/out/records.log"; then
    echo "-- record numbers, expected (<) against rsyslog's output (>):" >&2
    diff <(cut -d' ' -f3 "$work/expected.log") <(cut -d' ' -f3 "$work/out/records.log") | head -40 >&2 || true
    fail "rsyslog's output is not every record exactly once, in order"
fi
echo "rsyslog read all $records records of records.log ($mode) through its rotations, each once, in order"
