#!/usr/bin/env bash
# `make run`'s path: scripts/run-window.sh finds the window program of the build, writes the run
# folder's config.ini on the first start only, and the window comes up on it and closes cleanly.
# Usage: run_window_test.sh RUN_WINDOW_SCRIPT BUILD_DIR
set -uo pipefail
script=$1 build=$2
root=$(cd "$(dirname "$script")/.." && pwd)
dir=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -e "$dir/out.log" ] && cat "$dir/out.log"; exit 1; }

# Starts the script in the background, as `make run` does, and waits until the window is up: the
# script has become the window program and its web view has started a helper process.
exe=$(head -n 1 "$build/window-program")
start() {
  QT_QPA_PLATFORM=offscreen bash "$script" "$build" "$dir/run" > "$dir/out.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] && pgrep -P "$pid" > /dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "the window ended at start"
    sleep 0.1
  done
  fail "the window did not come up"
}

# Asks the window to close, as a session manager does, and expects a clean end.
close_window() {
  kill -TERM "$pid"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the window did not close on SIGTERM"
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the window ended with status $status"
}

start
config=$dir/run/config.ini
[ -f "$config" ] || fail "no config.ini written"
for sample in kat.txt tpb.csv bit.txt; do
  path=$(grep -a "_source = .*$sample" "$config" | sed 's/^.* = //; s/\r$//')
  [ -f "$path" ] || fail "config.ini names no existing $sample: '$path'"
  [ "$path" = "$root/samples/$sample" ] || fail "config.ini names $path"
done
close_window
grep -aq "search_source = KAT" "$config" || fail "the window's close lost the source"

# A second start keeps the file the window and the user have made.
printf '\357\273\277[Search]\r\nsearch_source = TPB\r\ntpb_source = %s\r\n' "$root/samples/tpb.csv.zst" > "$config"
start
close_window
grep -aq "tpb_source = $root/samples/tpb.csv.zst" "$config" || fail "config.ini was rewritten: $(cat "$config")"
grep -aq "search_source = TPB" "$config" || fail "the source was not kept"

# Without a built window program the script says so instead of starting anything.
if bash "$script" "$dir/no-build" "$dir/run2" > "$dir/out.log" 2>&1; then fail "started without a build"; fi
grep -q "run-window.sh: no window program" "$dir/out.log" || fail "no reason given"
echo "PASS: make run's script starts and closes the window"
