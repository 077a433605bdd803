#!/usr/bin/env bash
# Builds every target, the test suite, benchmarks, Python package and web page included, and runs
# the whole test suite with CTest.
#   scripts/test.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/deps.sh
source "$root/scripts/lib/deps.sh"
kep_require_packages "${KEP_BUILD_PACKAGES[@]}"

build="${1:-$root/build}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEP_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
