"""Builds kepstress._core from the same C++ sources as the CMake target kepstress_core."""

import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version in project(... VERSION x.y.z) of the top CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if match is None:
        raise RuntimeError("no project(... VERSION ...) in CMakeLists.txt")
    return match.group(1)


def sources(*folders):
    return sorted(str(path.relative_to(ROOT)) for folder in folders
                  for path in (ROOT / folder).glob("*.cpp"))


VERSION = project_version()

# The engine and the HRV measures round every floating-point operation on their own: no
# contraction into fused multiply-adds, no fast-math, as in the CMake build. The flags cover the
# other sources as well, which costs nothing and keeps one rule for the whole module.
# The engine, the libraries the tool is made of, and the bindings; nlohmann-json comes from the
# system's include folder.
FOLDERS = ("engine", "readers", "hrv", "analysis", "python/src")
core = Pybind11Extension(
    "kepstress._core",
    sources(*FOLDERS),
    include_dirs=["."],
    define_macros=[("KEP_PROJECT_VERSION", f'"{VERSION}"')],
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math"],
    cxx_std=17,
)

ParallelCompile("KEP_BUILD_JOBS").install()
setup(
    version=VERSION,
    package_dir={"": "python"},
    packages=["kepstress"],
    package_data={"kepstress": ["py.typed", "*.pyi"]},
    ext_modules=[core],
    cmdclass={"build_ext": build_ext},
    # Keeps setuptools' build folder apart from CMake's build/.
    options={"build": {"build_base": "build-python"}},
)
