#!/usr/bin/env bash
# Fails when a C++ file git tracks is not formatted as the root .clang-format says; run by
# CTest as `clang_format`. Generated tables are left as their generators write them.
#   check_format.sh SOURCE_DIR [CLANG_FORMAT]
set -uo pipefail
root=${1:-.}
format=${2:-clang-format}
cd "$root" || exit 2
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: nothing to check"
  exit 0
fi
status=0
while IFS= read -r -d '' f; do
  case "$f" in pdf/src/generated/*) continue ;; esac
  if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (clang-format -i $f)"
    status=1
  fi
done < <(git ls-files -z -- '*.h' '*.cpp' '*.inc')
exit $status
