#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# directory of its own, and runs the whole test suite there. A memory error, a leak or any
# undefined behaviour ends the test that met it with a failure. The instrumented build compiles
# the framework's modules once more for each edition and for the VST3 host.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}-asan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUENZEL_BUILD_TYPE:-RelWithDebInfo}" \
    -DQUENZEL_SANITIZER=address,undefined -DQUENZEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$("$root/scripts/jobs.sh" 3)"

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

ctest --test-dir "$build" --output-on-failure --parallel "${QUENZEL_TEST_JOBS:-$(nproc)}" --timeout 1200
