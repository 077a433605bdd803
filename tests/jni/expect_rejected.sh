#!/usr/bin/env bash
# Runs the export check on a library that it must reject:
#   expect_rejected.sh CHECK_SCRIPT LIBRARY PATTERN...
# Passes if the check fails, its report matches every PATTERN (extended regex) and matches none of
# the patterns written as !PATTERN.
set -uo pipefail

check="$1" lib="$2"
shift 2
report="$(bash "$check" "$lib" 2>&1)"
status=$?
printf '%s\n' "$report"

failed=0
if [ "$status" -eq 0 ]; then
  echo "FAIL: the check accepted $lib"
  failed=1
fi
for pattern in "$@"; do
  if [[ "$pattern" == '!'* ]]; then
    if grep -qE -- "${pattern:1}" <<<"$report"; then
      echo "FAIL: the report should not match: ${pattern:1}"
      failed=1
    fi
  elif ! grep -qE -- "$pattern" <<<"$report"; then
    echo "FAIL: the report should match: $pattern"
    failed=1
  fi
done
exit "$failed"
