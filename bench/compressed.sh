#!/usr/bin/env bash
# Compressed dumps: makes gzip -1, gzip (default level) and zstd -3 copies of the KAT dump in
# bench/data/ when they are missing, then times, alternating pair by pair, tarnwick-search on each
# copy against `rg -z` and against the decompressor alone (`igzip -dc`, `zstd -dc`, output thrown
# away), and the dump reader alone (tarnwick-read-dump) against the same decompressor. A gzip copy
# is timed on its first search (checkpoints written), without checkpoints, from its checkpoints
# and resumed near its end in a new process; the checkpoints go to bench/data/cache/.
#   ROUNDS=5 SIZE=2000000000 BUILD=build-perf bash bench/compressed.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-perf}
data=${DATA:-$root/bench/data}
size=${SIZE:-2000000000}
rounds=${ROUNDS:-5}

for tool in rg gzip igzip zstd; do
  command -v "$tool" >/dev/null || { echo "$tool is needed: bash scripts/install-deps.sh" >&2; exit 2; }
done
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON -DTARNWICK_WINDOW=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick-search tarnwick-gen-dump tarnwick-read-dump >/dev/null

mkdir -p "$data"
plain=$data/kat_$((size / 1000000))m.txt
if [ ! -s "$plain" ]; then
  echo "writing $plain"
  "$build/bench/tarnwick-gen-dump" KAT "$size" "$plain.part" && mv "$plain.part" "$plain"
fi
# name=compressing command; each copy is written once and kept.
copies=("gz1=gzip -1 -n -c" "gz=gzip -n -c" "zst=zstd -3 -q -c")
for copy in "${copies[@]}"; do
  ext=${copy%%=*} cmd=${copy#*=}
  path=$plain.${ext/gz1/1.gz}
  if [ ! -s "$path" ]; then
    echo "writing $path ($cmd)"
    $cmd <"$plain" >"$path.part" && mv "$path.part" "$path"
  fi
done

python3 - "$build" "$plain" "$rounds" <<'PY'
import os, statistics, subprocess, sys, time

build, plain, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
# The gzip checkpoints of these runs stay with the benchmark's data, out of the user's ~/.cache.
checkpoints = os.path.join(os.path.dirname(plain), "cache")
os.environ["XDG_CACHE_HOME"] = checkpoints
search = [os.path.join(build, "cli", "tarnwick-search"), "--source", "KAT", "--all"]
reader = [os.path.join(build, "bench", "tarnwick-read-dump")]
ABSENT = "zqxjvw"              # in no line: every byte is decompressed and examined
RARE = "quokka xylograph zeppelinx"  # in a few titles


def timed(cmd):
    """Wall seconds and peak resident MB of one run, stdout thrown away."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit("failed: " + " ".join(cmd))
    return elapsed, usage.ru_maxrss / 1024.0


def row(name, first, first_label, second, second_label, limit, size):
    """Times `first` and `second` in turn; the ratio is first / second, the rate in dump bytes."""
    pairs = [timed(first) + timed(second) for _ in range(rounds)]
    ratios = sorted(p[0] / p[2] for p in pairs)
    ratio = statistics.median(ratios)
    t_first, t_second = statistics.median(p[0] for p in pairs), statistics.median(p[2] for p in pairs)
    rss = max(p[1] for p in pairs)
    verdict = "" if limit is None else "ok" if ratio <= limit else "MISSED"
    goal = "" if limit is None else f"<= {limit:.2f}"
    print(f"  {name:<28} ratio {ratio:5.2f} [{ratios[0]:.2f}-{ratios[-1]:.2f}] {goal:<7} {verdict:<6}"
          f" {first_label} {t_first:6.3f} s ({size / t_first / 1e9:4.2f} GB/s, {rss:4.0f} MB)"
          f"  {second_label} {t_second:6.3f} s", flush=True)


def output(cmd):
    return subprocess.run(cmd, capture_output=True).stdout


size = os.path.getsize(plain)
print(f"compressed KAT dumps of {plain} ({size / 1e9:.2f} GB), {rounds} rounds", flush=True)
# The tool reads a compressed dump only where its results equal those of the plain dump.
expected = output(search + ["--dump", plain, RARE])
for ext, decompressor, rg_limit in ((".1.gz", "igzip", 0.25), (".gz", "igzip", 0.25), (".zst", "zstd", 0.9)):
    path = plain + ext
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # into the page cache
    print(f" {os.path.basename(path)}: {os.path.getsize(path) / 1e6:.0f} MB", flush=True)
    unpack = [decompressor, "-dc", path]
    row("reader alone", reader + [path], "reader", unpack, f"{decompressor} -dc", None, size)
    if output(search + ["--dump", path, RARE]) != expected:
        print("  tarnwick-search: results differ from the plain dump's (compressed dumps not read): skipped")
        row("rg -z vs the decompressor", ["rg", "-z", "-c", "-F", "-i", ABSENT, path], "rg -z", unpack,
            f"{decompressor} -dc", None, size)
        continue
    tool = search + ["--dump", path, ABSENT]
    if decompressor != "igzip":
        row("no hit vs rg -z", tool, "tarnwick", ["rg", "-z", "-c", "-F", "-i", ABSENT, path], "rg -z", rg_limit, size)
        row(f"no hit vs {decompressor} -dc", tool, "tarnwick", unpack, f"{decompressor} -dc", 1.15, size)
        continue
    # gzip: the first search writes the checkpoints (into an emptied folder each time), later ones
    # inflate from them on every thread, a resume in a new process starts at the one before it.
    first = ["sh", "-c", 'rm -rf "$0/tarnwick" && exec "$@"', checkpoints] + tool
    row("first search vs rg -z", first, "tarnwick", ["rg", "-z", "-c", "-F", "-i", ABSENT, path], "rg -z", rg_limit,
        size)
    row(f"first search vs {decompressor} -dc", first, "tarnwick", unpack, f"{decompressor} -dc", 1.15, size)
    row(f"--no-cache vs {decompressor} -dc", search + ["--no-cache", "--dump", path, ABSENT], "tarnwick", unpack,
        f"{decompressor} -dc", 1.15, size)
    if output(search + ["--dump", path, RARE]) != expected:
        print("  tarnwick-search from checkpoints: results differ from the plain dump's: skipped")
        continue
    row(f"checkpoints vs {decompressor} -dc", tool, "tarnwick", unpack, f"{decompressor} -dc", 0.25, size)
    near_end = f"{size - size // 100}:0"
    row(f"resume at 99 % vs {decompressor} -dc", search + ["--dump", path, "--resume", near_end, ABSENT], "tarnwick",
        unpack, f"{decompressor} -dc", 0.1, size)
PY
