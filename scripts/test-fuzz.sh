#!/usr/bin/env bash
# Builds the hostile-input fuzzers (clang's libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build directory of their own and runs each for a bounded
# time, starting from its crafted cases. A fault, a crash, a leak or a sanitizer report fails
# the run and leaves the input that caused it in <build>/fuzz-findings.
#
# usage: test-fuzz.sh [seconds per target, default QUENZEL_FUZZ_SECONDS or 10]
#
# For a longer search by hand: scripts/test-fuzz.sh 3600. The corpus each run grows is kept in
# <build>/fuzz-corpus and is taken up by the next run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}-fuzz"
seconds="${1:-${QUENZEL_FUZZ_SECONDS:-10}}"

compiler_suffix=""
if ! command -v clang++ > /dev/null 2>&1; then
    compiler_suffix="-14"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUENZEL_BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_C_COMPILER="clang$compiler_suffix" -DCMAKE_CXX_COMPILER="clang++$compiler_suffix" \
    -DQUENZEL_SANITIZER=address,undefined -DQUENZEL_FUZZING=ON -DQUENZEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel "$("$root/scripts/jobs.sh" 3)" --target quenzel_fuzzers

symbolizer="$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)"
if [ -n "$symbolizer" ]; then
    export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

mkdir -p "$build/fuzz-findings"
failed=0

for fuzzer in "$build"/tests/fuzz/quenzel_fuzz_*; do
    [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
    name="$(basename "$fuzzer")"
    corpus="$build/fuzz-corpus/$name"
    mkdir -p "$corpus"

    echo "== $name: $seconds s"
    if ! QUENZEL_FUZZ_SEEDS="$corpus" "$fuzzer" "$corpus" \
        -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-findings/$name-"; then
        echo "FAIL $name: the input that caused it is in $build/fuzz-findings"
        failed=1
    fi
done

exit "$failed"
