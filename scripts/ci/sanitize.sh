#!/usr/bin/env bash
# CI leg: the whole C++ suite built with AddressSanitizer and UndefinedBehaviorSanitizer; the
# first report aborts its test. The Java and Python tests are left out: neither the JVM nor the
# Python interpreter runs under ASan; so are the browser tests, whose Chromium is not built with
# the sanitizers (the figure code is still covered by the unit and tool tests).
#   scripts/ci/sanitize.sh         (build dir: build-ci-asan)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages "${KEP_BUILD_PACKAGES[@]}"

build="$KEP_ROOT/build-ci-asan"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
kep_ci_say "GCC with ASan and UBSan ($build)"
cmake -S "$KEP_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ -DKEP_BUILD_TESTS=ON \
  -DKEP_BUILD_JAVA=OFF -DKEP_BUILD_PYTHON=OFF -DKEP_BROWSER_TESTS=OFF -DKEP_WEB_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake --build "$build" --parallel "$KEP_JOBS"
ctest --test-dir "$build" --output-on-failure --parallel "$KEP_JOBS"
