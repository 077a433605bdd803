#!/usr/bin/env bash
# Builds the web page (the libraries in WebAssembly with Emscripten, and the page's files) and
# serves it on http://127.0.0.1:PORT/.
#   web/build.sh [--no-serve] [BUILD_DIR]   (default: build-web; port: KEP_WEB_PORT or 8000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=../scripts/lib/deps.sh
source "$root/scripts/lib/deps.sh"
kep_require_packages "${KEP_WEB_PACKAGES[@]}"

serve=1
if [ "${1:-}" = --no-serve ]; then
  serve=0
  shift
fi
build="${1:-$root/build-web}"
# emcc's JavaScript optimiser needs Debian's acorn, which a Node.js not from Debian finds only here.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"
site="$build/web/site"
echo "The page: $site/index.html"
if [ "$serve" = 1 ]; then
  port="${KEP_WEB_PORT:-8000}"
  echo "Serving it on http://127.0.0.1:$port/ (Ctrl-C stops)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
fi
