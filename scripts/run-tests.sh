#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test in
# five builds, each with -Werror: the normal one, one under AddressSanitizer
# and UBSan, one under ThreadSanitizer, and the 32-bit and the 64-bit Windows
# DLLs, whose tests run under 32-bit and 64-bit Wine. After the normal build
# it installs the package into a temporary prefix and builds and runs the C
# example against it, once through CMake (find_package) and once through
# pkg-config; after each Windows build it packs the Windows zip
# (scope-win32.zip, scope-win64.zip), lists it, checks the tables of its DLLs,
# builds the example against it and checks that the example prints on
# Windows exactly what it printed on Linux. The Python package's tests and
# examples run against the installed normal build too. Last it runs each fuzz
# target for a bounded time under ASan and UBSan.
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

# The Python package (python/) on the system's python3: its tests against the
# package that cmake --install puts into a prefix (finding the libraries
# there by itself), its examples, and pip installing it into a virtual
# environment without any package index.
check_python_package() {
  local work prefix site python=/usr/bin/python3
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  prefix=$work/prefix
  cmake --install build/default --prefix "$prefix" >/dev/null
  site=$(dirname "$(dirname "$(find "$prefix" -path '*/scopekit/__init__.py')")")

  echo "== Python tests against the package installed under $prefix"
  (cd "$work" && env -u SCOPEKIT_LIBRARY_PATH PYTHONPATH="$site" MPLBACKEND=Agg \
    "$python" -m pytest -q -p no:cacheprovider "$root/python/tests")

  echo "== Python examples"
  local example
  for example in examples/python/*.py; do
    echo "-- $example"
    PYTHONPATH="$site" MPLBACKEND=Agg "$python" "$example" "$work" >"$work/example.out"
    head -n 8 "$work/example.out"
  done
  test -s "$work/capture.png" && test -s "$work/spectrum.png"

  echo "== pip install --no-build-isolation --no-index ./python into a virtual environment"
  "$python" -m venv --system-site-packages "$work/venv"
  "$work/venv/bin/pip" install -q --no-build-isolation --no-index ./python
  rm -rf python/build python/scopekit.egg-info
  (cd "$work" && SCOPEKIT_LIBRARY_PATH="$root/build/default" "$work/venv/bin/python" -c \
    "import scopekit; print(scopekit.Simulator, scopekit.Simulator().now)")
}

# check_windows_package PRESET TRIPLET PACKAGE ARCH: packs the Windows build of
# PRESET into build/PRESET/PACKAGE.zip, lists it, and builds the C example
# against the unpacked zip through find_package(scope CONFIG); the example,
# with the zip's DLLs next to it as an application has them, must print under
# Wine exactly what it printed on Linux. Then it follows docs/windows.md: an
# import library from each of the zip's .def files with dlltool, the example
# and tests/windows/import_forms.c (one export of each form) linked against
# them with no linker warning, and run under Wine.
check_windows_package() {
  local preset=$1 triplet=$2 package=$3 arch=$4 work zip library program
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  zip=$root/build/$preset/$package.zip
  cmake --build --preset "$preset" --target package_zip
  echo "== $package.zip"
  cmake -E tar tvf "$zip"
  (cd "$work" && cmake -E tar xf "$zip")

  echo "== the DLLs of $package.zip: export and import tables"
  cmake -DOBJDUMP="$triplet-objdump" \
    -DARCH="$arch" \
    -DDLL_DIR="$work/$package/bin" \
    -DEXPECTED="build/$preset/generated/windows/expected_exports.cmake" \
    -DBINDING_HEADER=scopekit/sdk/binding.h -DLOOKED_UP=scopelinkSleep \
    -P tests/windows/check_pe_tables.cmake

  echo "== examples for Windows ($preset) against $package.zip, run under Wine"
  cmake -S examples -B "$work/cmake" --toolchain "$root/cmake/toolchain-mingw-${triplet%%-*}.cmake" \
    -DCMAKE_FIND_ROOT_PATH="$work/$package" -DCMAKE_C_FLAGS=-Werror
  cmake --build "$work/cmake"
  # An application finds the DLLs next to its executable.
  cp "$work/$package"/bin/*.dll "$work/cmake/"
  WINEPREFIX=$root/build/$preset/wine-prefix cmake/wine-run.sh "$work/cmake/peak_to_peak.exe" |
    tr -d '\r' | tee "$work/windows.out"
  diff -u "$linux_example_output" "$work/windows.out"

  echo "== import libraries from the .def files of $package.zip with $triplet-dlltool, programs linked against them, run under Wine"
  mkdir "$work/dlltool"
  for library in scopelink scopekit scopesim; do
    "$triplet-dlltool" -d "$work/$package/lib/$library.def" -l "$work/dlltool/lib$library.dll.a"
  done
  for program in examples/peak_to_peak.c tests/windows/import_forms.c; do
    "$triplet-gcc" -std=c11 -Wall -Wextra -Wpedantic -Werror -Wl,--fatal-warnings \
      -I"$work/$package/include" "$program" -L"$work/dlltool" -lscopekit -lscopelink -lscopesim \
      -o "$work/dlltool/$(basename "$program" .c).exe"
  done
  cp "$work/$package"/bin/*.dll "$work/dlltool/"
  WINEPREFIX=$root/build/$preset/wine-prefix cmake/wine-run.sh "$work/dlltool/import_forms.exe"
  WINEPREFIX=$root/build/$preset/wine-prefix cmake/wine-run.sh "$work/dlltool/peak_to_peak.exe" |
    tr -d '\r' | tee "$work/dlltool.out"
  diff -u "$linux_example_output" "$work/dlltool.out"
}

# The viewer's frame rate for short records on the simulator, in a window
# under Xvfb: a figure for the log, not a pass mark (its window tests ran in
# ctest, label "viewer").
print_viewer_frame_rate() {
  local viewer=build/default/apps/viewer/scopeview
  [ -x "$viewer" ] || { echo "== scopeview not built: no frame rate"; return; }
  echo "== scopeview frame rate (simulator, short record)"
  GSK_RENDERER=cairo LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$viewer" --sim --unpaced --fps --frames 600 2>/dev/null | grep '^frame rate'
}

build_and_test default
print_viewer_frame_rate
check_installed_package
check_python_package
# The 32-bit and the 64-bit Windows DLLs, each tested under Wine of its
# architecture. Their tests compare a simulated acquisition with the Linux
# build's.
windows_builds=(
  "windows i686-w64-mingw32 scope-win32 x86"
  "windows64 x86_64-w64-mingw32 scope-win64 x64"
)
for build in "${windows_builds[@]}"; do
  read -r preset triplet package arch <<<"$build"
  windows_start=$SECONDS
  cmake --preset "$preset" -DSCOPE_LINUX_REFERENCE="$root/build/default/tests/acquisition_dump"
  build_and_test "$preset"
  check_windows_package "$preset" "$triplet" "$package" "$arch"
  echo "== the $preset build, its tests and $package.zip took $((SECONDS - windows_start)) s"
done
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
