#!/usr/bin/env bash
# Checks the dynamic symbol table of the JNI library:
#   check_exports.sh LIBRARY
# Fails if one of the native methods (StressAnalyzer's five, StressMonitor's, PmdEcgFrame's,
# EcgStream's, BeatDetector's) or one public operation of the analyzer or of the norm
# databases is missing, if anything else is exported (the analyzer object, the analyzer's private
# helpers, std:: instantiations, runtime symbols), or if the library depends on libjvm.
set -euo pipefail

lib="$1"
[ -f "$lib" ] || { echo "no such library: $lib" >&2; exit 2; }

java_prefix=Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_
monitor_prefix=Java_com_tov_kep_jiv_android_stressanalyzer_StressMonitor_
frame_prefix=Java_com_tov_kep_jiv_android_stressanalyzer_PmdEcgFrame_
stream_prefix=Java_com_tov_kep_jiv_android_stressanalyzer_EcgStream_
detector_prefix=Java_com_tov_kep_jiv_android_stressanalyzer_BeatDetector_
required=(
  "${java_prefix}initializeStressAnalyzer"
  "${java_prefix}addRRInterval"
  "${java_prefix}calcStressScore"
  "${java_prefix}getCalculatedStressIndex"
  "${java_prefix}addDummyData"
  "${monitor_prefix}nativeCreate"
  "${monitor_prefix}nativeDestroy"
  "${monitor_prefix}nativeAdd"
  "${monitor_prefix}nativeReset"
  "${monitor_prefix}nativeRead"
  "${monitor_prefix}nativeTimeMs"
  "${monitor_prefix}nativeLiveCount"
  "${frame_prefix}nativeName"
  "${frame_prefix}nativeCommand"
  "${frame_prefix}nativeEpochUnixNs"
  "${frame_prefix}nativeDecode"
  "${stream_prefix}nativeSavedStreamHeader"
  "${stream_prefix}nativeCreate"
  "${stream_prefix}nativeDestroy"
  "${stream_prefix}nativeAddFrame"
  "${stream_prefix}nativeFinish"
  "${stream_prefix}nativeCurrent"
  "${stream_prefix}nativeRateHz"
  "${detector_prefix}nativeCreate"
  "${detector_prefix}nativeDestroy"
  "${detector_prefix}nativeAdd"
  "${detector_prefix}nativeFinish"
  "${detector_prefix}nativeTakeBeats"
  "${detector_prefix}nativeTakeStretches"
  "${detector_prefix}nativeReset"
  "${detector_prefix}nativeMaxDelaySamples"
  "${detector_prefix}nativeSampleCount"
  "CKEPStressAnalyzer::CKEPStressAnalyzer()"
  "CKEPStressAnalyzer::CKEPStressAnalyzer(int)"
  "CKEPStressAnalyzer::~CKEPStressAnalyzer()"
  "CKEPStressAnalyzer::Initialize(int)"
  "CKEPStressAnalyzer::IsValideRRI(unsigned int)"
  "CKEPStressAnalyzer::AddRRI(unsigned int)"
  "CKEPStressAnalyzer::GetSumOfRRIs()"
  "CKEPStressAnalyzer::CalcMeanAndStd()"
  "CKEPStressAnalyzer::RemoveOutlier()"
  "CKEPStressAnalyzer::GetStressDB(int)"
  "CKEPStressAnalyzer::CalcRMSSD()"
  "CKEPStressAnalyzer::CalcStressScore(int, int)"
  "CKEPStressAnalyzer::GetStressScoreIndex(double)"
  "CKEPStressAnalyzer::GetStressIndex()"
  "CKEPStressAnalyzer::AddDummyData(int)"
  "CHeartMathStressDB::GetAgeIndex(int)"
  "CHeartMathStressDB::GetAgeMu(int)"
  "CHeartMathStressDB::GetAgeStd(int)"
  "CKEPStressDB::GetAgeIndex(int)"
  "CKEPStressDB::GetAgeMu(int)"
  "CKEPStressDB::GetAgeStd(int)"
  "vtable for CHeartMathStressDB"
  "vtable for CKEPStressDB"
)

# Beyond the required names, only these public members, which the compiler emits out of line or
# not depending on the optimisation level, and the norm databases' type information.
optional=(
  "CStressDB::~CStressDB()"
  "CHeartMathStressDB::CHeartMathStressDB()"
  "CHeartMathStressDB::~CHeartMathStressDB()"
  "CHeartMathStressDB::kAgeMu"
  "CHeartMathStressDB::kAgeStd"
  "CKEPStressDB::CKEPStressDB()"
  "CKEPStressDB::~CKEPStressDB()"
  "CKEPStressDB::kAgeMu"
  "CKEPStressDB::kAgeStd"
  "vtable for CStressDB"
)
for class in CStressDB CHeartMathStressDB CKEPStressDB; do
  optional+=("typeinfo for $class" "typeinfo name for $class")
done
allowed="$(printf '%s\n' "${required[@]}" "${optional[@]}")"

# One demangled name per line; --format=posix puts the (mangled) name first.
exported="$(nm -D --defined-only --format=posix "$lib" | cut -d' ' -f1 | c++filt)"
if [ -z "$exported" ]; then
  echo "FAIL: $lib exports nothing" >&2
  exit 1
fi

failures=0
for name in "${required[@]}"; do
  if ! grep -qxF -- "$name" <<<"$exported"; then
    echo "FAIL: missing export: $name"
    failures=$((failures + 1))
  fi
done
while IFS= read -r name; do
  echo "FAIL: unexpected export: $name"
  failures=$((failures + 1))
done < <(grep -vxF -- "$allowed" <<<"$exported" || true)
if grep -q 'g_stressAnalyzer' <<<"$exported"; then
  echo "FAIL: the analyzer object g_stressAnalyzer is exported"
  failures=$((failures + 1))
fi
# The JVM that loads the library provides the JNI; linking libjvm would tie it to one JDK.
if readelf -d "$lib" | grep -E '\(NEEDED\)' | grep -q 'libjvm'; then
  echo "FAIL: $lib depends on libjvm"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures problem(s) in the export table of $lib"
  exit 1
fi
echo "OK: $(wc -l <<<"$exported") exports of $lib, all expected"
