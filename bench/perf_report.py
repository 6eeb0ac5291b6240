#!/usr/bin/env python3
"""Where the benchmark process spends its time, from a perf cpu-clock recording.

perf cannot name the code of PE images under Wine (zellog.dll and the benchmark are
mapped as anonymous memory, Wine's own DLLs by file without ELF symbols), so this maps
each sample's address to the nearest symbol of zellog.dll, zellog_bench.exe and Wine's
msvcrt, kernelbase, kernel32 and ntdll from their COFF symbols; kernel and ELF samples
keep perf's names.

    cd build/bin
    perf record -F 20000 -e cpu-clock -o /tmp/bench.data -- \\
        ../wine-run.sh zellog_bench.exe 'Z:\\tmp\\bench' suite --only sync_record --impl zellog
    ../../bench/perf_report.py /tmp/bench.data . [rows]
"""
import bisect
import collections
import os
import re
import subprocess
import sys

WINE_DLLS = "/usr/lib/i386-linux-gnu/wine/i386-windows"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def module(path, name):
    headers = run("i686-w64-mingw32-objdump", "-p", path)
    base = int(re.search(r"ImageBase\s+([0-9a-f]+)", headers).group(1), 16)
    size = int(re.search(r"SizeOfImage\s+([0-9a-f]+)", headers).group(1), 16)
    symbols = []
    for line in run("i686-w64-mingw32-nm", "-C", "--defined-only", path).splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tT":
            symbols.append((int(parts[0], 16), parts[2]))
    return base, base + size, name, sorted(symbols)


def name_in(symbols, address):
    i = bisect.bisect_right(symbols, (address, "\uffff")) - 1
    return symbols[i][1] if i >= 0 else hex(address)


def main():
    data, bindir = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    # A release build strips the DLL and keeps its symbols beside it.
    symbols = f"{bindir}/zellog.dll.debug" if os.path.exists(f"{bindir}/zellog.dll.debug") else f"{bindir}/zellog.dll"
    modules = [module(symbols, "zellog.dll"), module(f"{bindir}/zellog_bench.exe", "bench.exe")]
    for dll in ("msvcrt.dll", "kernelbase.dll", "kernel32.dll", "ntdll.dll"):
        modules.append(module(f"{WINE_DLLS}/{dll}", dll))

    counts = collections.Counter()
    total = 0
    for line in run("perf", "script", "-i", data, "-F", "comm,ip,sym,dso").splitlines():
        match = re.match(r"\s*(\S+)\s+([0-9a-f]+)\s*(.*)$", line)
        if not match or not match.group(1).startswith("zellog_bench"):
            continue
        address, rest = int(match.group(2), 16), match.group(3)
        total += 1
        name = None
        for low, high, mod, symbols in modules:
            if low <= address < high:
                name = f"{mod}!{name_in(symbols, address)}"
                break
        if name is None:
            dso = re.search(r"\(([^)]*)\)\s*$", rest)
            symbol = re.sub(r"\+0x.*", "", rest[: dso.start()].strip() if dso else rest) or "?"
            dso = dso.group(1).split("/")[-1] if dso else "?"
            name = ("kernel" if dso == "[kernel.kallsyms]" else dso) + "!" + symbol
        counts[name] += 1

    if not total:
        print("no samples of the benchmark process")
        return
    by_module = collections.Counter()
    for name, n in counts.items():
        by_module[name.split("!")[0]] += n
    print(f"{total} samples of the benchmark process")
    for mod, n in by_module.most_common(12):
        print(f"  {100.0 * n / total:5.1f}%  {mod}")
    print()
    for name, n in counts.most_common(rows):
        print(f"  {100.0 * n / total:5.1f}%  {name}")


if __name__ == "__main__":
    main()
