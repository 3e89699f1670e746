#!/usr/bin/env bash
# Builds the cross-thread tests with ThreadSanitizer in a build directory of its own and runs
# them; any report fails the run. The sanitized build compiles the framework's modules once
# more: those the engine library links once, the others for each edition.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}-tsan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUENZEL_BUILD_TYPE:-RelWithDebInfo}" \
    -DQUENZEL_SANITIZER=thread -DQUENZEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$("$root/scripts/jobs.sh" 3)" --target quenzel_thread_tests quenzel_fx_thread_tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

# This compiler's ThreadSanitizer cannot place its shadow memory under the stronger address
# randomisation of some kernels; turning randomisation off for the run changes nothing it checks.
runner=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
fi

"${runner[@]}" ctest --test-dir "$build" -R '^threading\.' --output-on-failure --timeout 600
