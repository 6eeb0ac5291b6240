#!/usr/bin/env bash
# Benchmarks zellog.dll against spdlog and the bare system calls under Wine, in one run.
# Installs what it needs (spdlog's and fmt's headers, gnuplot) when missing, builds the
# benchmark, runs it, writes the results folder (raw lines, a table, a chart) and ends
# with one TARGET line per goal.
#   scripts/bench.sh              the full run, into bench/results/
#   scripts/bench.sh --quick      a smoke run (a tenth of the records, 3 repetitions),
#                                 into build/bench-quick/
#   scripts/bench.sh --reps N     N repetitions of every case (15 by default)
#   scripts/bench.sh --only G,... only the groups named (filtered, sync_record,
#                                 sync_length, async_burst, async_length, threads, hex,
#                                 platform, debugger, journal, max_size,
#                                 footprint)
#   scripts/bench.sh --report     no run: the table and the chart again from the raw
#                                 output of the last run (with ZELLOG_BENCH_BESIDE, say)
#   scripts/bench.sh --pair       two full runs, into bench/results/ and
#                                 bench/results/second-run/, then the README's table
#                                 written from the first with the second beside it
#                                 (not with --quick or --report)
# ZELLOG_BENCH_DLL=<path to another zellog.dll> measures that build instead (the same
# benchmark against an earlier version); ZELLOG_BENCH_RESULTS=<folder> writes elsewhere;
# ZELLOG_BENCH_BESIDE=<results folder of another run> sets that run's ratios beside this
# run's in the targets table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}
. "$root/scripts/wine-session.sh"

quick=no
only=""
report_only=no
pair=no
args=("$@")
rest=()
for ((i = 0; i < ${#args[@]}; ++i)); do
    case "${args[$i]}" in
        --quick) quick=yes ;;
        --only) only="${args[$((i + 1))]:-}" ;;
        --report) report_only=yes ;;
        --pair) pair=yes; continue ;;
    esac
    rest+=("${args[$i]}")
done

# The README's pair of runs: each a full run of its own, the second written beside the
# first, then the table from both. The table is read from bench/results/, so the first
# run goes there whatever ZELLOG_BENCH_RESULTS says; a smoke run or a report is no pair.
if [ "$pair" = yes ]; then
    if [ "$quick" = yes ] || [ "$report_only" = yes ]; then
        echo "bench: --pair takes two full runs; not with --quick or --report" >&2
        exit 2
    fi
    ZELLOG_BENCH_RESULTS="$root/bench/results" "$0" ${rest[@]+"${rest[@]}"}
    ZELLOG_BENCH_RESULTS="$root/bench/results/second-run" ZELLOG_BENCH_BESIDE="$root/bench/results" \
        "$0" ${rest[@]+"${rest[@]}"}
    (cd "$root" && python3 bench/readme_table.py --write README.md bench/results/bench-output.txt \
        bench/results/second-run/bench-output.txt)
    echo "bench: README.md's table written from bench/results/ and bench/results/second-run/"
    exit 0
fi
# A smoke run never replaces the results of a full one.
if [ "$quick" = yes ]; then
    results=${ZELLOG_BENCH_RESULTS:-$build/bench-quick}
else
    results=${ZELLOG_BENCH_RESULTS:-$root/bench/results}
fi

raw="$results/bench-output.txt"
mkdir -p "$results"

if [ "$report_only" = no ]; then
    "$root/scripts/setup.sh" libspdlog-dev libfmt-dev gnuplot-nox
    "$root/scripts/build.sh" --target zellog zellog_bench

    work="$build/bench-run"
    rm -rf "$work"
    mkdir -p "$work"
    winwork="Z:${work//\//\\}"

    wine_session

    # The benchmark loads zellog.dll from its own folder.
    bin="$build/bin"
    if [ -n "${ZELLOG_BENCH_DLL:-}" ]; then
        bin="$work/bin"
        mkdir -p "$bin"
        cp "$build/bin/zellog_bench.exe" "$bin/"
        cp "$ZELLOG_BENCH_DLL" "$bin/zellog.dll"
    fi
    run() { (cd "$bin" && "$build/wine-run.sh" zellog_bench.exe "$@") | tr -d '\r'; }

    # What the report needs to know of the run goes at the head of the raw output.
    cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
    # The build measured: the commit, and whether anything but results differs from it.
    revision=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
    if [ -n "$(git -C "$root" status --porcelain -- . ':(exclude)bench/results' 2>/dev/null)" ]; then
        revision="$revision with uncommitted changes"
    fi
    {
        echo "# Command: \`${ZELLOG_BENCH_DLL:+ZELLOG_BENCH_DLL=$ZELLOG_BENCH_DLL }${ZELLOG_BENCH_RESULTS:+ZELLOG_BENCH_RESULTS=$ZELLOG_BENCH_RESULTS }scripts/bench.sh $*\`"
        echo "# Machine: $(nproc) CPUs, $cpu, $(wine --version), $(uname -sr)"
        echo "# Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
        echo "# zellog: $revision${ZELLOG_BENCH_DLL:+ (the DLL given)}"
        echo "# Load average (1, 5, 15 min) at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
    } > "$raw"
    echo "bench: suite (filtered, sync, async, threads, hex dump, platform, debugger, max size)"
    run "$winwork\\suite" suite "$@" >> "$raw"
    if [ -z "$only" ] || [[ ",$only," == *",footprint,"* ]]; then
        for mode in sync async; do
            for logs in 1 10 100; do
                for impl in zellog spdlog; do
                    echo "bench: footprint $impl $mode $logs"
                    run "$winwork\\fp_${impl}_${mode}_${logs}" footprint "$impl" "$mode" "$logs" >> "$raw"
                done
            done
        done
    fi
    echo "# Load average (1, 5, 15 min) at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$raw"
    rm -rf "$work"
elif [ ! -f "$raw" ]; then
    echo "bench: no $raw to report on" >&2
    exit 1
fi

# The table: one row per measurement, with the other's figure over zellog's for the same
# case (above 1: zellog is cheaper or faster).
table="$results/results.md"
{
    sed -n 's/^# \(.*\)$/\1  /p' "$raw"
    echo
    echo "## Targets"
    echo
    echo "Ratio: zellog's cost over the other's (cost), or zellog's rate over the other's"
    echo "(throughput), from the median of each side; the spread: the lowest and highest ratio"
    echo "of the repetitions taken side by side."
    echo
    beside=""
    if [ -n "${ZELLOG_BENCH_BESIDE:-}" ] && [ -f "$ZELLOG_BENCH_BESIDE/bench-output.txt" ]; then
        beside="$ZELLOG_BENCH_BESIDE/bench-output.txt"
        echo "Beside: the same targets in the run of \`$ZELLOG_BENCH_BESIDE\`" \
             "($(sed -n 's/^# Date: //p' "$beside"))."
        echo
        echo "| goal | kind | ratio | spread | other run: ratio | spread | goal | result | other run |"
        echo "|---|---|---:|---:|---:|---:|---:|---|---|"
    else
        echo "| goal | kind | ratio | spread | goal | result |"
        echo "|---|---|---:|---:|---:|---|"
    fi
    awk -v beside="$beside" '
        function parse(line,    f, n, i) {
            n = split(line, f, " ")
            name = f[2]; kind = f[3]; ratio = ""; spread = ""; goal = ""; result = ""
            for (i = 4; i <= n; i++) {
                if (f[i] ~ /^ratio=/) ratio = substr(f[i], 7)
                else if (f[i] ~ /^spread=/) { spread = substr(f[i], 8); sub(/\.\./, " to ", spread) }
                else if (f[i] ~ /^goal/) goal = substr(f[i], 5)
                else result = result (result == "" ? "" : " ") f[i]
            }
        }
        BEGIN {
            if (beside != "") {
                while ((getline line < beside) > 0) {
                    if (line !~ /^TARGET /) continue
                    parse(line)
                    otherRatio[name] = ratio; otherSpread[name] = spread; otherResult[name] = result
                }
            }
        }
        $1 == "TARGET" {
            parse($0)
            if (beside != "")
                printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name, kind, ratio, spread,
                       otherRatio[name], otherSpread[name], goal, result, otherResult[name]
            else
                printf "| %s | %s | %s | %s | %s | %s |\n", name, kind, ratio, spread, goal, result
        }' "$raw"
    echo
    echo "## Measurements"
    echo
    echo "| case | implementation | unit | median | min | max | reps | other vs zellog |"
    echo "|---|---|---|---:|---:|---:|---:|---:|"
    awk '
        $1 == "RESULT" {
            split($5, m, "="); split($6, lo, "="); split($7, hi, "="); split($8, r, "=")
            rate = ($4 ~ /\/s$/)
            if ($3 == "zellog") zel[$2] = m[2]
            rel = ""
            if ($3 != "zellog" && ($2 in zel) && zel[$2] > 0 && m[2] > 0 && $4 !~ /^(peak|handles)/)
                rel = sprintf("%.2f", rate ? zel[$2] / m[2] : m[2] / zel[$2])
            printf "| %s | %s | %s | %.4g | %.4g | %.4g | %s | %s |\n", $2, $3, $4, m[2], lo[2], hi[2], r[2], rel
        }
        $1 == "SKIP" { printf "| %s | %s | %s | skipped | | | | |\n", $2, $3, $4 }
    ' "$raw"
    echo
    echo "## How each comparison is made"
    echo
    grep '^HOW' "$raw" | sed 's/^HOW \([^ ]*\) /- `\1`: /' || true
    if grep -q '^NOTE' "$raw"; then
        echo
        echo "## Notes"
        echo
        grep '^NOTE' "$raw" | sed 's/^NOTE /- /'
    fi
    echo
    echo '```'
    grep '^TARGET' "$raw" || true
    echo '```'
} > "$table"

# The chart: every goal as zellog's cost over the other's (a throughput ratio turned
# over), the median with the spread of the repetitions, beside the goal's limit.
data="$results/chart.dat"
awk '
    BEGIN { print "# goal cost_ratio lowest highest limit" }
    $1 == "TARGET" && $0 ~ /ratio=[0-9]/ {
        ratio = ""; lo = ""; hi = ""; goal = ""
        for (i = 4; i <= NF; i++) {
            if ($i ~ /^ratio=/) ratio = substr($i, 7)
            else if ($i ~ /^spread=/) { split(substr($i, 8), s, /\.\./); lo = s[1]; hi = s[2] }
            else if ($i ~ /^goal/) { goal = $i; sub(/^goal[<>]=/, "", goal) }
        }
        if ($3 == "throughput") { ratio = 1 / ratio; t = 1 / lo; lo = 1 / hi; hi = t; goal = 1 / goal }
        name = $2; sub(/_vs_.*/, "", name)
        printf "%s %g %g %g %g\n", name, ratio, lo, hi, goal
    }
' "$raw" > "$data"
if command -v gnuplot >/dev/null && [ "$(wc -l < "$data")" -gt 1 ]; then
    gnuplot <<EOF || echo "bench: gnuplot failed; no chart"
set terminal png size 1100,560 font ",10" noenhanced
set output "$results/bench.png"
set title "zellog under Wine: cost over the other side per goal (median, bars: spread of the repetitions; lower is better)"
set style fill solid 0.6 border -1
set boxwidth 0.6
set logscale y
set ylabel "zellog's cost / the other's (log scale)"
set key top center horizontal
set grid ytics
set xtics rotate by -40 nomirror
set yrange [0.02:30]
plot "$data" using 0:2:xtic(1) with boxes title "ratio", \
     "" using 0:2:3:4 with yerrorbars lc rgb "black" pt 0 title "spread", \
     "" using 0:5 with points pt 9 ps 1.6 lc rgb "red" title "goal (at most)"
EOF
fi

cat "$table"
echo
echo "bench: results in $results"
grep '^TARGET' "$raw" || echo "TARGET none: the suite produced no targets"
