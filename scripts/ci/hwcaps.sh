#!/usr/bin/env bash
# CI leg: glibc picks some functions' code at run time by the processor's features (FMA, AVX2).
# The tool's traces, sliding rows and JSON reports of the recordings in tests/data with those
# forms turned off (GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2) must equal the default run's byte
# for byte: no result may depend on which form the processor gets. A probe shows that the tunable
# takes effect (the C library's own log gives other bits under it); on a processor without FMA
# there is nothing to turn off, so the leg compares anyway, says so and exits with KEP_CI_PARTIAL.
#   scripts/ci/hwcaps.sh        (build dir: build-ci-hwcaps)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages "${KEP_TOOL_PACKAGES[@]}"

build="$KEP_ROOT/build-ci-hwcaps"
plain="glibc.cpu.hwcaps=-FMA,-AVX2"
data="$KEP_ROOT/tests/data"

kep_ci_say "the tool, native GCC ($build)"
cmake -S "$KEP_ROOT" -B "$build/project" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEP_BUILD_TESTS=OFF \
  -DKEP_BUILD_JNI=OFF -DKEP_BUILD_JAVA=OFF -DKEP_BUILD_BENCH=OFF -DKEP_BUILD_PYTHON=OFF \
  -DKEP_BUILD_C_API=OFF -DKEP_WEB_TESTS=OFF -DKEP_INSTALL=OFF >/dev/null
cmake --build "$build/project" --parallel "$KEP_JOBS" --target stressanalyzer >/dev/null
tool="$build/project/cli/stressanalyzer"

g++ -O2 -std=c++17 -o "$build/log_probe" "$KEP_ROOT/scripts/ci/log_probe.cpp"
tunable_works=1
if [ "$("$build/log_probe")" = "$(GLIBC_TUNABLES="$plain" "$build/log_probe")" ]; then
  tunable_works=0
fi

recordings=("$data"/rr/*.txt "$data"/mitdb/*.atr "$data"/wfdb/100.atr "$data"/polar_hrm/*.hrm)
runs=("--trace" "--sliding 5m" "--json" "--trace --correct" "--sliding 5m --correct")
compared=0
lines=0
failed=0
for recording in "${recordings[@]}"; do
  for run in "${runs[@]}"; do
    read -r -a options <<<"$run"
    "$tool" "${options[@]}" "$recording" >"$build/default.out" 2>&1 || true
    GLIBC_TUNABLES="$plain" "$tool" "${options[@]}" "$recording" >"$build/plain.out" 2>&1 || true
    if ! cmp -s "$build/default.out" "$build/plain.out"; then
      echo "FAIL: stressanalyzer $run $(basename "$recording") differs under GLIBC_TUNABLES=$plain:" >&2
      diff "$build/default.out" "$build/plain.out" | head -6 >&2
      failed=1
    fi
    compared=$((compared + 1))
    lines=$((lines + $(wc -l <"$build/default.out")))
  done
done
if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "the tool's output equals itself under GLIBC_TUNABLES=$plain byte for byte" \
  "($compared runs of ${#recordings[@]} recordings, $lines lines)"
if [ "$tunable_works" -eq 0 ]; then
  echo "SKIPPED: the C library's log gives the same bits with and without the tunable here (no FMA" \
    "to turn off?), so the comparison above could not show a processor-dependent result."
  exit "$KEP_CI_PARTIAL"
fi
echo "the C library's own log gives other bits under the tunable: it took effect"
