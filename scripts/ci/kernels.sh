#!/usr/bin/env bash
# CI leg: the spectrum's vector kernels (hrv/kernels.h) one at a time. For each kernel of this
# build that runs on this processor, pinned with KEP_HRV_KERNEL, the engine's suite (hrv, monitor,
# golden vectors, readers, artefacts; the long tests left out) must pass and golden_dump's results
# (built-in series and recordings, HRV measures, spectra and the live monitor's figures) must equal
# the first kernel's byte for byte. A kernel that cannot run here is named and skipped, and the leg
# then exits with KEP_CI_PARTIAL.
#   scripts/ci/kernels.sh        (build dir: build-ci-kernels)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages cmake make g++ libgtest-dev libgmock-dev

build="$KEP_ROOT/build-ci-kernels"
kep_ci_say "engine, HRV and monitor with their tests, native GCC ($build)"
cmake -S "$KEP_ROOT" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${KEP_CI_ENGINE_ONLY[@]}" \
  -DKEP_MPFR_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$KEP_JOBS" >/dev/null

skipped=()
first=""
while read -r name state; do
  if [ "$state" != "runs" ]; then
    skipped+=("$name")
    continue
  fi
  kep_ci_say "kernel $name"
  KEP_HRV_KERNEL="$name" ctest --test-dir "$build" --output-on-failure --parallel "$KEP_JOBS" \
    --label-exclude long >"$build/ctest-$name.log" 2>&1 || {
    tail -40 "$build/ctest-$name.log" >&2
    echo "FAIL: the suite with KEP_HRV_KERNEL=$name" >&2
    exit 1
  }
  grep -E 'tests passed' "$build/ctest-$name.log"
  KEP_HRV_KERNEL="$name" kep_ci_dump "$build/$name.dump" "$build/tests/golden/golden_dump"
  if [ -z "$first" ]; then
    first="$name"
  elif ! cmp -s "$build/$first.dump" "$build/$name.dump"; then
    echo "FAIL: golden_dump with kernel $name differs from kernel $first:" >&2
    diff "$build/$first.dump" "$build/$name.dump" | head -20 >&2
    exit 1
  else
    echo "kernel $name: golden_dump equals kernel $first's bit for bit ($(wc -l <"$build/$name.dump") lines)"
  fi
done < <("$build/tests/hrv/hrv_kernels")

if [ -z "$first" ]; then
  echo "FAIL: no kernel runs here" >&2
  exit 1
fi
if [ "${#skipped[@]}" -ne 0 ]; then
  echo "SKIPPED: kernels this processor cannot run: ${skipped[*]}"
  exit "$KEP_CI_PARTIAL"
fi
