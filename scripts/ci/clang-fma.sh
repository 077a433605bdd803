#!/usr/bin/env bash
# CI leg: the whole suite built with Clang for x86-64-v3, where the compiler may use FMA. All
# tests must pass, the engine must contain no fused multiply-add, and its results for long series
# must equal the GCC build's bit for bit. On a CPU without FMA only the build and the inspection of
# the object code run; the leg then says what it skipped and exits with KEP_CI_PARTIAL.
#   scripts/ci/clang-fma.sh        (build dir: build-ci-clang)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages "${KEP_BUILD_PACKAGES[@]}" clang

build="$KEP_ROOT/build-ci-clang"
run_tests=1
discovery=()
if ! grep -qw fma /proc/cpuinfo; then
  # The binaries would stop on an illegal instruction: build them, but discover and run no tests.
  run_tests=0
  discovery=(-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST)
fi

kep_ci_say "Clang, -march=x86-64-v3 ($build)"
cmake -S "$KEP_ROOT" -B "$build/project" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEP_BUILD_TESTS=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-march=x86-64-v3 "${discovery[@]}"
cmake --build "$build/project" --parallel "$KEP_JOBS"
fused='\svfn?m(add|sub)'
kep_ci_assert_no_fused objdump "$build/project/engine/libstress_engine.a" "$fused"
# The JNI library compiles the engine's sources itself.
kep_ci_assert_no_fused objdump "$build/project/jni/lib_stressanalyzer_v03_jni.so" "$fused"
kep_ci_assert_no_fused objdump "$build/project/hrv/libkep_hrv.a" "$fused"
kep_ci_assert_no_fused objdump "$build/project/monitor/libkep_monitor.a" "$fused"
for layer in readers/libkep_readers analysis/libkep_analysis plot/libkep_plot \
  artefacts/libkep_artefacts beats/libkep_beats cli/libstressanalyzer_cli_core; do
  kep_ci_assert_no_fused objdump "$build/project/$layer.a" "$fused"
done

if [ "$run_tests" -eq 0 ]; then
  echo "SKIPPED: this CPU lacks FMA, so the x86-64-v3 binaries cannot run here. Built and" \
    "inspected the object code only; the test suite and the comparison with the GCC build's" \
    "results did not run."
  exit "$KEP_CI_PARTIAL"
fi
ctest --test-dir "$build/project" --output-on-failure --parallel "$KEP_JOBS"

kep_ci_reference_dump "$build/gcc-baseline" "$build/gcc.dump"
kep_ci_dump "$build/clang.dump" "$build/project/tests/golden/golden_dump"
kep_ci_compare_dumps "$build/gcc.dump" "$build/clang.dump" "Clang x86-64-v3"
kep_ci_beats_baseline "$build/gcc-baseline" "$build/gcc.beats"
"$build/project/tests/golden/beats_dump" >"$build/clang.beats"
kep_ci_compare_beats "$build/gcc.beats" "$build/clang.beats" "Clang x86-64-v3"
