#!/usr/bin/env bash
# Configures and builds everything (both editions, tests, benchmarks) into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}"

jobs="$("$root/scripts/jobs.sh" 2)"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUENZEL_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build" --parallel "$jobs"
