#!/usr/bin/env bash
# CI leg: the JNI library linked for 16 KB pages (KEP_JNI_16K_PAGES, on by default for Android)
# must have every LOAD segment aligned to at least 16 KB, as Android's loader requires on devices
# with 16 KB pages. Checked on the desktop build with readelf.
#   scripts/ci/page-size.sh        (build dir: build-ci-pagesize)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages cmake make g++ openjdk-17-jdk-headless binutils

build="$KEP_ROOT/build-ci-pagesize"
only_jni=(-DKEP_BUILD_JNI=ON -DKEP_BUILD_TESTS=OFF -DKEP_BUILD_JAVA=OFF -DKEP_BUILD_CLI=OFF
  -DKEP_BUILD_BENCH=OFF -DKEP_BUILD_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)

# jni_library BUILD_DIR: path of the built JNI library.
jni_library() {
  find "$1" -name 'lib_stressanalyzer_v03_jni.so' -type f | head -1
}

# load_alignments LIBRARY: the Align column of every LOAD program header, one per line.
load_alignments() {
  readelf -lW "$1" | awk '$1 == "LOAD" { print $NF }'
}

kep_ci_say "JNI library with -DKEP_JNI_16K_PAGES=ON ($build/16k)"
cmake -S "$KEP_ROOT" -B "$build/16k" "${only_jni[@]}" -DKEP_JNI_16K_PAGES=ON >/dev/null
if ! grep -q '^KEP_JNI_16K_PAGES:BOOL=ON$' "$build/16k/CMakeCache.txt"; then
  echo "FAIL: the build has no option KEP_JNI_16K_PAGES" >&2
  exit 1
fi
cmake --build "$build/16k" --parallel "$KEP_JOBS" >/dev/null
library="$(jni_library "$build/16k")"
if [ -z "$library" ]; then
  echo "FAIL: no lib_stressanalyzer_v03_jni.so in $build/16k" >&2
  exit 1
fi
readelf -lW "$library" | grep -E '^\s+(Type|LOAD)'
alignments="$(load_alignments "$library")"
if [ -z "$alignments" ]; then
  echo "FAIL: no LOAD segments in $library" >&2
  exit 1
fi
for align in $alignments; do
  if [ $((align)) -lt $((0x4000)) ]; then
    echo "FAIL: a LOAD segment of $library is aligned to $align, below 16 KB (0x4000)" >&2
    exit 1
  fi
done
echo "every LOAD segment of $(basename "$library") is aligned to at least 16 KB"

# For comparison only: the default desktop link, usually 4 KB pages.
cmake -S "$KEP_ROOT" -B "$build/default" "${only_jni[@]}" -DKEP_JNI_16K_PAGES=OFF >/dev/null
cmake --build "$build/default" --parallel "$KEP_JOBS" >/dev/null
echo "without the option: LOAD alignment $(load_alignments "$(jni_library "$build/default")" |
  sort -u | tr '\n' ' ')(informative)"
