#!/usr/bin/env bash
# Runs every CI leg, one after another, each in its own build-ci-* directory; a failing leg does
# not stop the others. Prints a summary and fails if any leg failed. A leg that could run only some
# of its checks on this machine (exit status 77) is listed as partial, never as passed.
#   scripts/ci/all.sh              (KEP_FUZZ_SECONDS: the analyzer's fuzzing time, default 60;
#                                  each reader is fuzzed for 40 s more)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

legs=("clang-fma.sh" "cross.sh arm64" "cross.sh armhf" "sanitize.sh"
  "fuzz.sh ${KEP_FUZZ_SECONDS:-60}" "page-size.sh" "wasm.sh")
summary=()
failed=0
partial=0
for leg in "${legs[@]}"; do
  echo "==== CI leg: $leg"
  start=$SECONDS
  read -r -a command <<<"$leg"
  "$here/${command[0]}" "${command[@]:1}"
  case $? in
    0) result=passed ;;
    77) result=partial partial=1 ;;  # KEP_CI_PARTIAL: some checks could not run here
    *) result=FAILED failed=1 ;;
  esac
  summary+=("$(printf '%-14s %-7s %4d s' "$leg" "$result" $((SECONDS - start)))")
done

echo "==== CI legs"
printf '%s\n' "${summary[@]}"
if [ "$partial" -ne 0 ]; then
  echo "A partial leg ran only some of its checks on this machine: see its SKIPPED line."
fi
# Also fails if a leg was skipped through a fault of this script.
if [ "${#summary[@]}" -ne "${#legs[@]}" ] || [ "${#legs[@]}" -eq 0 ]; then
  failed=1
fi
exit "$failed"
