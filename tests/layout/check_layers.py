#!/usr/bin/env python3
"""Checks that each layer includes only itself and the layers below it, by the project's own
include paths ("readers/format.h"), and that its code sits in the namespace named after it."""

import re
import sys
from pathlib import Path

# Each layer and the layers it may include. Front ends sit on top; nothing includes them.
ALLOWED = {
    "engine": set(),
    "hrv": set(),
    "readers": set(),
    "artefacts": set(),
    "beats": set(),
    "plot": set(),
    "monitor": {"engine", "hrv"},
    "stream": {"engine", "hrv", "readers", "beats", "monitor"},
    "analysis": {"engine", "hrv", "readers", "artefacts", "monitor", "beats", "stream"},
    "capi": {"engine", "artefacts", "monitor", "beats"},
    "jni": {"engine", "monitor", "readers", "beats", "stream"},
    "cli": {"analysis", "engine", "hrv", "readers", "artefacts", "monitor", "plot", "beats"},
    "python": {"analysis", "engine", "hrv", "readers", "artefacts", "monitor", "beats",
               "stream"},
    # The page runs the tool's own options, run and wording in the browser.
    "web": {"analysis", "engine", "hrv", "readers", "artefacts", "monitor", "plot", "cli",
            "beats", "stream"},
    "bench": {"analysis", "engine", "hrv", "readers", "artefacts", "monitor", "plot", "tests",
              "beats"},
}
# The namespace of each layer's code; the engine's classes and the C and JNI entry points keep
# the names their callers know.
NAMESPACE = {layer: f"kep::{layer}" for layer in
             ("hrv", "readers", "artefacts", "beats", "plot", "monitor", "stream", "analysis",
              "cli", "python", "web")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
OPENED = re.compile(r"^namespace\s+([\w:]+)\s*\{", re.M)


def layer_of(path, root):
    return path.relative_to(root).parts[0]


def problems(root):
    found = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(root).parts[0]:
            continue
        layer = layer_of(path, root)
        if layer not in ALLOWED:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            target = included.split("/")[0]
            if "/" not in included:
                if (path.parent / included).exists() and layer in ("engine", "capi"):
                    continue  # an installed header beside its neighbours (<kep/...>)
                found.append(f"{path}: includes \"{included}\" without its layer's folder")
            elif target != layer and target in ALLOWED and target not in ALLOWED[layer]:
                found.append(f"{path}: {layer} includes {included}")
        wanted = NAMESPACE.get(layer)
        names = OPENED.findall(text)
        for name in names:
            own = name == wanted or name.startswith(f"{wanted}::")
            nested = not name.startswith("kep") and wanted in names
            if wanted and not (own or nested):
                found.append(f"{path}: namespace {name}, not {wanted}")
    return found


def main():
    root = Path(sys.argv[1]).resolve()
    found = problems(root)
    for line in found:
        print(line)
    if not found:
        print("every layer includes only itself and the layers below it, in its own namespace")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
