"""Runs the benchmark programs and writes a Markdown report of medians, ratios and memory.

A benchmark named BM_<what>_program is paired with BM_<what>_floor (the same work done
directly on SQLite); the ratio is program / floor. Counters a benchmark reports (rows, peak
memory, ...) are listed beside its median. bench_reports --plans gives the query plans.
Usage: bench_report.py <bench build dir> <RESULTS.md> [--repetitions N] [benchmark flags...]
"""
import datetime
import json
import os
import platform
import re
import resource
import subprocess
import sys


def run(program, repetitions, extra):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    # Repetitions in random order: a program and its floor meet the same machine load, which on
    # a shared virtual machine drifts more within a run than the ratios being measured.
    out = subprocess.run([program, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true", *extra],
                         check=True, capture_output=True, text=True).stdout
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return json.loads(out), (peak_kib if peak_kib > before else None)


def clean_name(run_name):
    # Keep the arguments (e.g. "/days:1") so each variant pairs with its own floor.
    parts = run_name.split("/")
    return "/".join([parts[0]] + [p for p in parts[1:] if not re.match(
        r"(iterations|repeats|min_time|min_warmup_time|threads):|real_time|process_time|manual_time", p)])


SKIP_KEYS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
             "threads", "aggregate_name", "aggregate_unit", "iterations", "real_time", "cpu_time", "time_unit",
             "repetition_index", "error_occurred", "error_message"}


def main():
    bench_dir, target, extra = sys.argv[1], sys.argv[2], sys.argv[3:]
    repetitions = 5
    if "--repetitions" in extra:
        i = extra.index("--repetitions")
        repetitions = int(extra[i + 1])
        extra = extra[:i] + extra[i + 2:]
    programs = sorted(p for p in os.listdir(bench_dir)
                      if p.startswith("bench_") and os.path.isfile(os.path.join(bench_dir, p))
                      and os.access(os.path.join(bench_dir, p), os.X_OK))
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    load = open("/proc/loadavg").read().split()[:3]
    lines = ["# Benchmark results", "",
             f"- date: {datetime.datetime.now(datetime.timezone.utc).isoformat(timespec='seconds')}",
             f"- machine: {platform.node()}, {os.cpu_count()} cores, {cpu}, {platform.platform()}",
             f"- load average when the run began: {' '.join(load)}",
             f"- medians of {repetitions} repetitions, wall-clock time (cpu time beside it)", ""]
    for program in programs:
        print(f"running {program} ...", file=sys.stderr, flush=True)
        try:
            data, peak = run(os.path.join(bench_dir, program), repetitions, extra)
        except subprocess.CalledProcessError as e:
            lines += [f"## {program}", "", f"Failed: exit {e.returncode}", "```", (e.stderr or "")[-2000:], "```", ""]
            continue
        medians = {}
        counters = {}
        errors = {}
        for b in data["benchmarks"]:
            name = clean_name(b["run_name"])
            if b.get("error_occurred"):
                errors[name] = b.get("error_message", "?")
            if b.get("aggregate_name") == "median":
                medians[name] = (b["real_time"], b["cpu_time"], b["time_unit"])
                counters[name] = {k: v for k, v in b.items() if k not in SKIP_KEYS and isinstance(v, (int, float))}
        lines += [f"## {program}", "", "| benchmark | median | cpu | counters |", "|---|---|---|---|"]
        for n, (t, c, u) in medians.items():
            extras = ", ".join(f"{k} {v:.1f}" if isinstance(v, float) and v != int(v) else f"{k} {int(v)}"
                               for k, v in counters[n].items())
            lines.append(f"| {n} | {t:.3f} {u} | {c:.3f} {u} | {extras} |")
        for n, message in errors.items():
            lines.append(f"| {n} | error: {message} | | |")
        ratios = [(n.replace("_program", "", 1), t / medians[n.replace("_program", "_floor", 1)][0])
                  for n, (t, _, _) in medians.items()
                  if "_program" in n and n.replace("_program", "_floor", 1) in medians]
        if ratios:
            lines += ["", "| operation | program / floor |", "|---|---|"]
            lines += [f"| {n.removeprefix('BM_')} | {r:.2f} |" for n, r in ratios]
        if peak:
            lines += ["", f"Peak memory of the benchmark process: {peak / 1024:.0f} MiB"]
        lines.append("")
    reports = os.path.join(bench_dir, "bench_reports")
    if os.access(reports, os.X_OK):
        plans = subprocess.run([reports, "--plans"], capture_output=True, text=True)
        lines += ["## Query plans of the report queries (EXPLAIN QUERY PLAN on the generated store)", "",
                  "```", plans.stdout.rstrip(), "```", ""]
    with open(target, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
