#!/usr/bin/env bash
# CI leg: the engine and its GoogleTest suite cross-built for ARM with Debian's GCC cross
# compilers and run under qemu-user. All tests must pass, the engine must contain no fused
# multiply-add, and its results for long series, the beat detector's beats, and the tool's
# traces, sliding rows and JSON reports of the recordings in tests/data must equal the native GCC
# build's bit for bit.
#   scripts/ci/cross.sh arm64|armhf     (build dir: build-ci-cross-<arch>)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

arch="${1:-}"
case "$arch" in
  arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64 fused='\s(fn?m(add|sub)|fml[as])\s' ;;
  armhf) triple=arm-linux-gnueabihf qemu=qemu-arm fused='\svfn?m[as]\.' ;;
  *)
    echo "usage: $0 arm64|armhf" >&2
    exit 2
    ;;
esac
kep_require_packages "${KEP_TOOL_PACKAGES[@]}" libgtest-dev "g++-$triple" qemu-user googletest

build="$KEP_ROOT/build-ci-cross-$arch"
toolchain="$KEP_ROOT/cmake/toolchains/$triple.cmake"
gtest="$build/googletest-install"

# Debian ships GoogleTest for the host only; build it from its sources with the cross compiler.
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  kep_ci_say "GoogleTest from /usr/src/googletest for $triple"
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest" --parallel "$KEP_JOBS" >/dev/null
  cmake --install "$build/googletest" >/dev/null
fi

kep_ci_say "engine and tests for $triple ($build)"
cmake -S "$KEP_ROOT" -B "$build/project" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTest_DIR="$gtest/lib/cmake/GTest" "${KEP_CI_ENGINE_ONLY[@]}"
cmake --build "$build/project" --parallel "$KEP_JOBS"
kep_ci_assert_no_fused "$triple-objdump" "$build/project/engine/libstress_engine.a" "$fused"
kep_ci_assert_no_fused "$triple-objdump" "$build/project/hrv/libkep_hrv.a" "$fused"
kep_ci_assert_no_fused "$triple-objdump" "$build/project/monitor/libkep_monitor.a" "$fused"
kep_ci_assert_no_fused "$triple-objdump" "$build/project/beats/libkep_beats.a" "$fused"
# Tests labelled long (a week's stream through the live monitor) would take minutes under qemu;
# the monitor's figures on these targets are compared with the native build's in the dumps below.
ctest --test-dir "$build/project" --output-on-failure --parallel "$KEP_JOBS" --label-exclude long

kep_ci_reference_dump "$build/gcc-baseline" "$build/native.dump"
kep_ci_dump "$build/$arch.dump" "$qemu" -L "/usr/$triple" "$build/project/tests/golden/golden_dump"
kep_ci_compare_dumps "$build/native.dump" "$build/$arch.dump" "$arch (qemu)"

kep_ci_beats_baseline "$build/gcc-baseline" "$build/native.beats"
"$qemu" -L "/usr/$triple" "$build/project/tests/golden/beats_dump" >"$build/$arch.beats"
kep_ci_compare_beats "$build/native.beats" "$build/$arch.beats" "$arch (qemu)"

kep_ci_say "the tool for $triple against the native GCC tool"
kep_ci_build_tool "$build/native-tool" -DCMAKE_CXX_COMPILER=g++
packages="$build/header-only"
kep_ci_header_only_packages "$packages"
kep_ci_build_tool "$build/tool" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCLI11_DIR="$packages/CLI11" \
  -Dnlohmann_json_DIR="$packages/nlohmann_json" -Dfmt_DIR="$packages/fmt"
kep_ci_compare_tool "$arch (qemu)" "$build/native-tool/cli/stressanalyzer" -- \
  "$qemu" -L "/usr/$triple" "$build/tool/cli/stressanalyzer"
