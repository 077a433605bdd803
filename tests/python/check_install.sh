#!/usr/bin/env bash
# Installs kepstress as the README says (a venv with Debian's site packages, pip without build
# isolation) from a copy of the source tree and checks that the project's CMake build compiled the
# module; then builds an sdist from that copy, a wheel from the sdist, installs the wheel in a
# second venv, and uses each installed package from another folder.
#   check_install.sh PYTHON SOURCE_DIR WORK_DIR VERSION RECORDING
set -euo pipefail
python="$1" source="$2" work="$3" version="$4" recording="$5"

# --no-index: everything needed is installed already; never reach for a package index.
pip_offline=(--quiet --no-index --no-build-isolation)

# use_package VENV: imports the venv's kepstress from a folder outside the tree and analyses.
use_package() {
  (cd "$work/elsewhere" && "$1/bin/python" - "$version" "$recording") <<'PY'
import importlib.metadata
import sys

import kepstress

version, recording = sys.argv[1:]
assert "site-packages" in kepstress.__file__, kepstress.__file__
assert kepstress.__version__ == version, kepstress.__version__
assert importlib.metadata.version("kepstress") == version
report = kepstress.analyze(recording, segment="5m")
assert report["segments"] and report["hrv"]["sdnn_ms"] is not None
print(f"kepstress {version} installed; score of {recording}: {report['score']}")
PY
}

# The compilers record their command lines in the module (CMAKE_ARGS below). The engine's and
# the HRV measures' rule, -ffp-contract=off, is among them only if CMake received CMAKE_ARGS and
# compiled the module with the project's rules.
check_built_by_cmake() {
  local module switches
  module="$("$1/bin/python" -c 'import kepstress._core as core; print(core.__file__)')"
  switches="$(readelf -p .GCC.command.line "$module" 2>/dev/null || true)"
  if ! grep -q -e '-ffp-contract=off' <<<"$switches"; then
    echo "$module: no -ffp-contract=off among the recorded compiler switches; not built by" \
      "the project's CMake with CMAKE_ARGS" >&2
    exit 1
  fi
}

# check_sdist TARBALL: the sdist carries the sources the build reads, not the recordings, the
# tests or anybody's build folders.
check_sdist() {
  local strays
  strays="$(tar -tzf "$1" | grep -E '^[^/]+/(tests|build[^/]*)(/|$)|\.(so|o)$' || true)"
  if [[ -n "$strays" ]]; then
    printf '%s carries files the build does not need:\n%s\n' "$1" "$strays" >&2
    exit 1
  fi
}

rm -rf "$work"
mkdir -p "$work/clone" "$work/elsewhere" "$work/sdist" "$work/wheel"
# The tree as a clone has it: no build folders, no git metadata.
tar -C "$source" --exclude='./build*' --exclude='./.git' --exclude='*.egg-info' -cf - . |
  tar -C "$work/clone" -xf -

"$python" -m venv --system-site-packages "$work/venv"
(cd "$work/clone" &&
  CMAKE_ARGS="-DCMAKE_CXX_FLAGS=-frecord-gcc-switches" \
    "$work/venv/bin/pip" install "${pip_offline[@]}" .)
check_built_by_cmake "$work/venv"
use_package "$work/venv"

# The sdist through setuptools' own build hook, as `python -m build --sdist` calls it.
(cd "$work/clone" && "$work/venv/bin/python" -c \
  'import sys; from setuptools import build_meta; build_meta.build_sdist(sys.argv[1])' \
  "$work/sdist" >"$work/sdist.log" 2>&1) || { cat "$work/sdist.log" >&2; exit 1; }
sdist="$work/sdist/kepstress-$version.tar.gz"
check_sdist "$sdist"
"$python" -m venv --system-site-packages "$work/venv-sdist"
"$work/venv-sdist/bin/pip" wheel "${pip_offline[@]}" --no-deps --wheel-dir "$work/wheel" "$sdist"
"$work/venv-sdist/bin/pip" install --quiet --no-index "$work/wheel/kepstress-$version-"*.whl
use_package "$work/venv-sdist"
