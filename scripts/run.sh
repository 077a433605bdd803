#!/usr/bin/env bash
# Builds the stressanalyzer tool and runs it with the given arguments; with none it reports on the
# built-in demonstration set.
#   scripts/run.sh [stressanalyzer arguments...]      e.g. scripts/run.sh --json examples/*.txt
# Builds in build-run/ (or $KEP_RUN_BUILD_DIR) with only the libraries and the tool: a separate
# tree, so that its options never end up in the cache of the test command's build/. Build output
# goes to standard error, leaving standard output to the tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib/deps.sh
source "$root/scripts/lib/deps.sh"
kep_require_packages "${KEP_TOOL_PACKAGES[@]}"

build="${KEP_RUN_BUILD_DIR:-$root/build-run}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEP_BUILD_CLI=ON \
    -DKEP_BUILD_C_API=OFF -DKEP_BUILD_JNI=OFF -DKEP_BUILD_JAVA=OFF -DKEP_BUILD_TESTS=OFF \
    -DKEP_BUILD_BENCH=OFF -DKEP_BUILD_PYTHON=OFF >&2
fi
cmake --build "$build" --target stressanalyzer --parallel "$(nproc)" >&2
exec "$build/cli/stressanalyzer" "$@"
