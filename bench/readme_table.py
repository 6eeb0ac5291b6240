#!/usr/bin/env python3
"""The README's benchmark table from two runs' raw outputs: a paragraph naming the runs
(date, build, machine, load), then every goal and the figures that explain it, run 1's
figures and ratio (with the spread of its TARGET line) and run 2's ratio beside it.

    bench/readme_table.py bench/results/bench-output.txt bench/results/second-run/bench-output.txt
    bench/readme_table.py --write README.md <run 1> <run 2>   # in place, between the markers

scripts/bench.sh --pair makes both runs and writes the README in one command.
"""
import re
import sys

BEGIN = "<!-- benchmark table: bench/readme_table.py -->"
END = "<!-- end of benchmark table -->"


def load(path):
    results, targets, header = {}, {}, {}
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        if line.startswith("# "):
            key, _, value = line[2:].partition(":")
            header.setdefault(key.strip(), value.strip())
        elif fields[0] == "RESULT":
            results[(fields[1], fields[2], fields[3])] = float(fields[4].split("=")[1])
        elif fields[0] == "TARGET":
            values = dict(f.split("=", 1) for f in fields[3:] if f.startswith(("ratio=", "spread=")))
            met = " met" in line and "not met" not in line
            targets[fields[1]] = (values.get("ratio", "n/a"), values.get("spread", ""), met)
    return results, targets, header


def number(value):
    if value >= 1e6:
        return f"{value / 1e6:.2f} M"
    if value >= 100:
        return f"{value:,.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def with_spread(target):
    ratio, spread, _ = target
    if ratio == "n/a":
        return "n/a"
    low, high = (float(x) for x in spread.split(".."))
    return f"{float(ratio):.2f} ({low:.2f}–{high:.2f})"


def shown(label):
    return label.replace("KiB", " KiB") if "KiB" in label else label.replace("B", " B")


def load_at_start(header):
    text = header.get("Load average (1, 5, 15 min) at the start", "")
    return text.split()[0] if text else "?"


def runs_paragraph(path1, path2, header1, header2):
    date1, date2 = header1.get("Date", "?"), header2.get("Date", "?")
    machine = header1.get("Machine", "?")
    build1, build2 = header1.get("zellog", "?"), header2.get("zellog", "?")
    same = "the same build" if build1 == build2 else f"builds {build1} and {build2}"
    return (f"Run of {date1} (\"run 1\", `{path1}`), with the ratios of a second run of {date2} "
            f"beside it (`{path2}`), both against {same} ({build1}), on {machine}; load average "
            f"{load_at_start(header1)} and {load_at_start(header2)} at their starts (the machine is shared: "
            f"rely on the ratios, each of one run). The ratio is zellog's figure over the other's in the unit "
            f"shown: below 1 is cheaper for a cost, above 1 is faster for a rate. The spread of a goal is the "
            f"lowest and highest ratio of the repetitions taken side by side.")


def table(path1, path2):
    run1, targets1, header1 = load(path1)
    run2, targets2, header2 = load(path2)
    lines = [runs_paragraph(path1, path2, header1, header2), ""]

    def row(label, unit, bench, impl, other_bench, other_impl, target=None, goal="", raw_unit=None):
        key_unit = raw_unit or unit
        z1, o1 = run1.get((bench, impl, key_unit)), run1.get((other_bench, other_impl, key_unit))
        z2, o2 = run2.get((bench, impl, key_unit)), run2.get((other_bench, other_impl, key_unit))
        if target:
            missing = ("n/a", "", False)
            first, second = with_spread(targets1.get(target, missing)), with_spread(targets2.get(target, missing))
            met1, met2 = targets1.get(target, missing)[2], targets2.get(target, missing)[2]
            met = "yes" if met1 and met2 else "run 1 only" if met1 else "run 2 only" if met2 else "no"
        else:
            first = f"{z1 / o1:.2f}" if z1 and o1 else ""
            second = f"{z2 / o2:.2f}" if z2 and o2 else ""
            met = ""
        lines.append(f"| {label} | {unit} | {number(z1) if z1 else ''} | {number(o1) if o1 else ''} "
                     f"({other_impl}) | {first} | {second} | {goal} | {met} |")

    lines.append("| comparison | unit | zellog | other | zellog / other, run 1 (spread) | run 2 (spread) | goal "
                 "| met in both |")
    lines.append("|---|---|---:|---|---:|---:|---|---|")
    row("filtered record vs the same slot returning at once", "ns/call", "filtered_record", "zellog",
        "filtered_record", "floor_virtual_call", "filtered_record_vs_virtual_call_floor", "<= 1.5")
    row("filtered record vs spdlog below its level", "ns/call", "filtered_record", "zellog", "filtered_record",
        "spdlog")
    for label, goal in (("16B", "1.10"), ("256B", "1.10"), ("4KiB", "1.25"), ("64KiB", "1.25")):
        row(f"sync record, {shown(label)} message, vs one WriteFile", "ns/record", f"sync_{label}", "zellog",
            f"sync_{label}", "raw_writefile", f"sync_{label}_vs_raw_writefile", f"<= {goal}")
    row("sync record vs spdlog flushing, no append mode", "ns/record", "sync_record", "zellog", "sync_record",
        "spdlog_flush_no_append", "sync_record_vs_spdlog_flush_no_append", "<= 1.0")
    row("sync record vs spdlog flushing, as shipped (append mode)", "ns/record", "sync_record", "zellog",
        "sync_record", "spdlog_flush_append")
    for label in ("16B", "256B", "4KiB", "64KiB"):
        bench = f"async_{label}"
        row(f"async {shown(label)} record, caller, vs the same record sync", "ns/record", bench, "zellog", bench,
            "zellog_sync", f"{bench}_call_vs_zellog_sync", "<= 1.0")
        row(f"async {shown(label)} record, caller, vs spdlog async", "ns/record", bench, "zellog", bench,
            "spdlog_async", f"{bench}_call_vs_spdlog_async", "<= 1.0")
        row(f"async {shown(label)} record, caller, vs the floor", "ns/record", bench, "zellog", bench,
            "floor_ring", f"{bench}_call_vs_floor_ring", "<= 1.3")
    for burst in (500, 2000, 8000, 100000):
        bench = f"async_burst_{burst}"
        row(f"async burst of {burst:,} records, caller, vs spdlog async", "ns/record", bench, "zellog", bench,
            "spdlog_async", f"{bench}_call_vs_spdlog_async", "<= 0.5" if burst == 500 else "<= 1.0")
        row(f"async burst of {burst:,} records, caller, vs the floor", "ns/record", bench, "zellog", bench,
            "floor_ring", f"{bench}_call_vs_floor_ring", "<= 1.3")
    row("async 100,000 records until all in the file", "records/s", "async_burst_100000_in_file", "zellog",
        "async_burst_100000_in_file", "spdlog_async", "async_records_per_s_in_file_vs_spdlog_async", ">= 1.5")
    row("async 100,000 records until all in the file, vs the floor", "records/s", "async_burst_100000_in_file",
        "zellog", "async_burst_100000_in_file", "floor_ring")
    for label in ("4KiB", "64KiB"):
        row(f"async {shown(label)} records until all in the file, vs the floor", "records/s",
            f"async_{label}_in_file", "zellog", f"async_{label}_in_file", "floor_ring")
    row("one sync log, 8 threads vs 1 thread", "records/s", "threads_sync_one_log_t8", "zellog",
        "threads_sync_one_log_t1", "zellog", "threads_sync_one_log_8_threads_vs_1", ">= 0.8")
    for threads in (2, 4, 8):
        row(f"one async log, {threads} threads vs 1 thread", "records/s", f"threads_async_one_log_t{threads}",
            "zellog", "threads_async_one_log_t1", "zellog", f"threads_async_one_log_{threads}_threads_vs_1",
            ">= 0.8")
    row("spdlog, one async logger, 8 threads vs 1 thread", "records/s", "threads_async_one_log_t8", "spdlog",
        "threads_async_one_log_t1", "spdlog")
    for floor, shape in (("floor_shared_ring", "one shared ring"), ("floor_thread_lanes", "a ring per thread")):
        for threads in (2, 4, 8):
            row(f"floor, {shape}, {threads} threads vs 1 thread", "records/s", f"threads_async_one_log_t{threads}",
                floor, "threads_async_one_log_t1", floor)
    for threads in (1, 8):
        row(f"one async log, {threads} thread{'s' if threads > 1 else ''}, vs the floor of one shared ring",
            "records/s", f"threads_async_one_log_t{threads}", "zellog", f"threads_async_one_log_t{threads}",
            "floor_shared_ring")
    for mode in ("sync", "async"):
        row(f"8 threads, {'an' if mode == 'async' else 'a'} {mode} log each", "records/s",
            f"threads_{mode}_log_each_t8", "zellog", f"threads_{mode}_log_each_t8", "spdlog")
    row("hex dump of a 64 KiB capture vs the C runtime's", "us/dump", "hex_dump_64KiB", "zellog", "hex_dump_64KiB",
        "reference_crt", "hex_dump_vs_reference_crt", "<= 0.1")
    row("debugger output vs the same 4 calls made directly", "records/s", "debugger_output", "zellog",
        "debugger_output", "raw_ods_pieces")
    row("handles added by 100 sync logs", "handles", "footprint_sync_100", "zellog", "footprint_sync_100", "spdlog",
        raw_unit="handles_added")
    row("peak working set, 100 async logs", "KiB", "footprint_async_100", "zellog", "footprint_async_100", "spdlog",
        raw_unit="peak_ws_KiB")
    if targets1.get("sync_record_max_size_set_vs_unset", ("n/a",))[0] != "n/a":
        row("sync record with LogMaxSizeKB set, not reached, vs unset", "ns/record", "sync_max_size",
            "zellog_max_size_set", "sync_max_size", "zellog", "sync_record_max_size_set_vs_unset", "<= 1.02")
    for burst in (500, 100000):
        for label in ("16B", "4KiB"):
            bench = f"journal_burst_{burst}_{label}"
            row(f"async burst of {burst:,} records of {shown(label)}, caller, with the crash journal vs without",
                "ns/record", bench, "zellog_crash_journal", bench, "zellog",
                f"{bench}_call_with_crash_journal_vs_without", "<= 1.05")
    row("platform: std::condition_variable round trip vs CONDITION_VARIABLE", "us/round_trip", "platform_wake",
        "std_condition_variable", "platform_wake", "win32_condition_variable")
    return "\n".join(lines)


def main():
    args = sys.argv[1:]
    if len(args) == 4 and args[0] == "--write":
        readme, text = args[1], table(args[2], args[3])
        content = open(readme, encoding="utf-8").read()
        pattern = re.compile(re.escape(BEGIN) + ".*?" + re.escape(END), re.S)
        if not pattern.search(content):
            sys.exit(f"{readme} has no {BEGIN} ... {END} block")
        content = pattern.sub(lambda _: f"{BEGIN}\n{text}\n{END}", content)
        open(readme, "w", encoding="utf-8").write(content)
    elif len(args) == 2:
        print(table(args[0], args[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
