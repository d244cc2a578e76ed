#!/usr/bin/env bash
# Compressed dumps: makes gzip -1, gzip (default level), zstd -3, bzip2 (by lbzip2 and by bzip2), xz
# (by xz -T0, in blocks) and pzstd copies of the KAT dump in bench/data/ when they are missing, then
# times, alternating pair by pair, tarnwick-search on each copy against `rg -z` and against the
# decompressor alone (`igzip -dc`, `zstd -dc`, `lbzip2 -d -n THREADS`, `xz -T THREADS -dc`,
# `pzstd -p THREADS -dc`, output thrown away), and the dump reader alone (tarnwick-read-dump)
# against the same decompressor. bzip2, xz and pzstd rows use THREADS threads on both sides.
# A gzip copy is timed on its first search (checkpoints written), without checkpoints, from its
# checkpoints and resumed near its end in a new process; the checkpoints go to bench/data/cache/.
#   ROUNDS=5 SIZE=2000000000 THREADS=8 BUILD=build-perf bash bench/compressed.sh
set -euo pipefail
# shellcheck source=bench/settings.sh
source "$(dirname "$0")/settings.sh"
cores=$(nproc)
threads=${THREADS:-$((cores < 16 ? cores : 16))}

for tool in rg gzip igzip zstd bzip2 lbzip2 xz pzstd; do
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
copies=("gz1=gzip -1 -n -c" "gz=gzip -n -c" "zst=zstd -3 -q -c" "lbz.bz2=lbzip2 -n $cores -c" "bz2=bzip2 -9 -c"
        "xz=xz -T0 -q -c" "p.zst=pzstd -q -p $cores -c")
for copy in "${copies[@]}"; do
  ext=${copy%%=*} cmd=${copy#*=}
  path=$plain.${ext/gz1/1.gz}
  if [ ! -s "$path" ]; then
    echo "writing $path ($cmd)"
    $cmd <"$plain" >"$path.part" && mv "$path.part" "$path"
  fi
done

python3 - "$root" "$build" "$plain" "$rounds" "$threads" <<'PY'
import os, subprocess, sys

root, build, plain, rounds, threads = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
sys.path.insert(0, os.path.join(root, "bench"))
from timing import ratio_line  # noqa: E402

# The gzip checkpoints of these runs stay with the benchmark's data, out of the user's ~/.cache.
checkpoints = os.path.join(os.path.dirname(plain), "cache")
os.environ["XDG_CACHE_HOME"] = checkpoints
search = [os.path.join(build, "cli", "tarnwick-search"), "--source", "KAT", "--all"]
reader = [os.path.join(build, "bench", "tarnwick-read-dump")]
ABSENT = "zqxjvw"              # in no line: every byte is decompressed and examined
RARE = "quokka xylograph zeppelinx"  # in a few titles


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
    ratio_line("reader alone", reader + [path], unpack, size, rounds, None, ("reader", f"{decompressor} -dc"))
    if output(search + ["--dump", path, RARE]) != expected:
        print("  tarnwick-search: results differ from the plain dump's (compressed dumps not read): skipped")
        ratio_line("rg -z vs the decompressor", ["rg", "-z", "-c", "-F", "-i", ABSENT, path], unpack, size, rounds,
                   None, ("rg -z", f"{decompressor} -dc"))
        continue
    tool = search + ["--dump", path, ABSENT]
    if decompressor != "igzip":
        ratio_line("no hit vs rg -z", tool, ["rg", "-z", "-c", "-F", "-i", ABSENT, path], size, rounds, rg_limit,
                   ("tarnwick", "rg -z"))
        ratio_line(f"no hit vs {decompressor} -dc", tool, unpack, size, rounds, 1.15,
                   ("tarnwick", f"{decompressor} -dc"))
        continue
    # gzip: the first search writes the checkpoints (into an emptied folder each time), later ones
    # inflate from them on every thread, a resume in a new process starts at the one before it.
    first = ["sh", "-c", 'rm -rf "$0/tarnwick" && exec "$@"', checkpoints] + tool
    igzip = ("tarnwick", f"{decompressor} -dc")
    ratio_line("first search vs rg -z", first, ["rg", "-z", "-c", "-F", "-i", ABSENT, path], size, rounds, rg_limit,
               ("tarnwick", "rg -z"))
    ratio_line(f"first search vs {decompressor} -dc", first, unpack, size, rounds, 1.15, igzip)
    ratio_line(f"--no-cache vs {decompressor} -dc", search + ["--no-cache", "--dump", path, ABSENT], unpack, size,
               rounds, 1.15, igzip)
    if output(search + ["--dump", path, RARE]) != expected:
        print("  tarnwick-search from checkpoints: results differ from the plain dump's: skipped")
        continue
    ratio_line(f"checkpoints vs {decompressor} -dc", tool, unpack, size, rounds, 0.25, igzip)
    near_end = f"{size - size // 100}:0"
    ratio_line(f"resume at 99 % vs {decompressor} -dc", search + ["--dump", path, "--resume", near_end, ABSENT],
               unpack, size, rounds, 0.1, igzip)
# Decoded on the scan's threads: bzip2 block by block, xz of several blocks, pzstd's frames; against
# lbzip2, xz and pzstd on as many.
lbzip2 = (["lbzip2", "-d", "-n", threads, "-c"], f"lbzip2 -d -n {threads}")
threaded = ((".lbz.bz2", "lbzip2") + lbzip2, (".bz2", "bzip2") + lbzip2,
            (".xz", "xz -T0", ["xz", "-T", threads, "-dc"], f"xz -T {threads} -dc"),
            (".p.zst", "pzstd", ["pzstd", "-q", "-p", threads, "-dc"], f"pzstd -p {threads} -dc"))
for ext, maker, unpacker, label in threaded:
    path = plain + ext
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
    print(f" {os.path.basename(path)}: {os.path.getsize(path) / 1e6:.0f} MB, made by {maker}, {threads} threads",
          flush=True)
    unpack = unpacker + [path]
    ratio_line("reader alone", reader + ["--threads", threads, path], unpack, size, rounds, None, ("reader", label))
    on = search + ["--threads", threads, "--dump", path]
    if output(on + [RARE]) != expected:
        print("  tarnwick-search: results differ from the plain dump's: skipped")
        continue
    ratio_line(f"no hit vs {label}", on + [ABSENT], unpack, size, rounds, 1.0, ("tarnwick", label))
PY
