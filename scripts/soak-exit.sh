#!/usr/bin/env bash
# The busy exit, long: exit_host.exe on zellog.dll (or the DLL named) ended by ExitProcess,
# exit(), a return from main and ExitProcess while rotating, the endings in turn, each run
# followed in the same loop by the control without zellog (exit_control.exe), plainly and
# with one write while the process ends. Several loops run at once, each with threads that
# spin, so that every end comes while the machine is loaded. Prints a table of both sides
# (runs, clean ends, crashes with their codes, hangs past a 30 s deadline, runs whose
# records were wrong) and exits non-zero when zellog failed in more runs than a control
# did the same way, or lost, repeated or cut a returned record.
#
#   scripts/soak-exit.sh [--dll NAME] [--jobs N] [--load N] [RUNS]
#       RUNS   runs of the zellog host in all (default 1000), shared among the loops
#       --dll  a DLL in the build's bin folder instead of zellog.dll (default)
#       --jobs loops at once (default 3); --load spinning threads in each (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}
. "$root/scripts/wine-session.sh"
runs=1000 jobs=3 load=2 dll=zellog.dll
while [ $# -gt 0 ]; do
    case $1 in
        --dll) dll=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --load) load=$2; shift 2 ;;
        -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
        *) runs=$1; shift ;;
    esac
done

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target zellog exit_host exit_control exit_soak
[ -f "$build/bin/$dll" ] || { echo "no $dll in $build/bin" >&2; exit 2; }

wine_session
work=$(mktemp -d "$build/soak-exit.XXXXXX")
windows() { echo "Z:${1//\//\\}"; }

# Each loop's share, a whole number of rounds of the four endings.
share=$(( (runs + jobs - 1) / jobs ))
share=$(( (share + 3) / 4 * 4 ))
echo "$((share * jobs)) runs of $dll in $jobs loops, each run beside two of the control; work in $work"
cd "$build/bin"
pids=()
for ((j = 1; j <= jobs; j++)); do
    "$build/wine-run.sh" exit_soak.exe run "$share" "$(windows "$work/tally$j.txt")" "dll=$dll" "load=$load" \
        "stderr=$(windows "$work/stderr$j.txt")" >"$work/loop$j.txt" 2>"$work/stderr$j.txt" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
grep -h "^run " "$work"/loop*.txt || true
[ "$status" -eq 0 ] || { echo "a loop ended with $status (see $work)" >&2; exit "$status"; }
tallies=()
for ((j = 1; j <= jobs; j++)); do tallies+=("$(windows "$work/tally$j.txt")"); done
"$build/wine-run.sh" exit_soak.exe summary "${tallies[@]}"
