#!/usr/bin/env bash
# Builds and runs a consumer project of this library:
#   run_consumer.sh installed    WORK SOURCE CMAKE BUILD_DIR CMAKE_ARGS...
#   run_consumer.sh subdirectory WORK SOURCE CMAKE CMAKE_ARGS...
# "installed" first installs BUILD_DIR into WORK/stage and points the consumer at that prefix only.
# "subdirectory" then checks the consumer's own library: it exports exactly its own function, and
# its compile line carries none of the engine's floating-point flags.
set -euo pipefail
mode="$1" work="$2" source="$3" cmake="$4"
shift 4

rm -rf "$work"
mkdir -p "$work"
args=()
if [ "$mode" = installed ]; then
  build="$1"
  shift
  "$cmake" --install "$build" --prefix "$work/stage" >/dev/null
  args+=("-DCMAKE_PREFIX_PATH=$work/stage" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
fi
"$cmake" -S "$source" -B "$work/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "${args[@]}" "$@"
"$cmake" --build "$work/build"
for program in "$work/build"/consumer*; do
  if [ -f "$program" ] && [ -x "$program" ]; then
    "$program"
  fi
done

[ "$mode" = subdirectory ] || exit 0
failures=0
plugin="$(find "$work/build" -maxdepth 1 -name 'libconsumer_plugin.so' | head -1)"
exports="$(nm -D --defined-only --format=posix "$plugin" | cut -d' ' -f1)"
if [ "$exports" != consumer_plugin_score ]; then
  echo "FAIL: the consumer's library exports more than its own function:"
  c++filt <<<"$exports"
  failures=$((failures + 1))
fi
compile_line() {
  grep -E "\"command\": .*[ /]$1\"" "$work/build/compile_commands.json"
}
if compile_line plugin.cpp | grep -qE -- '-ffp-contract=off|-fno-fast-math|-mfpmath'; then
  echo "FAIL: the engine's floating-point flags reach the consumer's code:"
  compile_line plugin.cpp
  failures=$((failures + 1))
fi
# The engine itself is still compiled with them.
if ! compile_line stress_analyzer.cpp | grep -q -- '-ffp-contract=off'; then
  echo "FAIL: the engine is compiled without -ffp-contract=off"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "OK: the consumer's flags and exports are its own"
exit "$failures"
