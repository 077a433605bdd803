#!/usr/bin/env bash
# Installs kepstress as the README says (a venv with Debian's site packages, pip without build
# isolation) from a copy of the source tree, then uses it from another folder.
#   check_install.sh PYTHON SOURCE_DIR WORK_DIR VERSION RECORDING
set -euo pipefail
python="$1" source="$2" work="$3" version="$4" recording="$5"

rm -rf "$work"
mkdir -p "$work/clone" "$work/elsewhere"
# The tree as a clone has it: no build folders, no git metadata.
tar -C "$source" --exclude='./build*' --exclude='./.git' --exclude='*.egg-info' -cf - . |
  tar -C "$work/clone" -xf -

"$python" -m venv --system-site-packages "$work/venv"
# --no-index: everything needed is installed already; never reach for a package index.
(cd "$work/clone" && "$work/venv/bin/pip" install --quiet --no-index --no-build-isolation .)

cd "$work/elsewhere"
"$work/venv/bin/python" - "$version" "$recording" <<'PY'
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
