#!/usr/bin/env bash
# One command for the scan benchmarks: builds the tools, writes the 2 GB dumps into bench/data/ when
# they are missing, runs the kernel benchmarks, then times tarnwick-search against ripgrep for every
# goal (after checking the fast scan against the plain one).
#   ROUNDS=5 SIZE=2000000000 BUILD=build-perf bash bench/run.sh [KAT|TPB|BIT ...]
set -euo pipefail
# shellcheck source=bench/settings.sh
source "$(dirname "$0")/settings.sh"
formats=("$@")
[ ${#formats[@]} -eq 0 ] && formats=(KAT TPB BIT)

command -v rg >/dev/null || { echo "ripgrep (rg) is needed: bash scripts/install-deps.sh" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON -DTARNWICK_WINDOW=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick-search tarnwick-gen-dump tarnwick-scan-check \
  tarnwick-kernel-bench tarnwick-read-limit >/dev/null

mkdir -p "$data"
dumps=()
for f in "${formats[@]}"; do
  case $f in KAT) ext=txt ;; TPB) ext=csv ;; BIT) ext=txt ;; *) echo "unknown format $f" >&2; exit 2 ;; esac
  path=$data/${f,,}_$((size / 1000000))m.$ext
  if [ ! -s "$path" ]; then
    echo "writing $path"
    "$build/bench/tarnwick-gen-dump" "$f" "$size" "$path.part" && mv "$path.part" "$path"
  fi
  dumps+=("$f=$path")
done

echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(rg --version | head -1)"
"$build/bench/tarnwick-kernel-bench" --benchmark_min_time=0.2 2>/dev/null | grep -E '^BM_' || true
python3 "$root/bench/compare.py" --search "$build/cli/tarnwick-search" --check "$build/bench/tarnwick-scan-check" \
  --read-limit "$build/bench/tarnwick-read-limit" \
  --rounds "$rounds" "${dumps[@]}"
BUILD="$build" DATA="$data" SIZE="$size" ROUNDS="$rounds" bash "$root/bench/compressed.sh"
# The collection's rows: three dumps that share torrents (tarnwick-gen-dump --shared), 900 MB each so
# that "1080p" gives about two million hits.
shared_size=${SHARED_SIZE:-900000000}
collection=()
for f in KAT TPB BIT; do
  path=$data/shared_${f,,}_$((shared_size / 1000000))m.txt
  if [ ! -s "$path" ]; then
    echo "writing $path"
    "$build/bench/tarnwick-gen-dump" --shared "$f" "$shared_size" "$path.part" && mv "$path.part" "$path"
  fi
  collection+=("$f=$path")
done
python3 "$root/bench/collection.py" --search "$build/cli/tarnwick-search" --rounds "$rounds" --compressed "${collection[@]}"
