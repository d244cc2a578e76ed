# shellcheck shell=bash disable=SC2034
# Sourced by the bench scripts: where the checkout, the build and the dumps are, the dump size and
# the rounds per timing, each of them overridable from the environment.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-$root/build-perf}
data=${DATA:-$root/bench/data}
size=${SIZE:-2000000000}
rounds=${ROUNDS:-5}
