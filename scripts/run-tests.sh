#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test,
# in phases: each prints a header, and the run ends with a summary of every
# phase's time and test counts and one line "N passed, N failed". The phases'
# logs are in build/logs/. First every C and C++ file is checked against
# .clang-format. Every build uses -Werror:
# - the normal build and its tests; then the package installed into a
#   temporary prefix, with the C example built against it through CMake
#   (find_package) and through pkg-config, and the Python package's tests and
#   examples against it;
# - the 32-bit and the 64-bit Windows DLLs, their tests under Wine of their
#   architecture, and each Windows zip (scope-win32.zip, scope-win64.zip):
#   listed, the tables of its DLLs checked, the example built against it,
#   which must print on Windows exactly what it printed on Linux;
# - the same build with clang, and the builds under AddressSanitizer with
#   UBSan and under ThreadSanitizer;
# - last, each fuzz target for a bounded time under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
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
  trap 'rm -rf "${work:-}"; trap - RETURN' RETURN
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
  trap 'rm -rf "${work:-}"; trap - RETURN' RETURN
  prefix=$work/prefix
  cmake --install build/default --prefix "$prefix" >/dev/null
  site=$(dirname "$(dirname "$(find "$prefix" -path '*/scopekit/__init__.py')")")

  echo "== Python tests against the package installed under $prefix"
  # The server's tests (test_server.py) run scopeserver of the default build.
  (cd "$work" && env -u SCOPEKIT_LIBRARY_PATH PYTHONPATH="$site" MPLBACKEND=Agg \
    SCOPESERVER="$root/build/default/apps/scopeserver" \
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
# them with no linker warning, and run under Wine. Last, the zip's
# scopeserver.exe answers tests/windows/server_smoke.cpp's client.
check_windows_package() {
  local preset=$1 triplet=$2 package=$3 arch=$4 work zip library program
  work=$(mktemp -d)
  trap 'rm -rf "${work:-}"; trap - RETURN' RETURN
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
  for library in scopelink scopekit scopesim scopeusb; do
    "$triplet-dlltool" -d "$work/$package/lib/$library.def" -l "$work/dlltool/lib$library.dll.a"
  done
  for program in examples/peak_to_peak.c tests/windows/import_forms.c; do
    "$triplet-gcc" -std=c11 -Wall -Wextra -Wpedantic -Werror -Wl,--fatal-warnings \
      -I"$work/$package/include" "$program" -L"$work/dlltool" -lscopekit -lscopelink -lscopesim -lscopeusb \
      -o "$work/dlltool/$(basename "$program" .c).exe"
  done
  cp "$work/$package"/bin/*.dll "$work/dlltool/"
  WINEPREFIX=$root/build/$preset/wine-prefix cmake/wine-run.sh "$work/dlltool/import_forms.exe"
  WINEPREFIX=$root/build/$preset/wine-prefix cmake/wine-run.sh "$work/dlltool/peak_to_peak.exe" |
    tr -d '\r' | tee "$work/dlltool.out"
  diff -u "$linux_example_output" "$work/dlltool.out"

  echo "== scopeserver.exe of $package.zip on the simulator, from its bin/ folder, under Wine"
  cp "build/$preset/bin/server_smoke.exe" "$work/$package/bin/"
  (cd "$work/$package/bin" &&
    WINEPREFIX=$root/build/$preset/wine-prefix "$root/cmake/wine-run.sh" \
      "$work/$package/bin/server_smoke.exe" scopeserver.exe)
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

# The phases, in order. Each prints a header, its output goes to the terminal
# and to build/logs/PHASE.log, and a failed phase does not stop the ones after
# it: the summary at the end shows every phase's time and test counts.
run_windows_build() {
  local preset=$1 triplet=$2 package=$3 arch=$4
  cmake --preset "$preset" -DSCOPE_LINUX_REFERENCE="$root/build/default/tests/acquisition_dump"
  build_and_test "$preset"
  check_windows_package "$preset" "$triplet" "$package" "$arch"
}

# GCC 12's ThreadSanitizer stops with "unexpected memory mapping" on kernels
# that randomise mmap addresses with more bits than it knows; with address
# randomisation off for the test processes it runs everywhere.
run_tsan_build() {
  local runner=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
  fi
  build_and_test tsan "${runner[@]}"
}

# The fuzz targets under libFuzzer (clang, ASan and UBSan with
# float-cast-overflow), 20 s each from the seed corpus with a fixed seed; a
# finding fails the run.
run_fuzz_targets() {
  SCOPE_WERROR=ON SCOPE_FUZZ_JOBS=$jobs bash scripts/run-fuzz.sh 20
}

run_default_build() {
  build_and_test default
  print_viewer_frame_rate
}

phases=(
  "Debian packages|bash scripts/setup-debian.sh --windows"
  "C and C++ formatting|bash scripts/check-format.sh"
  "default build and tests|run_default_build"
  "clang build and tests|build_and_test clang"
  "installed C example|check_installed_package"
  "Python package|check_python_package"
  "32-bit Windows DLLs under Wine|run_windows_build windows i686-w64-mingw32 scope-win32 x86"
  "64-bit Windows DLLs under Wine|run_windows_build windows64 x86_64-w64-mingw32 scope-win64 x64"
  "AddressSanitizer and UBSan build and tests|build_and_test sanitize"
  "ThreadSanitizer build and tests|run_tsan_build"
  "fuzz targets|run_fuzz_targets"
)

# count_results LOG: prints "PASSED FAILED" for the tests a phase's log shows:
# ctest's and pytest's summaries, libFuzzer's runs, and the examples whose
# output is compared. A phase that shows none counts as one check.
count_results() {
  awk '
    /tests passed, [0-9]+ tests? failed out of [0-9]+/ {
      for (i = 1; i <= NF; i++) if ($i == "out") { total = $(i + 2) }
      for (i = 1; i <= NF; i++) if ($i ~ /^failed/) { failed_here = $(i - 2) }
      passed += total - failed_here; failed += failed_here; seen = 1
    }
    /^[0-9]+ (passed|failed).* in [0-9.]+s/ || /^=+ .*(passed|failed).* in [0-9.]+s/ {
      for (i = 1; i < NF; i++) {
        word = $(i + 1); sub(/,$/, "", word)
        if (word == "passed") passed += $i
        if (word == "failed" || word == "error" || word == "errors") failed += $i
      }
      seen = 1
    }
    /^== fuzz_[a-z]+ for [0-9]+ s/ { fuzz_runs++; seen = 1 }
    /^fuzz_[a-z]+ found something/ { fuzz_found++ }
    END {
      passed += fuzz_runs - fuzz_found; failed += fuzz_found
      if (!seen) { passed = -1 }
      print passed + 0, failed + 0
    }' "$1"
}

logs=$root/build/logs
mkdir -p "$logs"
summary=()
total_passed=0
total_failed=0
overall=0
for index in "${!phases[@]}"; do
  name=${phases[$index]%%|*}
  command=${phases[$index]#*|}
  log=$logs/phase$((index + 1)).log
  echo
  echo "######## phase $((index + 1))/${#phases[@]}: $name"
  start=$SECONDS
  set +e
  (set -e; $command) 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  read -r passed failed < <(count_results "$log")
  if [ "$passed" -lt 0 ]; then
    # No test summary in the log: the phase is one check.
    passed=0 failed=0
    if [ "$status" -eq 0 ]; then passed=1; else failed=1; fi
  elif [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1 # it stopped before or after its tests: a build, a package or a comparison
  fi
  [ "$status" -eq 0 ] || overall=1
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  summary+=("$(printf '%-44s %6s s %8s %8s   %s' "$name" "$((SECONDS - start))" "$passed" "$failed" \
    "$([ "$status" -eq 0 ] && echo ok || echo "FAILED, see $log")")")
  # Nothing builds without the packages.
  [ "$index" -ne 0 ] || [ "$status" -eq 0 ] || break
done

echo
echo "######## summary"
printf '%-44s %8s %8s %8s\n' phase time passed failed
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
exit $overall
