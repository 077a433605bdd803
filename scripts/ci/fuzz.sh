#!/usr/bin/env bash
# CI leg: the libFuzzer target (Clang, ASan, UBSan) runs for a bounded time on the committed seed
# corpus; any difference from the reference analyzer or any sanitizer report fails the leg and
# leaves the input in build-ci-fuzz/artifacts/.
#   scripts/ci/fuzz.sh [SECONDS]   (default 60; build dir: build-ci-fuzz)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages cmake make g++ libgtest-dev clang libclang-rt-14-dev

seconds="${1:-60}"
build="$KEP_ROOT/build-ci-fuzz"
seeds="$KEP_ROOT/tests/fuzz/corpus"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
kep_ci_say "libFuzzer target with ASan and UBSan ($build)"
cmake -S "$KEP_ROOT" -B "$build/project" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" -DKEP_BUILD_FUZZER=ON \
  "${KEP_CI_ENGINE_ONLY[@]}" >/dev/null
cmake --build "$build/project" --parallel "$KEP_JOBS" --target fuzz_analyzer fuzz_replay

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/project/tests/fuzz/fuzz_replay" "$seeds"

# New inputs go to a scratch corpus; the committed seeds are only read.
rm -rf "$build/corpus"
mkdir -p "$build/corpus" "$build/artifacts"
kep_ci_say "fuzzing for $seconds s"
if ! "$build/project/tests/fuzz/fuzz_analyzer" -max_total_time="$seconds" -max_len=1024 \
  -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$build/corpus" "$seeds"; then
  echo "FAIL: the fuzzer found an input; replay it with" >&2
  echo "  $build/project/tests/fuzz/fuzz_replay $build/artifacts/<file>" >&2
  exit 1
fi
