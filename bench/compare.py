#!/usr/bin/env python3
"""Times tarnwick-search against ripgrep for each goal of the fast scan, in one run.

Called by bench/run.sh, which builds the programs and generates the dumps. For every format it first
checks that the fast scan gives the plain scan's results for each query, then runs each goal's two
commands alternately for several rounds and prints the median ratio (tarnwick / ripgrep) with its
spread (lowest and highest round), the median times, the read rates and the peak memory.
"""
import argparse
import os
import statistics
import subprocess
import sys

from timing import ratio_line, timed

# Words the generator guarantees: ABSENT occurs nowhere, RARE in a few titles, ADDRESS on every
# line in the info addresses but never in a title, FREQUENT in about one title in five.
ABSENT = "zqxjvw"
RARE = ["quokka", "xylograph", "zeppelinx"]
ADDRESS = {"KAT": "torcache", "TPB": "thepiratebay", "BIT": "bitsnoop"}
FREQUENT = "1080p"
GOALS = {"no hit": 0.45, "3 rare terms": 1.0, "address word": 1.5, "every page": 1.5, "every page, jsonl": 1.0,
         "no hit vs read limit": 1.15, "sorted page": 1.5, "count": 1.2}
# An order and the filters each source can give, for the rows against the no-hit scan.
SORT_KEY = {"KAT": "seeds", "TPB": "size"}
FILTERS = {"KAT": ["--min-size", "1G", "--min-seeds", "5", "--since", "2010-01-01"],
           "TPB": ["--min-size", "1G", "--since", "2010-01-01"]}
# Peak memory of every order, filter and page.
SORTED_MEMORY_MB = 200
# One thread against ripgrep on one thread: TPB's quote handling is allowed a little more.
ONE_THREAD_GOAL = {"KAT": 1.0, "TPB": 1.2, "BIT": 1.0}
THREAD_STEPS = [1, 2, 4, 8]
# Two runs of the same program differ by a few percent from round to round: a case-sensitive median
# less than NOISE above the case-insensitive one is marked "noise" rather than missed.
NOISE = 0.03


def sorted_rows(tool, source, size, rounds):
    """The orders over the whole dump and the count against the no-hit scan with the same threads,
    and their peak memory; False when a run's memory passes the bound."""
    nohit = tool + [ABSENT]
    labels = ("tarnwick", "no hit")
    sort = ["--sort", SORT_KEY[source]]
    first = subprocess.run(tool + sort + [FREQUENT], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           check=True)
    cursor = [line[len("resume: "):] for line in first.stderr.splitlines() if line.startswith("resume: ")]
    rows = [("sorted page 1", sort, GOALS["sorted page"]),
            ("sorted page 1, ascending", ["--sort", SORT_KEY[source] + ":asc"], GOALS["sorted page"]),
            ("sorted page 1, filtered", ["--sort", "date"] + FILTERS[source], GOALS["sorted page"]),
            ("count", ["--count"], GOALS["count"]),
            ("count, filtered", ["--count"] + FILTERS[source], GOALS["count"])]
    if cursor:
        rows.insert(3, ("sorted page 2 (cursor)", sort + ["--resume", cursor[0]], GOALS["sorted page"]))
    peak = 0.0
    for name, options, goal in rows:
        ratio_line(name, tool + options + [FREQUENT], nohit, size, rounds, goal, labels)
        peak = max(peak, timed(tool + options + [FREQUENT])[1])
    verdict = "ok" if peak <= SORTED_MEMORY_MB else "MISSED"
    print(f"  peak memory, sorted rows   {peak:5.0f} MB (<= {SORTED_MEMORY_MB}) {verdict}", flush=True)
    return peak <= SORTED_MEMORY_MB


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--search", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--rg", default="rg")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--no-check", action="store_true")
    parser.add_argument("--read-limit", help="the scan's reads doing only the line-feed count")
    parser.add_argument("dumps", nargs="+", help="SOURCE=PATH")
    args = parser.parse_args()

    failed = False
    for dump in args.dumps:
        source, path = dump.split("=", 1)
        size = os.path.getsize(path)
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # into the page cache
        print(f"{source}: {path} ({size / 1e9:.2f} GB), {args.rounds} rounds", flush=True)
        tool = [args.search, "--source", source, "--dump", path]
        queries = [ABSENT, " ".join(RARE), ADDRESS[source], FREQUENT]
        if not args.no_check:
            for query in queries:
                for case in ([], ["--case-sensitive"]):
                    out = subprocess.run([args.check, "--source", source, "--dump", path, *case, query],
                                         capture_output=True, text=True)
                    print(f"  check {query!r} {' '.join(case)}: {out.stdout.strip()}", flush=True)
                    failed |= out.returncode != 0
        rg_i = [args.rg, "-c", "-F", "-i"]
        ratio_line("no hit", tool + [ABSENT], rg_i + [ABSENT, path], size, args.rounds, GOALS["no hit"])
        ratio_line("no hit, 1 thread", tool + ["--threads", "1", ABSENT], ["rg", "-j1", "-c", "-F", "-i", ABSENT, path],
                   size, args.rounds, ONE_THREAD_GOAL[source], ("tarnwick", "rg -j1"))
        if args.read_limit:
            # Both on the default threads: the read limit reads as the scan does.
            ratio_line("no hit vs read limit", tool + [ABSENT], [args.read_limit, path], size, args.rounds,
                       GOALS["no hit vs read limit"], ("tarnwick", "read limit"))
        ratio_line("every page", tool + ["--all", FREQUENT], rg_i + [FREQUENT, path], size, args.rounds,
                   GOALS["every page"])
        ratio_line("every page, jsonl", tool + ["--all", "--format", "jsonl", FREQUENT],
                   [args.rg, "-F", "-i", "--json", FREQUENT, path], size, args.rounds, GOALS["every page, jsonl"],
                   ("tarnwick", "rg --json"))
        rare_rg = rg_i + [a for term in RARE for a in ("-e", term)] + [path]
        ratio_line("3 rare terms", tool + [" ".join(RARE)], rare_rg, size, args.rounds, GOALS["3 rare terms"])
        ratio_line("address word", tool + [ADDRESS[source]], rg_i + [ADDRESS[source], path], size, args.rounds,
                   GOALS["address word"])
        # Case-sensitive against case-insensitive, both ours: at most 1.0 means at least as fast.
        ratio_line("case-sensitive", tool + ["--case-sensitive", ABSENT], tool + [ABSENT], size, args.rounds, 1.0,
                   ("case-sensitive", "case-insensitive"), NOISE)
        one = ["--threads", "1"]
        ratio_line("case-sensitive, 1 thread", tool + one + ["--case-sensitive", ABSENT], tool + one + [ABSENT],
                   size, args.rounds, 1.0, ("case-sensitive", "case-insensitive"), NOISE)
        if source in SORT_KEY:
            failed |= not sorted_rows(tool, source, size, args.rounds)
        steps = THREAD_STEPS + ([os.cpu_count()] if os.cpu_count() not in THREAD_STEPS else [])
        scaling = []
        for threads in steps:
            runs = sorted(timed(tool + ["--threads", str(threads), ABSENT])[0] for _ in range(args.rounds))
            scaling.append(f"{threads}: {statistics.median(runs):.3f} s")
        print(f"  scaling, no hit           {', '.join(scaling)}", flush=True)
        first = subprocess.run([args.check, "--source", source, "--dump", path, "--no-compare", "--rounds",
                                str(args.rounds), FREQUENT], capture_output=True, text=True, check=True)
        times = sorted(float(t) for t in first.stdout.split())
        print(f"  first page ({FREQUENT!r}, 1000 hits): scan {statistics.median(times):.3f} s "
              f"[{times[0]:.3f}-{times[-1]:.3f}] (goal < 0.1 s)", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
