#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the libraries and runs the demo.
# The demo writes its CSV file and its pictures (scope.png, xy.png, fft.png,
# report.pdf) to the current folder: build/demo/ here, which git ignores, so
# a run leaves the checkout clean.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target scope_demo
mkdir -p build/demo
cd build/demo
../default/apps/scope_demo "$@"
