#!/usr/bin/env bash
# Runs every CI leg, one after another, each in its own build-ci-* directory; a failing leg does
# not stop the others. Prints a summary and fails if any leg failed.
#   scripts/ci/all.sh              (KEP_FUZZ_SECONDS: fuzzing time, default 60)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

legs=("clang-fma.sh" "cross.sh arm64" "cross.sh armhf" "sanitize.sh"
  "fuzz.sh ${KEP_FUZZ_SECONDS:-60}" "page-size.sh")
summary=()
failed=0
for leg in "${legs[@]}"; do
  echo "==== CI leg: $leg"
  start=$SECONDS
  read -r -a command <<<"$leg"
  if "$here/${command[0]}" "${command[@]:1}"; then
    result=passed
  else
    result=FAILED
    failed=1
  fi
  summary+=("$(printf '%-14s %-7s %4d s' "$leg" "$result" $((SECONDS - start)))")
done

echo "==== CI legs"
printf '%s\n' "${summary[@]}"
# Also fails if a leg was skipped through a fault of this script.
if [ "${#summary[@]}" -ne "${#legs[@]}" ] || [ "${#legs[@]}" -eq 0 ]; then
  failed=1
fi
exit "$failed"
