#!/usr/bin/env python3
"""The collection's benchmark rows: --source all over a KAT, a TPB and a BIT dump.

    collection.py --search TARNWICK_SEARCH [--rounds N] [--compressed] [--against OTHER_SEARCH]
                  KAT=PATH TPB=PATH BIT=PATH

Each ratio is taken round by round in one run (timing.ratio_line): the no-hit search of the three as
one collection against the three single searches one after another; the first page of a common
word for relevance and every key against that no-hit collection search; peak memory on 2 and 64
threads; with --compressed, the same no-hit comparison over .gz, .zst, .xz and .bz2 copies (made
next to the dumps when missing); with --against, each first page timed against another build's, in
turn in the same run.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import timing  # noqa: E402

NO_HIT = "zqxjvw"
COMMON = "1080p"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--search", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--compressed", action="store_true")
    parser.add_argument("--against")
    parser.add_argument("dumps", nargs=3)
    args = parser.parse_args()
    dumps = [d.split("=", 1) for d in args.dumps]
    size = sum(os.path.getsize(p) for _, p in dumps)
    tool = args.search

    def collection(paths, query, options=(), tool=tool):
        named = sum((["--dump", "%s=%s" % (code, path)] for code, path in paths), [])
        return [tool, "--source", "all", "--no-cache"] + named + list(options) + [query]

    def singles(paths, query):
        runs = " && ".join("%s --source %s --dump %s --no-cache %s >/dev/null 2>&1" % (tool, code, path, query)
                           for code, path in paths)
        return ["sh", "-c", runs]

    print("collection of %s (%.2f GB), \"%s\": %s results" % (
        ", ".join("%s %s" % (c, os.path.basename(p)) for c, p in dumps), size / 1e9, COMMON,
        subprocess.run(collection(dumps, COMMON, ["--count"]), capture_output=True, text=True).stdout.strip()))
    timing.ratio_line("no hit vs three singles", collection(dumps, NO_HIT), singles(dumps, NO_HIT), size,
                      args.rounds, 1.2, ("all", "singles"))
    for sort in ("relevance", "seeds", "seeds:asc", "peers", "size", "date", "files"):
        timing.ratio_line("%s page 1 vs no hit" % sort, collection(dumps, COMMON, ["--sort", sort]),
                          collection(dumps, NO_HIT), size, args.rounds, 1.5, ("all", "no hit"))
    if args.against:
        for sort in ("relevance", "seeds", "seeds:asc", "peers", "size", "date", "files"):
            timing.ratio_line("%s page 1 vs the other" % sort, collection(dumps, COMMON, ["--sort", sort]),
                              collection(dumps, COMMON, ["--sort", sort], args.against), size, args.rounds,
                              labels=("this", "other"))
    for threads in ("2", "64"):
        peak = max(timing.timed(collection(dumps, COMMON, ["--sort", "seeds", "--threads", threads]))[1]
                   for _ in range(2))
        print("  peak memory, seeds page 1, %s threads: %.0f MB" % (threads, peak))
    if not args.compressed:
        return
    packers = {"gz": ["gzip", "-1", "-c"], "zst": ["zstd", "-q", "-3", "-T0", "-c"], "xz": ["xz", "-T0", "-0", "-c"],
               "bz2": ["lbzip2", "-c"]}
    for ext, packer in packers.items():
        packed = []
        for code, path in dumps:
            target = "%s.%s" % (path, ext)
            if not os.path.exists(target):
                with open(target + ".part", "wb") as out:
                    subprocess.run(packer + [path], stdout=out, check=True)
                os.rename(target + ".part", target)
            packed.append((code, target))
        timing.ratio_line("%s no hit vs three singles" % ext, collection(packed, NO_HIT), singles(packed, NO_HIT),
                          size, args.rounds, 1.2, ("all", "singles"))


if __name__ == "__main__":
    main()
