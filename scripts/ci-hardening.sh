#!/usr/bin/env bash
# The hardening runs of CI: libFuzzer targets for a bounded time, the test suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the scan and window tests under ThreadSanitizer.
#
#   scripts/ci-hardening.sh [fuzz] [asan] [tsan]     (no argument: all three)
#
# Environment: FUZZ_SECONDS (per target, default 30), JOBS (default nproc), BUILD_ROOT (where the
# build-asan and build-tsan folders go, default the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
root=${BUILD_ROOT:-$repo}
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-30}
supp=$repo/scripts/sanitizers
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(fuzz asan tsan)

stamp() { printf '== %s [%ss]\n' "$*" "$SECONDS"; }

# Both builds use Debian's clang with line tables only: enough for symbolised reports, and several
# times faster to compile than g++ -O2 -g with the sanitizers. The fuzz targets, the engine and the
# configuration store are optimised (-O1), the rest is not (optimised-libraries.cmake).
configure() {  # configure DIR CMAKE-ARGS...
  local dir=$1; shift
  CC=clang CXX=clang++ cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -gline-tables-only" \
    -DCMAKE_PROJECT_INCLUDE="$supp/optimised-libraries.cmake" -DTARNWICK_BENCH=OFF -DTARNWICK_WERROR=ON "$@" >/dev/null
}

# Tests are picked by their labels (cmake/test_labels.cmake); one without a label would never run here.
check_labels() {  # check_labels DIR
  local unlabeled
  unlabeled=$(cd "$1" && ctest -N -LE . | sed -n 's/^ *Test *#[0-9]*: //p')
  [ -z "$unlabeled" ] || { echo "tests without a label:"; echo "$unlabeled"; return 1; }
}

# The fuzz targets live in the AddressSanitizer build, which instruments the engine and the
# configuration store for them (fuzz/CMakeLists.txt), so both steps share one build.
configure_asan() {
  configure "$1" -DTARNWICK_SANITIZE=address,undefined -DTARNWICK_FUZZ=ON
}

# Every run of a target starts from the checked-in seeds plus what earlier local runs found; a
# crash leaves its input in build-asan/artifacts/ and fails the step.
run_fuzz() {
  local dir=$root/build-asan
  stamp "fuzz: build"
  configure_asan "$dir"
  local targets=()
  for src in fuzz/fuzz_*.cpp; do
    local t; t=$(basename "$src" .cpp)
    [ -d "fuzz/corpus/$t" ] && targets+=("$t")
  done
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  mkdir -p "$dir/artifacts"
  # All targets at once: each gets its full time on the clock, sharing the cores.
  stamp "fuzz: ${#targets[@]} targets, ${fuzz_seconds}s each"
  local failed=0 pids=()
  for t in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$t"
    local dict=()
    [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$dir/fuzz/$t" -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/$t-" "${dict[@]}" "$dir/corpus/$t" "fuzz/corpus/$t" \
      >"$dir/$t.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { echo "fuzz target ${targets[$i]} failed:"; tail -n 60 "$dir/${targets[$i]}.log"; failed=1; }
  done
  for t in "${targets[@]}"; do
    printf '   %-12s %s\n' "$t" "$(grep -E '^stat::number_of_executed_units' "$dir/$t.log" | awk '{print $2 " runs"}')"
  done
  return $failed
}

asan_env=(ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$supp/asan.supp"
          LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
          UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp")

run_asan() {
  local dir=$root/build-asan
  stamp "asan+ubsan: build"
  configure_asan "$dir"
  # Left out: the tests that start Qt WebEngine, whose Chromium is not instrumented (they run in
  # the plain and the ThreadSanitizer runs), and the exhausted-memory case of the scan, because
  # ASan's operator new reports an over-large request instead of throwing std::bad_alloc.
  cmake --build "$dir" -j "$jobs" --target tests-without-webengine
  check_labels "$dir"
  stamp "asan+ubsan: tests"
  (cd "$dir" && env "${asan_env[@]}" QT_QPA_PLATFORM=offscreen \
     ctest --output-on-failure -j "$jobs" --timeout 600 -LE '^(webengine|exhausts-memory)$')
}

run_tsan() {
  local dir=$root/build-tsan
  stamp "tsan: build"
  configure "$dir" -DTARNWICK_SANITIZE=thread
  # The tests in which threads meet: the fast scan's workers against the plain scan, and the
  # window's scan worker against the window (the window program, its tests, the fault tests).
  cmake --build "$dir" -j "$jobs" --target tests-threads
  check_labels "$dir"
  stamp "tsan: scan and window tests"
  # Qt and its WebEngine are not instrumented and synchronise in ways ThreadSanitizer cannot see:
  # calls made from such libraries are ignored, our own code is checked (tsan.supp).
  (cd "$dir" && env TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$supp/tsan.supp" \
     QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" -L '^threads$' --timeout 600)
}

for s in "${steps[@]}"; do
  case "$s" in
    fuzz) run_fuzz ;;
    asan) run_asan ;;
    tsan) run_tsan ;;
    *) echo "unknown step: $s (fuzz, asan, tsan)" >&2; exit 2 ;;
  esac
done
stamp "hardening done"
