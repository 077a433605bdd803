#!/usr/bin/env bash
# CI leg: the libFuzzer targets (Clang, ASan, UBSan) run for a bounded time each on their committed
# seed corpora: the analyzer against the reference analyzer, then each reader (text, WFDB
# annotations, HRM, FIT, WFDB record header, WFDB signal records, a strap's ECG frames, EDF/BDF,
# ECG text exports), the live ECG stream and the folder listing (RECORDS files and record headers)
# against their own invariants. Any broken check or sanitizer report fails the leg and leaves the
# input in build-ci-fuzz/artifacts/.
#   scripts/ci/fuzz.sh [SECONDS [READER_SECONDS]]
#   (default 60 s for the analyzer and 40 s for each reader, the stream and the listing; build
#   dir: build-ci-fuzz)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages cmake make g++ libgtest-dev clang libclang-rt-14-dev nlohmann-json3-dev libfmt-dev

seconds="${1:-60}"
reader_seconds="${2:-40}"
build="$KEP_ROOT/build-ci-fuzz"
fuzz="$build/project/tests/fuzz"
seeds="$KEP_ROOT/tests/fuzz/corpus"
reader_seeds="$KEP_ROOT/tests/fuzz/readers_corpus"
listing_seeds="$KEP_ROOT/tests/fuzz/listing_corpus"
# Each reader's target and the folder of its seeds.
readers=("fuzz_text_reader text" "fuzz_wfdb_reader wfdb" "fuzz_hrm_reader hrm"
  "fuzz_fit_reader fit" "fuzz_wfdb_header header" "fuzz_wfdb_signals wfdb_signal"
  "fuzz_pmd_ecg_frame pmd" "fuzz_edf_reader edf" "fuzz_ecg_text ecg_text" "fuzz_ecg_stream stream")
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
kep_ci_say "libFuzzer targets with ASan and UBSan ($build)"
cmake -S "$KEP_ROOT" -B "$build/project" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$flags" -DKEP_BUILD_FUZZER=ON \
  "${KEP_CI_ENGINE_ONLY[@]}" >/dev/null
targets=(fuzz_analyzer fuzz_replay fuzz_readers_replay fuzz_folder_listing fuzz_listing_replay)
for reader in "${readers[@]}"; do
  targets+=("${reader%% *}")
done
cmake --build "$build/project" --parallel "$KEP_JOBS" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$fuzz/fuzz_replay" "$seeds"
for reader in "${readers[@]}"; do
  "$fuzz/fuzz_readers_replay" "${reader#* }" "$reader_seeds/${reader#* }"
done
"$fuzz/fuzz_listing_replay" "$listing_seeds"

# kep_fuzz_run TARGET SECONDS MAX_LEN SEEDS REPLAY...: fuzzes for SECONDS; new inputs go to a
# scratch corpus, the committed seeds are only read. REPLAY is the command that replays a find.
kep_fuzz_run() {
  local target="$1" time="$2" max_len="$3" corpus_seeds="$4"
  shift 4
  local corpus="$build/corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$build/artifacts"
  kep_ci_say "fuzzing $target for $time s"
  if ! "$fuzz/$target" -max_total_time="$time" -max_len="$max_len" -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus" "$corpus_seeds"; then
    echo "FAIL: $target found an input; replay it with" >&2
    echo "  $* $build/artifacts/$target-<file>" >&2
    exit 1
  fi
}

kep_fuzz_run fuzz_analyzer "$seconds" 1024 "$seeds" "$fuzz/fuzz_replay"
for reader in "${readers[@]}"; do
  kep_fuzz_run "${reader%% *}" "$reader_seconds" 2048 "$reader_seeds/${reader#* }" \
    "$fuzz/fuzz_readers_replay" "${reader#* }"
done
kep_fuzz_run fuzz_folder_listing "$reader_seconds" 2048 "$listing_seeds" "$fuzz/fuzz_listing_replay"
