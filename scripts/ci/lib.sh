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

# Options that build just the stressanalyzer tool.
KEP_CI_TOOL_ONLY=(-DKEP_BUILD_TESTS=OFF -DKEP_BUILD_JNI=OFF -DKEP_BUILD_JAVA=OFF
  -DKEP_BUILD_BENCH=OFF -DKEP_BUILD_PYTHON=OFF -DKEP_BUILD_C_API=OFF -DKEP_WEB_TESTS=OFF
  -DKEP_INSTALL=OFF)

# The tool's outputs that must be the same bits on every processor: each run over each recording
# (beat files of every format, and signal records through the beat detector).
KEP_CI_TOOL_RECORDINGS=("$KEP_ROOT"/tests/data/rr/*.txt "$KEP_ROOT"/tests/data/mitdb/*.atr
  "$KEP_ROOT"/tests/data/wfdb/100.atr "$KEP_ROOT"/tests/data/polar_hrm/*.hrm
  "$KEP_ROOT"/tests/data/fit/*.fit "$KEP_ROOT"/tests/data/wfdb_signal/100.hea
  "$KEP_ROOT"/tests/data/ecg/mitdb_201.hea "$KEP_ROOT"/tests/data/ecg/polar_h10_cut.csv)
KEP_CI_TOOL_RUNS=("--trace" "--sliding 5m" "--json" "--trace --correct" "--sliding 5m --correct")

# kep_ci_build_tool BUILD_DIR [CMAKE_OPTION...]: configures and builds the stressanalyzer tool.
kep_ci_build_tool() {
  local build="$1"
  shift
  cmake -S "$KEP_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${KEP_CI_TOOL_ONLY[@]}" \
    "$@" >/dev/null
  cmake --build "$build" --parallel "$KEP_JOBS" --target stressanalyzer >/dev/null
}

# kep_ci_compare_tool LABEL BASELINE -- OTHER...: runs every run of KEP_CI_TOOL_RUNS over every
# recording of KEP_CI_TOOL_RECORDINGS with the command BASELINE and with the command OTHER (the
# same tool under a tunable, or another build under an emulator), and fails unless standard output
# and standard error are the same bytes each time.
kep_ci_compare_tool() {
  local label="$1" baseline=() other=() scratch compared=0 lines=0 failed=0
  shift
  while [ "$1" != "--" ]; do
    baseline+=("$1")
    shift
  done
  shift
  other=("$@")
  scratch="$(mktemp -d)"
  for recording in "${KEP_CI_TOOL_RECORDINGS[@]}"; do
    for run in "${KEP_CI_TOOL_RUNS[@]}"; do
      read -r -a options <<<"$run"
      "${baseline[@]}" "${options[@]}" "$recording" >"$scratch/baseline.out" 2>&1 || true
      "${other[@]}" "${options[@]}" "$recording" >"$scratch/other.out" 2>&1 || true
      if ! cmp -s "$scratch/baseline.out" "$scratch/other.out"; then
        echo "FAIL: stressanalyzer $run $(basename "$recording"): $label differs:" >&2
        diff "$scratch/baseline.out" "$scratch/other.out" | head -6 >&2
        failed=1
      fi
      compared=$((compared + 1))
      lines=$((lines + $(wc -l <"$scratch/baseline.out")))
    done
  done
  rm -rf "$scratch"
  if [ "$failed" -ne 0 ]; then
    return 1
  fi
  echo "the tool's output: $label equals the baseline byte for byte ($compared runs of" \
    "${#KEP_CI_TOOL_RECORDINGS[@]} recordings, $lines lines)"
}

# kep_ci_header_only_packages DIR: CMake packages of the header-only libraries the tool takes
# (CLI11, nlohmann-json, fmt's header-only form) with their headers copied under DIR/include, for
# a cross build: Debian installs them for the host alone, and the host's /usr/include on a cross
# compiler's path would mix the host's C library headers with the target's.
kep_ci_header_only_packages() {
  local dir="$1"
  mkdir -p "$dir/include" "$dir/CLI11" "$dir/nlohmann_json" "$dir/fmt"
  cp -r /usr/include/CLI /usr/include/nlohmann /usr/include/fmt "$dir/include/"
  kep_ci_interface_package "$dir/CLI11" CLI11 CLI11::CLI11 2.1.2 "$dir/include" ""
  kep_ci_interface_package "$dir/nlohmann_json" nlohmann_json nlohmann_json::nlohmann_json \
    3.11.2 "$dir/include" ""
  kep_ci_interface_package "$dir/fmt" fmt fmt::fmt-header-only 9.1.0 "$dir/include" \
    FMT_HEADER_ONLY=1
}

# kep_ci_interface_package DIR NAME TARGET VERSION INCLUDE DEFINITION: a package config in DIR
# that makes TARGET an interface library of the headers in INCLUDE.
kep_ci_interface_package() {
  local dir="$1" name="$2" target="$3" version="$4" include="$5" definition="$6"
  local file="${name,,}"
  cat >"$dir/$file-config.cmake" <<CONFIG
if(NOT TARGET $target)
  add_library($target INTERFACE IMPORTED)
  set_target_properties($target PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$include"
    INTERFACE_COMPILE_DEFINITIONS "$definition")
endif()
CONFIG
  cat >"$dir/$file-config-version.cmake" <<VERSION
set(PACKAGE_VERSION $version)
string(REGEX MATCH "^[0-9]+" major "$version")
set(PACKAGE_VERSION_COMPATIBLE FALSE)
if(NOT PACKAGE_FIND_VERSION OR PACKAGE_FIND_VERSION_MAJOR EQUAL major)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
VERSION
}
