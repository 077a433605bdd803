# shellcheck shell=bash
# Sourced by the CI legs in this folder: paths, the dependency installer and shared checks.
#
# Environment:
#   KEP_JOBS      parallel build and test jobs (default: nproc)
#   KEP_RR_DATA   folder of RR recordings (*.txt) whose results are compared between builds
#                 (default: the repository's tests/data/rr)

set -euo pipefail

KEP_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=scripts/lib/deps.sh
source "$KEP_ROOT/scripts/lib/deps.sh"
KEP_JOBS="${KEP_JOBS:-$(nproc)}"
KEP_RR_DATA="${KEP_RR_DATA:-$KEP_ROOT/tests/data/rr}"

# Exit status of a leg that ran only some of its checks (the machine cannot run the others): all.sh
# reports it as partial, not as passed.
KEP_CI_PARTIAL=77

kep_ci_say() {
  echo "== $*"
}

# Options that build just the engine and its GoogleTest suite (engine, golden, fuzz replay).
KEP_CI_ENGINE_ONLY=(-DKEP_BUILD_TESTS=ON -DKEP_BUILD_JNI=OFF -DKEP_BUILD_JAVA=OFF
  -DKEP_BUILD_CLI=OFF -DKEP_BUILD_BENCH=OFF -DKEP_BUILD_PYTHON=OFF)

# kep_ci_recordings: prints the recordings to compare, one path per line (none if missing).
kep_ci_recordings() {
  if [ -d "$KEP_RR_DATA" ]; then
    find "$KEP_RR_DATA" -maxdepth 1 -name '*.txt' | sort
  fi
}

# kep_ci_build_baseline BUILD_DIR TARGET: builds TARGET in the native GCC build of the engine
# that the other builds' results are compared with.
kep_ci_build_baseline() {
  local build="$1" target="$2"
  cmake -S "$KEP_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    "${KEP_CI_ENGINE_ONLY[@]}" >/dev/null
  cmake --build "$build" --parallel "$KEP_JOBS" --target "$target" >/dev/null
}

# kep_ci_reference_dump BUILD_DIR OUT: golden_dump output of a native GCC build, the baseline
# that other builds must reproduce bit for bit.
kep_ci_reference_dump() {
  local build="$1" out="$2"
  kep_ci_say "native GCC baseline for the result comparison ($build)"
  kep_ci_build_baseline "$build" golden_dump
  kep_ci_dump "$out" "$build/tests/golden/golden_dump"
}

# kep_ci_dump OUT COMMAND...: runs golden_dump (COMMAND, e.g. under an emulator) on the built-in
# series and the recordings, writing its output to OUT.
kep_ci_dump() {
  local out="$1"
  shift
  local recordings=()
  mapfile -t recordings < <(kep_ci_recordings)
  "$@" "${recordings[@]}" >"$out"
}

# kep_ci_compare_dumps BASELINE OTHER LABEL: fails with the first differing lines.
kep_ci_compare_dumps() {
  local baseline="$1" other="$2" label="$3" count
  count="$(kep_ci_recordings | wc -l)"
  if [ "$count" -eq 0 ]; then
    echo "FAIL: no recordings in $KEP_RR_DATA to compare" >&2
    return 1
  fi
  if ! cmp -s "$baseline" "$other"; then
    echo "FAIL: $label results differ from the native GCC build:" >&2
    diff "$baseline" "$other" | head -20 >&2
    return 1
  fi
  echo "$label results equal the native GCC build's bit for bit" \
    "($(wc -l <"$baseline") lines, built-in series and $count recordings)"
}

# kep_ci_beats_baseline BUILD_DIR OUT: beats_dump output of a native GCC build (the detector's
# beats on synthetic signals), the baseline that other builds must reproduce bit for bit.
kep_ci_beats_baseline() {
  local build="$1" out="$2"
  kep_ci_build_baseline "$build" beats_dump
  "$build/tests/golden/beats_dump" >"$out"
}

# kep_ci_compare_beats BASELINE OTHER LABEL: fails with the first differing lines.
kep_ci_compare_beats() {
  local baseline="$1" other="$2" label="$3"
  if [ ! -s "$baseline" ] || ! cmp -s "$baseline" "$other"; then
    echo "FAIL: $label beats differ from the native GCC build's:" >&2
    diff "$baseline" "$other" | head -20 >&2
    return 1
  fi
  echo "$label beats equal the native GCC build's bit for bit ($(grep -c ' Hz: ' "$baseline")" \
    "signals, $(wc -l <"$baseline") lines)"
}

# kep_ci_assert_no_fused OBJDUMP LIBRARY REGEX: fails if the engine's machine code contains a
# fused multiply-add instruction (REGEX matches the mnemonics of the architecture).
kep_ci_assert_no_fused() {
  local objdump="$1" library="$2" regex="$3" found
  found="$("$objdump" -d "$library" | grep -E "$regex" || true)"
  if [ -n "$found" ]; then
    echo "FAIL: fused multiply-add instructions in $library:" >&2
    echo "$found" | head -10 >&2
    return 1
  fi
  echo "no fused multiply-add instructions in $(basename "$library")"
}
