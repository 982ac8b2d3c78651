#!/bin/bash
# The viewer's CPU, running and stopped, over SECONDS (default 30) under Xvfb:
# user plus system time from /proc/PID/stat, over the wall time between two
# readings taken after the window has settled.
#   scripts/viewer-cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?usage: viewer-cpu.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
viewer=$build/apps/viewer/scopeview
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
ticks=$(getconf CLK_TCK)

cpu_of() {  # user + system ticks of a process
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

measure() {  # label, then the viewer's actions
    local label=$1 actions=$2 home
    home=$(mktemp -d)
    # await: the viewer waits for a line on stdin, which never comes.
    sleep $((seconds + 10)) | DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home \
        GSK_RENDERER=cairo NO_AT_BRIDGE=1 \
        "$viewer" --sim --actions "$actions" >/dev/null 2>&1 &
    local pid=$!
    sleep 4
    local before start after end
    before=$(cpu_of "$pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu_of "$pid")
    end=$(date +%s.%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
    awk -v l="$label" -v c=$((after - before)) -v t="$ticks" -v s="$start" -v e="$end" \
        'BEGIN { printf "%s: %.2f %% of a core over %.1f s\n", l, 100 * c / t / (e - s), e - s }'
}

measure running "wait=5;await"
measure stopped "wait=5;run-stop;wait=5;await"
