#!/usr/bin/env bash
# Runs a program of a Windows build under Wine: the emulator that ctest puts
# in front of every Windows test program, for the 32-bit and the 64-bit build.
#   WINEPREFIX=<build>/wine-prefix cmake/wine-run.sh program.exe [arguments...]
# The program's PE header (its Machine field) tells the architecture: a
# 32-bit program runs in a win32 prefix, a 64-bit one in a win64 prefix. The
# prefix is created for that architecture on first use (about 20 s) and
# reused; concurrent runs wait for its creation, and a prefix of the other
# architecture is refused. No display is needed, Wine logs nothing, and the
# .NET and HTML engines are left out so no installer prompt appears. Wine's
# notes about the prefix are kept out of the program's output; its reports of
# a crash are not.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to run in}"
[ $# -ge 1 ] || { echo "usage: $0 program.exe [arguments...]" >&2; exit 2; }

# The Wine architecture of a PE image: win32 for i386, win64 for x86-64.
wine_arch_of() {
  local image=$1 header machine
  if [ "$(head -c 2 "$image" 2>/dev/null)" != MZ ]; then
    echo "wine-run.sh: $image is not a Windows program" >&2
    return 1
  fi
  header=$(od -An -tu4 -j60 -N4 "$image" | tr -d ' ')
  if [ "$(od -An -c -j"$header" -N4 "$image" | tr -d ' ')" != 'PE\0\0' ]; then
    echo "wine-run.sh: $image has no PE header" >&2
    return 1
  fi
  machine=$(od -An -tx1 -j$((header + 4)) -N2 "$image" | tr -d ' ')
  case $machine in
    4c01) echo win32 ;;
    6486) echo win64 ;;
    *) echo "wine-run.sh: $image is for machine 0x$machine, neither i386 nor x86-64" >&2
       return 1 ;;
  esac
}

WINEARCH=$(wine_arch_of "$1")
export WINEPREFIX WINEARCH WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
      echo "$WINEARCH" >"$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# A prefix made by an earlier version of this script holds no architecture.
prefix_arch=$(cat "$ready")
if [ -n "$prefix_arch" ] && [ "$prefix_arch" != "$WINEARCH" ]; then
  echo "wine-run.sh: $1 needs a $WINEARCH prefix, $WINEPREFIX is $prefix_arch" >&2
  exit 1
fi

exec 3>&1
set +e
wine "$@" 2>&1 1>&3 3>&- | grep -v -E '^wine: (created the configuration|configuration in .* has been updated)' >&2
status=${PIPESTATUS[0]}
exit "$status"
