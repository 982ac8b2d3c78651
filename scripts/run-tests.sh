#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test in
# four builds, each with -Werror: the normal one, one under AddressSanitizer
# and UBSan, one under ThreadSanitizer, and the 32-bit Windows DLLs, whose
# tests run under Wine; then it runs each fuzz target for a bounded time. After the normal build it installs the package into a
# temporary prefix and builds and runs the C example against it, once through
# CMake (find_package) and once through pkg-config; after the Windows build it
# does the same with the Windows package and checks that the example prints
# on Windows exactly what it printed on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup-debian.sh --windows
jobs=$(nproc)
linux_example_output=$root/build/default/peak_to_peak.out

# build_and_test PRESET [COMMAND...]: COMMAND, if any, runs ctest.
build_and_test() {
  local preset=$1
  shift
  cmake --preset "$preset" -DSCOPE_WERROR=ON
  cmake --build --preset "$preset" -j "$jobs"
  "$@" ctest --preset "$preset" -j "$jobs"
}

check_installed_package() {
  local work prefix pcdir libdir
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  prefix=$work/prefix
  cmake --install build/default --prefix "$prefix"

  echo "== examples through find_package(scope CONFIG)"
  cmake -S examples -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS=-Werror
  cmake --build "$work/cmake"
  "$work/cmake/peak_to_peak" | tee "$linux_example_output"

  echo "== examples through pkg-config"
  pcdir=$(dirname "$(find "$prefix" -name scopekit.pc)")
  libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir scopekit)
  mkdir "$work/make"
  PKG_CONFIG_PATH=$pcdir CFLAGS="-O2 -Werror" \
    make -C "$work/make" -f "$root/examples/Makefile" VPATH="$root/examples"
  LD_LIBRARY_PATH=$libdir "$work/make/peak_to_peak"
}

check_windows_package() {
  local work prefix
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  prefix=$work/prefix
  cmake --install build/windows --prefix "$prefix"

  echo "== examples for Windows through find_package(scope CONFIG), run under Wine"
  cmake -S examples -B "$work/cmake" --toolchain "$root/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_C_FLAGS=-Werror
  cmake --build "$work/cmake"
  # An application finds the DLLs next to its executable.
  cp "$prefix"/bin/*.dll "$work/cmake/"
  WINEPREFIX=$root/build/windows/wine-prefix cmake/wine-run.sh "$work/cmake/peak_to_peak.exe" |
    tr -d '\r' | tee "$work/windows.out"
  diff -u "$linux_example_output" "$work/windows.out"
}

build_and_test default
check_installed_package
windows_start=$SECONDS
# The Windows tests compare a simulated acquisition with the Linux build's.
cmake --preset windows -DSCOPE_LINUX_REFERENCE="$root/build/default/tests/acquisition_dump"
build_and_test windows
check_windows_package
echo "== the Windows build and its tests took $((SECONDS - windows_start)) s"
build_and_test sanitize

# GCC 12's ThreadSanitizer stops with "unexpected memory mapping" on kernels
# that randomise mmap addresses with more bits than it knows; with address
# randomisation off for the test processes it runs everywhere.
tsan_runner=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  tsan_runner=(setarch "$(uname -m)" -R)
fi
build_and_test tsan "${tsan_runner[@]}"

# The fuzz targets under libFuzzer (clang, ASan and UBSan with
# float-cast-overflow), 20 s each from the seed corpus with a fixed seed; a
# finding fails the run.
SCOPE_WERROR=ON SCOPE_FUZZ_JOBS=$jobs bash scripts/run-fuzz.sh 20
