"""Timing shared by the benchmark scripts (compare.py, compressed.sh): two commands run in turn for
several rounds, reported as the median ratio of their times with the lowest and highest round."""
import os
import statistics
import subprocess
import sys
import time


def timed(cmd):
    """Wall time in seconds and peak resident memory in MB of one run, its output thrown away. A run
    that exits with a status other than 0 or 1 (no match) ends the benchmark."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit("failed: " + " ".join(cmd))
    return elapsed, usage.ru_maxrss / 1024.0


def ratio_line(name, first, second, size, rounds, limit=None, labels=("tarnwick", "rg"), noise=0.0):
    """Times `first` and `second` alternately `rounds` times and prints one line: the median ratio
    first / second [lowest-highest round], the verdict against `limit` (a ratio at most `noise`
    above it is "noise"), each side's median time and rate over `size` bytes, and the first's peak
    memory. Returns the median ratio."""
    pairs = [timed(first) + timed(second) for _ in range(rounds)]
    ratios = sorted(p[0] / p[2] for p in pairs)
    ratio = statistics.median(ratios)
    t_first = statistics.median(p[0] for p in pairs)
    t_second = statistics.median(p[2] for p in pairs)
    rss = max(p[1] for p in pairs)
    verdict = "" if limit is None else "ok" if ratio <= limit else "noise" if ratio <= limit + noise else "MISSED"
    goal = f"<= {limit:.2f}" if limit is not None else ""
    print(f"  {name:<28} ratio {ratio:5.2f} [{ratios[0]:.2f}-{ratios[-1]:.2f}] {goal:<7} {verdict:<6}"
          f" {labels[0]} {t_first:6.3f} s ({size / t_first / 1e9:5.2f} GB/s, {rss:5.0f} MB)"
          f"  {labels[1]} {t_second:6.3f} s ({size / t_second / 1e9:5.2f} GB/s)", flush=True)
    return ratio
