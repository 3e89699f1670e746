#!/usr/bin/env bash
# Runs a test program on a virtual display of its own, for tests that need real windows.
# usage: run_on_display.sh <program> [arguments...]
# Exit status: the program's, or 77 (skipped) where xvfb-run is not installed.
set -u

if ! command -v xvfb-run > /dev/null 2>&1; then
    echo "SKIP xvfb-run is not installed"
    exit 77
fi

exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
