#!/usr/bin/env bash
# Builds the Android library archive (AAR) of the Java classes, the JNI library and the C interface:
#   scripts/android/build_aar.sh --ndk NDK_DIR [--out FILE.aar] [--min-sdk N] [--abis "A B ..."]
#   scripts/android/build_aar.sh --host-build BUILD_DIR [--out FILE.aar]    (layout check only)
# With an NDK it builds lib_stressanalyzer_v03_jni.so and libkep_stress.so for each ABI (default
# the four: arm64-v8a armeabi-v7a x86_64 x86) with the NDK's CMake toolchain, minSdk (default 21)
# as ANDROID_PLATFORM and the static C++ runtime (ANDROID_STL=c++_static), and the jar with the
# JDK. The archive holds:
#   AndroidManifest.xml, classes.jar, R.txt        what every AAR has
#   jni/<abi>/*.so                                 packaged into the app by the Android Gradle plugin
#   proguard.txt                                   java/consumer-rules.pro, applied by R8 to the app
#   prefab/prefab.json, prefab/modules/kep_stress/ the C interface for an app's own C/C++ code:
#     module.json, include/kep/*.h, libs/android.<abi>/{abi.json,libkep_stress.so}
# --host-build assembles the same archive from a desktop build's libraries, put under the one ABI
# of the machine, so that the layout and metadata can be checked where no NDK is installed (the
# libraries in it are no Android libraries).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

ndk="" host_build="" out="$root/build-aar/kepstress.aar" min_sdk=21 stl=c++_static
abis="arm64-v8a armeabi-v7a x86_64 x86"
while [ $# -gt 0 ]; do
  case "$1" in
    --ndk) ndk="$2"; shift 2 ;;
    --host-build) host_build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --min-sdk) min_sdk="$2"; shift 2 ;;
    --abis) abis="$2"; shift 2 ;;
    *) echo "build_aar.sh: unknown argument $1 (see the comment at its top)" >&2; exit 2 ;;
  esac
done
if [ -z "$ndk" ] && [ -z "$host_build" ]; then
  echo "build_aar.sh: give --ndk NDK_DIR (or --host-build BUILD_DIR to check the layout)" >&2
  exit 2
fi

version="$(sed -n 's/^project(kep_stress_analyzer VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
aar="$work/aar"
module="$aar/prefab/modules/kep_stress"
mkdir -p "$aar" "$module/include/kep"

# ndk_major DIR: the NDK's major release from its source.properties (Pkg.Revision = 26.1.10909125).
ndk_major() {
  sed -n 's/^Pkg\.Revision *= *\([0-9]*\).*/\1/p' "$1/source.properties"
}

# build_abi ABI: the two libraries for one ABI, in $work/libs/ABI.
build_abi() {
  local abi="$1" build="$work/build-$1"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ndk/build/cmake/android.toolchain.cmake" -DANDROID_ABI="$abi" \
    -DANDROID_PLATFORM="android-$min_sdk" -DANDROID_STL="$stl" -DKEP_INSTALL=OFF >&2
  cmake --build "$build" --target stressanalyzer_v03_jni stress_c --parallel "$(nproc)" >&2
  mkdir -p "$work/libs/$abi"
  cp "$build/jni/lib_stressanalyzer_v03_jni.so" "$build/capi/libkep_stress.so" "$work/libs/$abi/"
}

if [ -n "$ndk" ]; then
  ndk_version="$(ndk_major "$ndk")"
  for abi in $abis; do
    build_abi "$abi"
  done
  # The classes, as the desktop build compiles them (Java 8 class files).
  cmake -S "$root" -B "$work/build-java" -DKEP_BUILD_JAVA=ON -DKEP_BUILD_JNI=OFF \
    -DKEP_BUILD_C_API=OFF -DKEP_BUILD_CLI=OFF -DKEP_INSTALL=OFF >&2
  cmake --build "$work/build-java" --target stressanalyzer_java >&2
  jar="$work/build-java/java/stressanalyzer.jar"
  generated="$work/build-$(set -- $abis; echo "$1")/include"
else
  # Stand-ins: the desktop libraries under the machine's ABI, metadata as for a real build.
  case "$(uname -m)" in
    x86_64) abis=x86_64 ;; aarch64) abis=arm64-v8a ;; i?86) abis=x86 ;; armv7*) abis=armeabi-v7a ;;
    *) echo "build_aar.sh: no Android ABI for $(uname -m)" >&2; exit 2 ;;
  esac
  ndk_version=0
  mkdir -p "$work/libs/$abis"
  cp "$(find "$host_build/jni" -name 'lib_stressanalyzer_v03_jni.so' | head -1)" \
    "$host_build/capi/libkep_stress.so" "$work/libs/$abis/"
  jar="$host_build/java/stressanalyzer.jar"
  generated="$host_build/include"
fi

cat > "$aar/AndroidManifest.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="com.tov.kep.jiv.android.stressanalyzer">
  <uses-sdk android:minSdkVersion="$min_sdk" />
</manifest>
XML
cp "$jar" "$aar/classes.jar"
: > "$aar/R.txt"
cp "$root/java/consumer-rules.pro" "$aar/proguard.txt"

cat > "$aar/prefab/prefab.json" <<JSON
{"schema_version": 2, "name": "kepstress", "version": "$version", "dependencies": []}
JSON
cat > "$module/module.json" <<JSON
{"export_libraries": [], "library_name": "libkep_stress", "android": {}}
JSON
cp "$root/capi/kep/kep_stress.h" "$generated/kep/version.h" "$module/include/kep/"
for abi in $abis; do
  mkdir -p "$aar/jni/$abi" "$module/libs/android.$abi"
  cp "$work/libs/$abi/"*.so "$aar/jni/$abi/"
  cp "$work/libs/$abi/libkep_stress.so" "$module/libs/android.$abi/"
  cat > "$module/libs/android.$abi/abi.json" <<JSON
{"abi": "$abi", "api": $min_sdk, "ndk": $ndk_version, "stl": "$stl", "static": false}
JSON
done

mkdir -p "$(dirname "$out")"
rm -f "$out"
(cd "$aar" && python3 -c 'import sys, zipfile, pathlib
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sorted(pathlib.Path(".").rglob("*")):
        if path.is_file():
            archive.write(path, path.as_posix())' "$out")
echo "$out"
