#!/usr/bin/env bash
# Checks that every C and C++ file of the checkout is formatted as
# .clang-format says (Debian's clang-format 14); prints the files that are not.
#   check-format.sh         check
#   check-format.sh --fix   reformat them in place
set -euo pipefail
cd "$(dirname "$0")/.."
# The tracked files in a git checkout; every file outside build/ in an
# exported tree (such as a fresh machine's copy made with git archive).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print |
    sed 's|^\./||' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C or C++ files found to check" >&2; exit 1; }
case "${1:-}" in
  --fix) clang-format -i "${files[@]}"; exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -ne 0 ]; then
  printf 'not formatted as .clang-format says (bash scripts/check-format.sh --fix):\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "${#files[@]} C and C++ files formatted as .clang-format says"
