#!/usr/bin/env bash
# Runs a program of the 32-bit Windows build under Wine: the emulator that
# ctest puts in front of every Windows test program.
#   WINEPREFIX=<build>/wine-prefix cmake/wine-run.sh program.exe [arguments...]
# The prefix is created on first use (about 20 s) and reused; concurrent
# runs wait for its creation. No display is needed, Wine logs nothing, and
# the .NET and HTML engines are left out so no installer prompt appears.
# Wine's notes about the prefix are kept out of the program's output; its
# reports of a crash are not.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to run in}"
export WINEPREFIX
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready=$WINEPREFIX/.scope-prefix-ready
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -e "$ready" ]; then
      rm -rf "$WINEPREFIX"
      if ! { wineboot --init && wineserver --wait; } >"$WINEPREFIX.log" 2>&1; then
        echo "wine-run.sh: creating the Wine prefix failed, see $WINEPREFIX.log" >&2
        exit 1
      fi
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec 3>&1
set +e
wine "$@" 2>&1 1>&3 3>&- | grep -v -E '^wine: (created the configuration|configuration in .* has been updated)' >&2
status=${PIPESTATUS[0]}
exit "$status"
