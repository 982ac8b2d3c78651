#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the libraries and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target scope_demo
./build/default/apps/scope_demo "$@"
