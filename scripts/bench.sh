#!/usr/bin/env bash
# Benchmarks zellog.dll against spdlog and the bare system calls under Wine, in one run.
# Installs what it needs (spdlog's and fmt's headers, gnuplot) when missing, builds the
# benchmark, runs it, writes bench/results/ (raw lines, a table, a chart) and ends with
# one TARGET line per goal.
#   scripts/bench.sh            the full run
#   scripts/bench.sh --quick    a smoke run with a tenth of the records
# ZELLOG_BENCH_DLL=<path to another zellog.dll> measures that build instead (the same
# benchmark against an earlier version); ZELLOG_BENCH_RESULTS=<folder> writes elsewhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELLOG_BUILD_DIR:-$root/build}
results=${ZELLOG_BENCH_RESULTS:-$root/bench/results}

"$root/scripts/setup.sh" libspdlog-dev libfmt-dev gnuplot-nox
"$root/scripts/build.sh" --target zellog zellog_bench

work="$build/bench-run"
rm -rf "$work"
mkdir -p "$work" "$results"
winwork="Z:${work//\//\\}"
raw="$results/bench-output.txt"

"$build/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
trap 'WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT

# The benchmark loads zellog.dll from its own folder.
bin="$build/bin"
if [ -n "${ZELLOG_BENCH_DLL:-}" ]; then
    bin="$work/bin"
    mkdir -p "$bin"
    cp "$build/bin/zellog_bench.exe" "$bin/"
    cp "$ZELLOG_BENCH_DLL" "$bin/zellog.dll"
fi
run() { (cd "$bin" && "$build/wine-run.sh" zellog_bench.exe "$@") | tr -d '\r'; }

echo "bench: suite (filtered, synchronous, asynchronous, debugger, hex dump, threads)"
run "$winwork\\suite" suite "$@" > "$raw"
for mode in sync async; do
    for logs in 1 10 100; do
        for impl in zellog spdlog; do
            echo "bench: footprint $impl $mode $logs"
            run "$winwork\\fp_${impl}_${mode}_${logs}" footprint "$impl" "$mode" "$logs" >> "$raw"
        done
    done
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
machine="$(nproc) CPUs, $cpu, $(wine --version), $(uname -sr)"

# The table: one row per measurement, with the cost ratio against zellog's figure for
# the same case (above 1: zellog is cheaper).
table="$results/results.md"
{
    echo "Command: \`${ZELLOG_BENCH_DLL:+ZELLOG_BENCH_DLL=$ZELLOG_BENCH_DLL }scripts/bench.sh $*\`  "
    echo "Machine: $machine  "
    echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo
    echo "| case | implementation | unit | median | min | max | reps | cost vs zellog |"
    echo "|---|---|---|---:|---:|---:|---:|---:|"
    awk '
        $1 == "RESULT" {
            split($5, m, "="); split($6, lo, "="); split($7, hi, "="); split($8, r, "=")
            rate = ($4 ~ /\/s$/) || ($4 ~ /^(peak|handles)/)
            if ($3 == "zellog") zel[$2] = m[2]
            rel = "";
            if ($3 != "zellog" && ($2 in zel) && zel[$2] > 0 && m[2] > 0 && $4 !~ /^(peak|handles)/)
                rel = sprintf("%.2f", rate ? zel[$2] / m[2] : m[2] / zel[$2])
            printf "| %s | %s | %s | %.4g | %.4g | %.4g | %s | %s |\n", $2, $3, $4, m[2], lo[2], hi[2], r[2], rel
        }
        $1 == "SKIP" { printf "| %s | %s | %s | skipped | | | | |\n", $2, $3, $4 }
    ' "$raw"
    echo
    grep '^NOTE' "$raw" | sed 's/^NOTE /- note: /' || true
    echo
    echo '```'
    grep '^TARGET' "$raw" || true
    echo '```'
} > "$table"

# The chart: cost per operation in microseconds, log scale, for the cases with a goal
# and the debugger output.
data="$results/chart.dat"
awk '
    $1 != "RESULT" { next }
    { split($5, m, "="); v = m[2] }
    $4 == "ns/call" || $4 == "ns/record" { us = v / 1000 }
    $4 == "us/dump" { us = v }
    $4 == "records/s" { us = v > 0 ? 1e6 / v : 0 }
    $2 == "filtered_record" { c = "filtered" }
    $2 == "sync_record" { c = "sync_record" }
    $2 == "async_record_call" { c = "async_call" }
    $2 == "debugger_output" { c = "debugger" }
    $2 == "hex_dump_64KiB" { c = "hex_dump_64KiB" }
    $2 !~ /^(filtered_record|sync_record|async_record_call|debugger_output|hex_dump_64KiB)$/ { next }
    $3 == "zellog" { z[c] = us }
    $3 ~ /^spdlog/ && $3 != "spdlog_buffered" { s[c] = us }
    $3 ~ /^(raw_writefile_line|raw_ods_line|reference_crt)$/ { r[c] = us }
    END {
        print "# case zellog spdlog raw_or_reference (microseconds per operation)"
        n = split("filtered sync_record async_call debugger hex_dump_64KiB", order, " ")
        for (i = 1; i <= n; i++) {
            c = order[i]
            printf "%s %s %s %s\n", c, (c in z) ? z[c] : "NaN", (c in s) ? s[c] : "NaN", (c in r) ? r[c] : "NaN"
        }
    }
' "$raw" > "$data"
if command -v gnuplot >/dev/null; then
    gnuplot <<EOF || echo "bench: gnuplot failed; no chart"
set terminal png size 900,520 font ",10" noenhanced
set output "$results/bench.png"
set title "zellog vs spdlog vs raw system calls under Wine (median cost per operation)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set logscale y
set ylabel "microseconds per operation (log scale)"
set xlabel "debugger: per record (zellog sends one message per piece); hex dump: per 64 KiB dump"
set key top left
set grid ytics
set xtics nomirror
plot "$data" using 2:xtic(1) title "zellog", "" using 3 title "spdlog", "" using 4 title "raw calls / reference"
EOF
fi

cat "$table"
echo
echo "bench: results in $results"
grep '^TARGET' "$raw" || echo "TARGET none: the suite produced no targets"
