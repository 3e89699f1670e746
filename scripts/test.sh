#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test: the suites of both editions,
# the factory library rendered and judged by ear in numbers, the standard plug-in validators
# on both bundles (where the machine has them), then the thread-sanitized cross-thread tests,
# the whole suite once more under the address and undefined-behaviour sanitizers, and a bounded
# run of each fuzzer. Each stage reports how long it took.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}"

# The four builds below share one compiler cache. Paths inside the tree are hashed relative to
# it, and the build folder is left out of the hash, so a fresh clone reuses an earlier clone's
# objects; a cold cache only costs the full compile.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-16G}"

stage() {
    local name="$1"
    shift
    local start=$SECONDS
    echo "== $name"
    "$@"
    echo "== $name: $((SECONDS - start)) s"
}

run_tests() {
    ctest --test-dir "$build" --output-on-failure --parallel "${QUENZEL_TEST_JOBS:-$(nproc)}" --timeout 600
}

# Renders every factory preset (in parallel parts) and every built-in sound, as a user would
# hear them, and lets tools/analyse_renders.py judge the files: tails that flutter, drops that
# come back, levels far from the library's, sounds that end on a step. The tools run with a
# home folder of their own, so nothing lands in the user's folders. Debian's numpy and
# soundfile belong to /usr/bin/python3, whatever python3 comes first on the PATH.
listen() {
    local out="$build/listen"
    local jobs="${QUENZEL_TEST_JOBS:-$(nproc)}"
    local parts=$((jobs < 8 ? jobs : 8))
    local pids=() failed=0
    rm -rf "$out"
    mkdir -p "$out/home"

    for ((k = 0; k < parts; ++k)); do
        HOME="$out/home" "$build/tools/quenzel_render_presets" --part "$k/$parts" "$out/presets" > /dev/null &
        pids+=($!)
    done

    HOME="$out/home" "$build/tools/quenzel_render_sounds" "$out/sounds" > /dev/null || failed=1

    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done

    if [ "$failed" -ne 0 ]; then
        echo "a render tool failed"
        return 1
    fi

    if ! /usr/bin/python3 "$root/tools/analyse_renders.py" --presets "$out/presets" --sounds "$out/sounds" \
        --jobs "$parts" > "$out/report.txt"; then
        grep -E "^FAIL|failing|median" "$out/report.txt" || cat "$out/report.txt"
        return 1
    fi

    grep -E "failing|median" "$out/report.txt"
}

# The standard plug-in validators, where the machine keeps them beside the clone; any failure
# they report fails the run.
validate_bundles() {
    local validators="$root/../shared/validators"

    if [ ! -x "$validators/check-bundles.sh" ]; then
        echo "no plug-in validators in $validators: skipped"
        return 0
    fi

    "$validators/check-bundles.sh" "$build"/Quenzel_artefacts/*/VST3/Quenzel.vst3 \
        "$build"/QuenzelFX_artefacts/*/VST3/"Quenzel FX.vst3"
}

stage setup "$root/scripts/setup.sh"
stage format "$root/scripts/check-format.sh"
stage build "$root/scripts/build.sh"
stage tests run_tests
stage listen listen
stage validators validate_bundles
stage threads "$root/scripts/test-threads.sh"
stage sanitizers "$root/scripts/test-sanitizers.sh"
stage fuzz "$root/scripts/test-fuzz.sh"
echo "== all stages passed in $SECONDS s"
