#!/usr/bin/env bash
# Prints how many compile jobs to run: the cores, but no more than memory allows. The
# framework's larger units take well over a gigabyte each to compile (more when sanitized).
# QUENZEL_JOBS, when set, is taken as it is (a shared machine's share, say).
per_job_gb="${1:-2}"
if [ -n "${QUENZEL_JOBS:-}" ]; then
    echo "$QUENZEL_JOBS"
    exit 0
fi
jobs="$(nproc)"
mem_gb="$(awk '/MemAvailable/ { print int($2 / 1048576) }' /proc/meminfo)"
if [ -n "$mem_gb" ] && [ "$mem_gb" -gt 0 ] && [ $((mem_gb / per_job_gb)) -lt "$jobs" ]; then
    jobs=$((mem_gb / per_job_gb))
fi
[ "$jobs" -ge 1 ] || jobs=1
echo "$jobs"
