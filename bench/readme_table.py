#!/usr/bin/env python3
"""The README's benchmark table from two runs' raw outputs: every goal and the figures
that explain it, run 1's figures and ratio (with the spread of its TARGET line) and run
2's ratio beside it.

    bench/readme_table.py bench/results/bench-output.txt bench/results/second-run/bench-output.txt
"""
import sys


def load(path):
    results, targets = {}, {}
    for line in open(path):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "RESULT":
            results[(fields[1], fields[2], fields[3])] = float(fields[4].split("=")[1])
        elif fields[0] == "TARGET":
            values = dict(f.split("=", 1) for f in fields[3:] if f.startswith(("ratio=", "spread=")))
            met = " met" in line and "not met" not in line
            targets[fields[1]] = (values.get("ratio", "n/a"), values.get("spread", ""), met)
    return results, targets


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


def main():
    run1, targets1 = load(sys.argv[1])
    run2, targets2 = load(sys.argv[2])

    def row(label, unit, bench, impl, other_bench, other_impl, target=None, goal="", raw_unit=None):
        key_unit = raw_unit or unit
        z1, o1 = run1.get((bench, impl, key_unit)), run1.get((other_bench, other_impl, key_unit))
        z2, o2 = run2.get((bench, impl, key_unit)), run2.get((other_bench, other_impl, key_unit))
        if target:
            first, second = with_spread(targets1[target]), with_spread(targets2[target])
            met1, met2 = targets1[target][2], targets2[target][2]
            met = "yes" if met1 and met2 else "run 1 only" if met1 else "run 2 only" if met2 else "no"
        else:
            first = f"{z1 / o1:.2f}" if z1 and o1 else ""
            second = f"{z2 / o2:.2f}" if z2 and o2 else ""
            met = ""
        print(f"| {label} | {unit} | {number(z1) if z1 else ''} | {number(o1) if o1 else ''} ({other_impl}) "
              f"| {first} | {second} | {goal} | {met} |")

    print("| comparison | unit | zellog | other | zellog / other, run 1 (spread) | run 2 (spread) | goal | met in both |")
    print("|---|---|---:|---|---:|---:|---|---|")
    row("filtered record vs the same slot returning at once", "ns/call", "filtered_record", "zellog",
        "filtered_record", "floor_virtual_call", "filtered_record_vs_virtual_call_floor", "<= 1.15")
    row("filtered record vs spdlog below its level", "ns/call", "filtered_record", "zellog", "filtered_record", "spdlog")
    for label, goal in (("16B", "1.10"), ("256B", "1.10"), ("4KiB", "1.25"), ("64KiB", "1.25")):
        shown = label.replace("KiB", " KiB") if "KiB" in label else label.replace("B", " B")
        row(f"sync record, {shown} message, vs one WriteFile", "ns/record", f"sync_{label}", "zellog",
            f"sync_{label}", "raw_writefile", f"sync_{label}_vs_raw_writefile", f"<= {goal}")
    row("sync record vs spdlog flushing, no append mode", "ns/record", "sync_record", "zellog", "sync_record",
        "spdlog_flush_no_append", "sync_record_vs_spdlog_flush_no_append", "<= 1.0")
    row("sync record vs spdlog flushing, as shipped (append mode)", "ns/record", "sync_record", "zellog",
        "sync_record", "spdlog_flush_append")
    row("sync record vs one WriteFile (same record)", "ns/record", "sync_record", "zellog", "sync_record",
        "raw_writefile_line")
    for burst in (500, 2000, 8000, 100000):
        row(f"async burst of {burst:,} records, calling thread", "ns/record", f"async_burst_{burst}", "zellog",
            f"async_burst_{burst}", "spdlog_async", f"async_burst_{burst}_call_vs_spdlog_async",
            "<= 0.5" if burst == 500 else "<= 1.0")
    row("async 100,000 records until all in the file", "records/s", "async_burst_100000_in_file", "zellog",
        "async_burst_100000_in_file", "spdlog_async", "async_records_per_s_in_file_vs_spdlog_async", ">= 1.5")
    row("async 8,000 records until all in the file", "records/s", "async_burst_8000_in_file", "zellog",
        "async_burst_8000_in_file", "spdlog_async")
    for label in ("16B", "256B", "4KiB", "64KiB"):
        shown = label.replace("KiB", " KiB") if "KiB" in label else label.replace("B", " B")
        row(f"async {shown} messages until all in the file", "records/s", f"async_{label}_in_file", "zellog",
            f"async_{label}_in_file", "spdlog_async")
    for mode in ("sync", "async"):
        row(f"one {mode} log, 8 threads vs 1 thread", "records/s", f"threads_{mode}_one_log_t8", "zellog",
            f"threads_{mode}_one_log_t1", "zellog", f"threads_{mode}_one_log_8_threads_vs_1", ">= 0.8")
        row(f"spdlog, one {mode} logger, 8 threads vs 1 thread", "records/s", f"threads_{mode}_one_log_t8", "spdlog",
            f"threads_{mode}_one_log_t1", "spdlog")
        row(f"8 threads, {'an' if mode == 'async' else 'a'} {mode} log each", "records/s",
            f"threads_{mode}_log_each_t8", "zellog", f"threads_{mode}_log_each_t8", "spdlog")
    row("hex dump of a 64 KiB capture vs the C runtime's", "us/dump", "hex_dump_64KiB", "zellog", "hex_dump_64KiB",
        "reference_crt", "hex_dump_vs_reference_crt", "<= 0.1")
    row("hex dump vs spdlog's to_hex", "us/dump", "hex_dump_64KiB", "zellog", "hex_dump_64KiB", "spdlog_to_hex")
    row("debugger output (4 messages a record) vs spdlog (1)", "records/s", "debugger_output", "zellog",
        "debugger_output", "spdlog_msvc_sink")
    row("debugger output vs the same 4 calls made directly", "records/s", "debugger_output", "zellog",
        "debugger_output", "raw_ods_pieces")
    row("handles added by 100 sync logs", "handles", "footprint_sync_100", "zellog", "footprint_sync_100", "spdlog",
        raw_unit="handles_added")
    row("peak working set, 100 async logs", "KiB", "footprint_async_100", "zellog", "footprint_async_100", "spdlog",
        raw_unit="peak_ws_KiB")
    if "sync_record_max_size_set_vs_unset" in targets1 and targets1["sync_record_max_size_set_vs_unset"][0] != "n/a":
        row("sync record with LogMaxSizeKB set, not reached, vs unset", "ns/record", "sync_max_size",
            "zellog_max_size_set", "sync_max_size", "zellog", "sync_record_max_size_set_vs_unset", "<= 1.02")


if __name__ == "__main__":
    main()
