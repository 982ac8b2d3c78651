#!/usr/bin/env bash
# Line coverage of the C and C++ code: builds the coverage preset (GCC with
# gcov's counters, Debug), runs all of its tests, gathers the counts with lcov
# and prints a table of line coverage per library, then the least-covered
# files of each.
#   coverage.sh
# Writes build/coverage/coverage.info (the lcov tracefile of the project's own
# sources) and the HTML report build/coverage/html/index.html.
# SCOPE_WERROR=OFF builds without -Werror, SCOPE_COVERAGE_JOBS sets the jobs
# of the build and of ctest (default 6).
#
# An object file keeps one set of counters however many programs link it:
# a library's figure sums every suite that runs it, the Python package's
# tests (which load the shared libraries) among them. The code in common/
# is compiled once and linked into both scopelink and scopekit, so it has a
# row of its own. Test code, benchmarks, fuzz drivers, generated files and
# system headers are not counted; neither is the Python code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/coverage
jobs=${SCOPE_COVERAGE_JOBS:-6}

# The rows of the table: name, source folder (below the root), its sources as
# the table shows them. A file belongs to the row of the deepest folder that
# holds it.
rows=(
  "scopelink|scopelink/|scopelink/"
  "scopekit|scopekit/|scopekit/"
  "common|common/|common/ (linked into scopelink and scopekit)"
  "scopesim|sim/|sim/"
  "demo|apps/|apps/ less viewer/ (scope_screen, scope_demo)"
  "viewer|apps/viewer/|apps/viewer/ (scope_viewer_core, scopeview)"
)
least_covered_per_row=3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lcov with its stderr, less two kinds of noise: lcov 1.16's geninfo warns
# that it defines some of its own subroutines twice, and the baseline finds
# no functions in the files that only check that headers compile.
run_lcov() {
  local status=0
  lcov --quiet "$@" 2>"$work/lcov.err" || status=$?
  grep -v -e 'redefined at /usr/bin/geninfo' -e 'no functions found' \
    -e 'GCOV did not produce any data' "$work/lcov.err" >&2 || true
  return "$status"
}

bash "$root/scripts/setup-debian.sh" --coverage
cmake --preset coverage -DSCOPE_WERROR="${SCOPE_WERROR:-ON}" >/dev/null
cmake --build --preset coverage -j "$jobs"

# Counts of an earlier run are not this run's. The baseline lists every
# line of every object at zero, so code that no test loads still counts.
run_lcov --zerocounters --directory "$build"
run_lcov --capture --initial --directory "$build" --output-file "$work/baseline.info"
ctest --preset coverage -j "$jobs"
run_lcov --capture --directory "$build" --output-file "$work/run.info"
run_lcov --add-tracefile "$work/baseline.info" --add-tracefile "$work/run.info" \
  --output-file "$work/all.info"
run_lcov --remove "$work/all.info" '/usr/*' "$root/tests/*" "$root/bench/*" "$root/fuzz/*" \
  "$root/build/*" --output-file "$build/coverage.info"

rm -rf "$build/html"
genhtml --quiet --prefix "$root" --title "scope line coverage" \
  --output-directory "$build/html" "$build/coverage.info"

# One line per source file: row, lines, lines run, path below the root.
printf '%s\n' "${rows[@]}" >"$work/rows"
awk -F'|' -v root="$root/" '
  FNR == NR { name[++n] = $1; folder[n] = $2; next }
  /^SF:/ {
    file = substr($0, 4)
    if (index(file, root) == 1) file = substr(file, length(root) + 1)
  }
  /^LF:/ { found = substr($0, 4) }
  /^LH:/ { hit = substr($0, 4) }
  /^end_of_record/ {
    row = "other"; depth = 0
    for (i = 1; i <= n; i++)
      if (index(file, folder[i]) == 1 && length(folder[i]) > depth) {
        row = name[i]; depth = length(folder[i])
      }
    print row, found, hit, file
  }' "$work/rows" "$build/coverage.info" >"$work/files"

percent() { awk -v hit="$1" -v found="$2" 'BEGIN { printf "%.1f %%", found ? 100 * hit / found : 100 }'; }

echo
echo "Line coverage (C and C++; tests, benchmarks and fuzz drivers not counted)"
echo
echo "| library | sources | files | lines | lines run | line coverage |"
echo "|---|---|---:|---:|---:|---:|"
total_found=0
total_hit=0
for entry in "${rows[@]}" "other||elsewhere"; do
  IFS='|' read -r name _ shown <<<"$entry"
  read -r files found hit < <(awk -v row="$name" '
    $1 == row { files++; found += $2; hit += $3 } END { print files + 0, found + 0, hit + 0 }' "$work/files")
  # Only a file outside every folder above makes an "other" row.
  [ "$name" = other ] && [ "$files" -eq 0 ] && continue
  echo "| $name | $shown | $files | $found | $hit | $(percent "$hit" "$found") |"
  total_found=$((total_found + found))
  total_hit=$((total_hit + hit))
done
echo "| all | | $(wc -l <"$work/files") | $total_found | $total_hit | $(percent "$total_hit" "$total_found") |"

echo
echo "Least-covered files (lowest share of lines run, at most $least_covered_per_row per library)"
for entry in "${rows[@]}"; do
  IFS='|' read -r name _ <<<"$entry"
  awk -v row="$name" '$1 == row && $3 < $2 { printf "%.1f %d %d %d %s\n", 100 * $3 / $2, $2 - $3, $3, $2, $4 }' \
    "$work/files" | sort -k1,1n -k2,2nr | head -n "$least_covered_per_row" |
    while read -r share _ hit found file; do
      echo "  $name: $file  $share % ($hit of $found lines run)"
    done
done
echo
echo "HTML report: $build/html/index.html"
