#!/usr/bin/env bash
# Starts the window program on the bundled sample dumps.
# Usage: run-window.sh BUILD_DIR RUN_DIR
# RUN_DIR gets a ./config.ini pointing at samples/ (written on the first run only, never
# overwritten, so choices made in the window survive); the program starts inside RUN_DIR.
set -euo pipefail
build_dir=${1:-build}
run_dir=${2:-run}
root=$(cd "$(dirname "$0")/.." && pwd)

# The build writes the program's path there (app/CMakeLists.txt).
exe=""
if [ -r "$build_dir/window-program" ]; then
  exe=$(head -n 1 "$build_dir/window-program")
fi
if [ -z "$exe" ] || [ ! -x "$exe" ]; then
  echo "run-window.sh: no window program built under $build_dir (build it first: make build)" >&2
  exit 1
fi

mkdir -p "$run_dir"
cd "$run_dir"
if [ ! -e config.ini ]; then
  # The program's own layout: UTF-8 signature, CR LF, " = ".
  printf '\357\273\277[Search]\r\nsearch_source = KAT\r\nkat_source = %s\r\ntpb_source = %s\r\nbit_source = %s\r\n' \
    "$root/samples/kat.txt" "$root/samples/tpb.csv" "$root/samples/bit.txt" > config.ini
fi
exec "$exe"
