#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
#   setup-debian.sh            the Linux build, its tests and the demo
#   setup-debian.sh --windows  also the 32- and 64-bit Windows cross builds and Wine
#   setup-debian.sh --coverage also lcov, for the coverage report (scripts/coverage.sh)
# The two flags go together too.
set -euo pipefail

windows=false
coverage=false
for flag in "$@"; do
  case "$flag" in
    --windows) windows=true ;;
    --coverage) coverage=true ;;
    *) echo "usage: $0 [--windows] [--coverage]" >&2; exit 2 ;;
  esac
done

packages=(build-essential cmake pkg-config binutils libgtest-dev libgmock-dev libbenchmark-dev
  # the formatting check of the test command
  clang-format
  # FFTW, the benchmarks' comparison peer for the FFT
  libfftw3-dev
  # JSON for the saved setups and the measurement case table (header-only)
  nlohmann-json3-dev
  # zlib's crc32 for the .npz exports (zip archives of stored entries)
  zlib1g-dev
  # libscopeusb's Linux backend
  libusb-1.0-0-dev
  # scopeserver's network layer (standalone Asio, header-only), and PyVISA with its
  # pure-Python backend for the server's tests with a real SCPI client
  libasio-dev python3-pyvisa python3-pyvisa-py
  # the Linux drawing backend, its fonts, and a PDF viewer for looking at drawn pages
  libcairo2-dev libfontconfig-dev fontconfig fonts-liberation2 poppler-utils
  # the Python package: its tests, pip and venv for installing it, matplotlib for its plots
  python3-numpy python3-pytest python3-setuptools python3-pip python3-venv python3-matplotlib
  # the live viewer (scopeview) on GTK 4, the X server its window tests run on, and
  # XTEST's library, through which they give it the mouse and the keys
  libgtk-4-dev xvfb xauth libxtst6
  # umockdev, for the USB driver's tests on a fake USB bus
  umockdev libumockdev-dev
  # clang and its runtime libraries with libFuzzer, for the fuzz targets (scripts/run-fuzz.sh),
  # and llvm for llvm-symbolizer: the leak suppressions name functions, which
  # only a symbolized stack shows (clang alone comes without it)
  clang libclang-rt-14-dev llvm)
if $windows; then
  # MinGW-w64 for i686 in the posix thread model (std::thread), its objdump
  # and dlltool, and Wine to run the 32-bit programs (wine32 is an i386 package)
  packages+=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32 wine64)
  # the same for x86_64, for the 64-bit DLLs (run by wine64)
  packages+=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi
if $coverage; then
  # lcov gathers gcov's counts and genhtml, part of it, writes the HTML report
  packages+=(lcov)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
for i in "${!missing[@]}"; do
  if [ "${missing[$i]}" = wine32 ]; then
    missing[$i]=wine32:i386
    dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
  fi
done
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
