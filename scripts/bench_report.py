"""Runs the benchmark programs and writes a Markdown report of medians and ratios.

A benchmark named BM_<what>_program is paired with BM_<what>_floor (the same work done
directly on SQLite); the ratio is program / floor.
"""
import datetime
import json
import os
import platform
import re
import resource
import subprocess
import sys


def run(program, extra):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", *extra],
                         check=True, capture_output=True, text=True).stdout
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return json.loads(out), (peak_kib if peak_kib > before else None)


def main():
    bench_dir, target, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    programs = sorted(p for p in os.listdir(bench_dir)
                      if p.startswith("bench_") and os.access(os.path.join(bench_dir, p), os.X_OK))
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    lines = ["# Benchmark results", "",
             f"- date: {datetime.datetime.now().isoformat(timespec='seconds')}",
             f"- machine: {platform.node()}, {os.cpu_count()} cores, {cpu}, {platform.platform()}",
             "- medians of 5 repetitions, wall-clock time", ""]
    for program in programs:
        data, peak = run(os.path.join(bench_dir, program), extra)
        medians = {}
        for b in data["benchmarks"]:
            if b.get("aggregate_name") == "median":
                # Keep the arguments (e.g. "/days:1") so each variant pairs with its own floor.
                parts = b["run_name"].split("/")
                name = "/".join([parts[0]] + [p for p in parts[1:] if not re.match(
                    r"(iterations|repeats|min_time|threads):|real_time|process_time", p)])
                medians[name] = (b["real_time"], b["time_unit"])
        lines += [f"## {program}", "", "| benchmark | median |", "|---|---|"]
        lines += [f"| {n} | {t:.1f} {u} |" for n, (t, u) in medians.items()]
        ratios = [(n.replace("_program", "", 1), t / medians[n.replace("_program", "_floor", 1)][0])
                  for n, (t, _) in medians.items()
                  if "_program" in n and n.replace("_program", "_floor", 1) in medians]
        if ratios:
            lines += ["", "| operation | program / floor |", "|---|---|"]
            lines += [f"| {n.removeprefix('BM_')} | {r:.2f} |" for n, r in ratios]
        if peak:
            lines += ["", f"Peak memory of the program: {peak / 1024:.0f} MiB"]
        lines.append("")
    with open(target, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
