#!/usr/bin/env bash
# The window program ignores its command line (an option the toolkit would act on changes nothing)
# and creates no configuration file when it starts; it refuses an unknown TARNWICK_KERNEL.
# Usage: startup_test.sh TARNWICK_EXECUTABLE
set -uo pipefail
exe=$1
dir=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir" || exit 1
# A kernel setting that names no kernel is refused before anything starts.
TARNWICK_KERNEL=avx3 "$exe" > out.log 2>&1
status=$?
if [ "$status" != 2 ] || ! grep -q "^tarnwick: TARNWICK_KERNEL=avx3 names no kernel" out.log; then
  echo "FAIL: an unknown kernel setting gave status $status"; cat out.log; exit 1
fi
"$exe" -platform no-such-platform --no-such-option extra > out.log 2>&1 &
pid=$!
# The window is up once its web view has started its helper process.
for _ in $(seq 1 300); do
  pgrep -P "$pid" > /dev/null && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program ended at start"; cat out.log; exit 1
  fi
  sleep 0.1
done
if ! pgrep -P "$pid" > /dev/null; then echo "FAIL: no web view started"; exit 1; fi
if ! kill -0 "$pid" 2>/dev/null; then echo "FAIL: the program ended"; exit 1; fi
if [ -e config.ini ]; then echo "FAIL: config.ini was created at start"; exit 1; fi
echo "PASS: started with a foreign command line, no configuration file"
