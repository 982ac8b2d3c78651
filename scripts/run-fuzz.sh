#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, ASan, UBSan with
# float-cast-overflow) and runs them.
#   run-fuzz.sh [SECONDS]        each target for SECONDS (default 20) from its seed
#                                corpus with fixed seeds, one after the other; a
#                                finding fails the run (its input is in
#                                build/fuzz/findings/<target>/)
#   run-fuzz.sh --long SECONDS   all targets side by side in the background, one
#                                core each, for SECONDS, going on after findings;
#                                corpus, findings and log in build/fuzz/long/<target>/
#   run-fuzz.sh --merge          adds the long runs' inputs that reach new code to
#                                fuzz/corpus/
# SCOPE_WERROR=ON builds with -Werror, SCOPE_FUZZ_JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
targets=(exports simulator drawing server)
# Full stacks for every allocation: the leak suppressions name functions
# inside cairo, which has no frame pointers.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}
# The suppressions match function names, so the stacks must be symbolized:
# use clang's own symbolizer rather than whatever the PATH offers.
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}

build() {
  bash "$root/scripts/setup-debian.sh"
  cmake --preset fuzz -DSCOPE_WERROR="${SCOPE_WERROR:-OFF}" >/dev/null
  cmake --build --preset fuzz -j "${SCOPE_FUZZ_JOBS:-6}" --target "${targets[@]/#/fuzz_}"
}

# run_bounded TARGET SECONDS: a fixed-seed run; a finding stops it and fails.
run_bounded() {
  local target=$1 seconds=$2 work=$root/build/fuzz/bounded/$target
  local findings=$root/build/fuzz/findings/$target
  # A finding of an earlier run is not this run's.
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  cp "$root/fuzz/corpus/$target"/* "$work/"
  echo "== fuzz_$target for $seconds s"
  "$root/build/fuzz/fuzz/fuzz_$target" -seed=1 -max_total_time="$seconds" -timeout=25 \
    -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" 2>&1 | grep -E '^#[0-9]+.*(INITED|DONE|pulse)|^stat::|ERROR|SUMMARY|finding|Test unit written' || true
  # libFuzzer leaves an artifact behind for every finding.
  if compgen -G "$findings/*" >/dev/null; then
    echo "fuzz_$target found something: $(ls "$findings")" >&2
    return 1
  fi
}

run_long() {
  local seconds=$1 target work
  for target in "${targets[@]}"; do
    work=$root/build/fuzz/long/$target
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$root/fuzz/corpus/$target"/* "$work/corpus/"
    (cd "$work" && nohup "$root/build/fuzz/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 \
      -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" -timeout=30 \
      -rss_limit_mb=4096 -max_len=4096 -artifact_prefix=artifacts/ -print_final_stats=1 \
      corpus >fuzz.log 2>&1 &
     echo $! >"$work/pid")
    echo "fuzz_$target: pid $(cat "$work/pid"), log $work/fuzz.log"
  done
}

# Adds to fuzz/corpus/<target> the long run's inputs that reach code it does
# not (edges only, not hit counts: a small corpus that ctest replays quickly).
merge() {
  local target
  for target in "${targets[@]}"; do
    "$root/build/fuzz/fuzz/fuzz_$target" -merge=1 -use_counters=0 -max_len=4096 -timeout=30 \
      "$root/fuzz/corpus/$target" "$root/build/fuzz/long/$target/corpus"
  done
}

case "${1:-}" in
  --long) [ $# -eq 2 ] || { echo "usage: $0 --long SECONDS" >&2; exit 2; }
          build; run_long "$2" ;;
  --merge) build; merge ;;
  --*) echo "usage: $0 [SECONDS] | --long SECONDS | --merge" >&2; exit 2 ;;
  *) build
     status=0
     for target in "${targets[@]}"; do run_bounded "$target" "${1:-20}" || status=1; done
     exit $status ;;
esac
