#!/usr/bin/env bash
# Starts the standalone program on a virtual display with a throw-away HOME, checks that it
# stays up and shows its main window, then asks it to quit and checks that it does so cleanly.
#
# usage: standalone_smoke.sh <standalone program> <window title>
# Exit status: 0 passed, 1 failed, 77 skipped (xvfb-run is not installed).

set -u

program=${1:?usage: standalone_smoke.sh <standalone program> <window title>}
title=${2:?usage: standalone_smoke.sh <standalone program> <window title>}

startup_seconds=20  # how long the window may take to appear
settle_seconds=3    # how long the program must then stay up
quit_seconds=15     # how long it may take to shut down

if [[ -z ${QUENZEL_SMOKE_ON_DISPLAY:-} ]]; then
    if ! command -v xvfb-run > /dev/null 2>&1; then
        echo "SKIP xvfb-run is not installed"
        exit 77
    fi

    for tool in xauth xwininfo; do
        if ! command -v "$tool" > /dev/null 2>&1; then
            echo "FAIL $tool is not installed (Debian packages xauth and x11-utils)"
            exit 1
        fi
    done

    if [[ ! -x $program ]]; then
        echo "FAIL no program at $program"
        exit 1
    fi

    home=$(mktemp -d /tmp/quenzel-smoke-home-XXXXXX) || exit 1
    trap 'rm -rf "$home"' EXIT

    # Runs this script again, on a display of its own.
    env -u XDG_MUSIC_DIR \
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" QUENZEL_SMOKE_ON_DISPLAY=1 \
        xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$program" "$title"
    exit $?
fi

log=$HOME/standalone.log
"$program" > "$log" 2>&1 &
pid=$!

is_running() {
    # A process that has exited but is not yet reaped still answers kill -0; its state says Z.
    kill -0 "$pid" 2> /dev/null && [[ $(awk '{ print $3 }' "/proc/$pid/stat" 2> /dev/null) != Z ]]
}

fail() {
    echo "FAIL $*"

    if is_running; then
        kill -KILL "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    fi

    echo "--- output of $program:"
    cat "$log"
    exit 1
}

find_window() {
    # With no window manager on the display, the top-level windows are the root's children.
    xwininfo -root -children 2> /dev/null | grep -F -- " \"$title\": " | awk '{ print $1; exit }'
}

window=
for ((i = 0; i < startup_seconds * 4; ++i)); do
    is_running || fail "the program exited during start-up"
    window=$(find_window)
    [[ -n $window ]] && break
    sleep 0.25
done

[[ -n $window ]] || fail "no top-level window named \"$title\" after $startup_seconds s"
echo "PASS a top-level window named \"$title\" appeared"

sleep "$settle_seconds"
is_running || fail "the program exited within $settle_seconds s of showing its window"
[[ $(find_window) == "$window" ]] || fail "the window \"$title\" went away"
xwininfo -id "$window" | grep -q "Map State: IsViewable" || fail "the window \"$title\" is not shown"
echo "PASS the program is still up after $settle_seconds s, its window shown"

# SIGINT is the framework's own request to quit: the application shuts down as from its menu.
kill -INT "$pid"
for ((i = 0; i < quit_seconds * 4; ++i)); do
    is_running || break
    sleep 0.25
done

is_running && fail "still running $quit_seconds s after being asked to quit"
wait "$pid"
status=$?
((status == 0)) || fail "the program quit with exit status $status"

if grep -E "JUCE Assertion failure|Leaked objects" "$log"; then
    fail "the framework reported assertion failures or leaks"
fi

echo "PASS the program quit cleanly"
