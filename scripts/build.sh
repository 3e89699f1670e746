#!/usr/bin/env bash
# Configures and builds everything (both editions, tests, benchmarks) into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENZEL_BUILD_DIR:-$root/build}"

# The framework's larger units take well over a gigabyte each to compile: keep the number
# of parallel jobs within memory as well as cores.
jobs="$(nproc)"
mem_gb="$(awk '/MemAvailable/ { print int($2 / 1048576) }' /proc/meminfo)"
if [ -n "$mem_gb" ] && [ "$mem_gb" -gt 0 ] && [ $((mem_gb / 2)) -lt "$jobs" ]; then
    jobs=$((mem_gb / 2))
fi
[ "$jobs" -ge 1 ] || jobs=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${QUENZEL_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build" --parallel "$jobs"
