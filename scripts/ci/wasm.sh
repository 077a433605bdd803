#!/usr/bin/env bash
# CI leg: the beat detector compiled to WebAssembly with Emscripten (as the web page compiles the
# library: IEEE doubles, every operation rounded on its own) and run under Node.js: its beats on
# the synthetic signals of beats_dump must equal the native GCC build's bit for bit.
#   scripts/ci/wasm.sh     (build dir: build-ci-wasm)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages cmake make g++ libgtest-dev emscripten nodejs node-acorn
# emcc's JavaScript optimiser needs Debian's acorn, which a Node.js not from Debian finds only here.
export NODE_PATH="${NODE_PATH:-}:/usr/share/nodejs"

build="$KEP_ROOT/build-ci-wasm"
mkdir -p "$build"
kep_ci_say "beats_dump for WebAssembly ($build)"
em++ -std=c++17 -O2 -ffp-contract=off -fno-fast-math -I"$KEP_ROOT" \
  "$KEP_ROOT/beats/detector.cpp" "$KEP_ROOT/tests/golden/beats_dump.cpp" \
  -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node -sSINGLE_FILE=1 -o "$build/beats_dump.js"
node "$build/beats_dump.js" >"$build/wasm.beats"

kep_ci_beats_baseline "$build/gcc-baseline" "$build/native.beats"
kep_ci_compare_beats "$build/native.beats" "$build/wasm.beats" "WebAssembly (Node.js)"
