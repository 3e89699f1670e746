#!/usr/bin/env bash
# Builds the test programs of both editions once more with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build directory of its own, and runs their tests there. A
# memory error, a leak or any undefined behaviour ends the test that met it with a failure. The
# instrumented build compiles the framework's modules once more: those the engine library links
# once, the others for each edition. The plug-in bundles, the standalone program and the VST3
# test host are left out: the plain build's hosted checks load them, and an instrumented bundle
# would need an instrumented host.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}-asan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUENZEL_BUILD_TYPE:-RelWithDebInfo}" \
    -DQUENZEL_SANITIZER=address,undefined -DQUENZEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$("$root/scripts/jobs.sh" 3)" --target \
    quenzel_engine_tests quenzel_tests quenzel_fx_tests quenzel_realtime_tests quenzel_fx_realtime_tests \
    quenzel_fuzz_cases quenzel_fx_fuzz_cases quenzel_thread_tests quenzel_fx_thread_tests \
    quenzel_window_tests quenzel_snapshot quenzel_fx_snapshot

export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The real-time sweep renders every factory preset at four rates, which the plain build checks in
# full. Instrumented, each case takes seconds: every preset plays here at 48 kHz, the first ten
# and every hand-made scenario at all four rates, which covers each rate's buffer sizes.
ctest --test-dir "$build" --output-on-failure --parallel "${QUENZEL_TEST_JOBS:-$(nproc)}" --timeout 1200 \
    --exclude-regex '^(hosted|standalone)\.|\.realtime\..*preset[1-9][0-9]+_(44100|96000|192000)'
