#!/usr/bin/env python3
"""Before/after speed of the benchmark programs in two build folders, measured in one run.

The machines are shared and noisy, so the two builds take turns (the order alternating every
round), each program pinned to one core, and the figure is the median over the rounds.
Usage: tools/compare_bench.py BEFORE_BENCH_DIR NOW_BENCH_DIR [ROUNDS] [CPU]
"""
import collections
import csv
import io
import statistics
import subprocess
import sys

PROGRAMS = ["rvb_reverb_bench", "brr_engine_bench", "brr_processor_bench"]


def run(folder, program, cpu):
    out = subprocess.run(["taskset", "-c", cpu, f"{folder}/{program}", "--benchmark_min_time=0.5",
                          "--benchmark_format=csv"], capture_output=True, text=True, check=True).stdout
    return csv.DictReader(io.StringIO(out[out.index("name,"):]))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, now = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    cpu = sys.argv[4] if len(sys.argv) > 4 else "2"
    figures = collections.defaultdict(list)
    names = []
    for r in range(rounds):
        sides = [("before", before), ("now", now)]
        for side, folder in sides if r % 2 == 0 else reversed(sides):
            for program in PROGRAMS:
                for row in run(folder, program, cpu):
                    if row["name"] not in names:
                        names.append(row["name"])
                    figures[(row["name"], side)].append(float(row["items_per_second"]))
    print(f"frames per second, medians of {rounds} interleaved rounds on CPU {cpu}")
    for name in names:
        b = statistics.median(figures[(name, "before")])
        n = statistics.median(figures[(name, "now")])
        print(f"{name:30s} before {b / 1e6:7.2f} M  now {n / 1e6:7.2f} M  factor {n / b:4.2f}  now {n / 48000:5.0f}x real time")


if __name__ == "__main__":
    main()
