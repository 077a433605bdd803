#!/usr/bin/env bash
# Shrinks and obfuscates the ShrunkApp jar together with the class jar, as an app's release build
# does, then runs the result against the native library:
#   shrink_and_run.sh PROGUARD JAVA APP_JAR CLASS_JAR LIBRARY WORK_DIR [RULES_FILE]
# Without RULES_FILE the app is shrunk without the consumer rules.
#
# ProGuard cannot read the class files of the JDK 17 runtime, so it runs without library jars and
# without preverification; the shrunk classes therefore run with bytecode verification off. What
# is tested is the renaming, which verification has no part in.
set -euo pipefail
proguard="$1" java="$2" app_jar="$3" class_jar="$4" library="$5" work="$6" rules="${7:-}"

rm -rf "$work"
mkdir -p "$work"
{
  echo "-injars $app_jar"
  echo "-injars $class_jar(!META-INF/MANIFEST.MF)"
  echo "-outjars $work/shrunk.jar"
  echo "-keep class com.tov.kep.shrunkapp.ShrunkApp { public static void main(java.lang.String[]); }"
  # Rename everything it may, into the default package, as aggressively as it can.
  echo "-repackageclasses ''"
  echo "-overloadaggressively"
  echo "-printmapping $work/mapping.txt"
  echo "-dontwarn **"
  echo "-ignorewarnings"
  echo "-dontoptimize"
  echo "-dontpreverify"
  if [ -n "$rules" ]; then
    echo "-include $rules"
  fi
} >"$work/shrink.pro"

"$proguard" "@$work/shrink.pro" >"$work/proguard.log" 2>&1 || {
  cat "$work/proguard.log"
  exit 2
}
echo "class names after shrinking:"
grep -v '^ ' "$work/mapping.txt"
exec "$java" -XX:+UnlockDiagnosticVMOptions -XX:-BytecodeVerificationRemote \
  "-Dkep.stressanalyzer.library=$library" -cp "$work/shrunk.jar" com.tov.kep.shrunkapp.ShrunkApp
