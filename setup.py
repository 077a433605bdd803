"""Builds kepstress._core with the project's CMake build (target kepstress_core) for pip."""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
CMAKE_TARGET = "kepstress_core"

# Only what the module needs: the layers it links come with KEP_BUILD_PYTHON. The tool, the tests,
# the benchmarks, the C, JNI and Java libraries and the install rules stay out, as do their
# dependencies.
CMAKE_OPTIONS = {
    "KEP_BUILD_PYTHON": "ON",
    "KEP_BUILD_C_API": "OFF",
    "KEP_BUILD_JNI": "OFF",
    "KEP_BUILD_JAVA": "OFF",
    "KEP_BUILD_CLI": "OFF",
    "KEP_BUILD_TESTS": "OFF",
    "KEP_BUILD_BENCH": "OFF",
    "KEP_INSTALL": "OFF",
}


def project_version():
    """The version in project(... VERSION x.y.z) of the top CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*\w+\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if match is None:
        raise RuntimeError("no project(... VERSION ...) in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    """An extension module that a target of the CMake project at source_dir builds."""

    def __init__(self, name, target, source_dir=ROOT):
        super().__init__(name, sources=[])
        self.target = target
        self.source_dir = Path(source_dir)


class CMakeBuild(build_ext):
    """Configures the CMake project in the build folder, builds the extension's target and copies
    the module to where setuptools packs it."""

    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        build_dir.mkdir(parents=True, exist_ok=True)
        request_artifact_paths(build_dir)
        self.run_cmake(["-S", str(ext.source_dir), "-B", str(build_dir)] + self.configure_args())
        self.run_cmake(["--build", str(build_dir), "--target", ext.target,
                        "--parallel", str(self.jobs())])

        built = built_artifact(build_dir, ext.target)
        destination = Path(self.get_ext_fullpath(ext.name))
        if built.name != destination.name:
            raise RuntimeError(f"CMake built {built.name} for another interpreter than "
                               f"{sys.executable}, which imports {destination.name}")
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)

    def configure_args(self):
        # Python_EXECUTABLE: the interpreter pip runs, so that the module is built for the one
        # that will import it (a venv's, not the first python3 on PATH).
        args = ["-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}"]
        args += [f"-D{name}={value}" for name, value in CMAKE_OPTIONS.items()]
        # Last, so that the caller's settings win.
        return args + shlex.split(os.environ.get("CMAKE_ARGS", ""))

    def jobs(self):
        """KEP_BUILD_JOBS, else build_ext's --parallel, else every processor."""
        return os.environ.get("KEP_BUILD_JOBS") or self.parallel or os.cpu_count() or 1

    def run_cmake(self, args):
        if shutil.which("cmake") is None:
            raise RuntimeError("kepstress is built with CMake: install cmake (Debian: cmake)")
        command = ["cmake"] + args
        print(" ".join(shlex.quote(arg) for arg in command), flush=True)
        subprocess.run(command, check=True)


# CMake's file API: a query left in the build folder before configuring asks CMake to describe the
# targets it generates, with the paths of the files they build.
def request_artifact_paths(build_dir):
    query = build_dir / ".cmake" / "api" / "v1" / "query" / "codemodel-v2"
    query.parent.mkdir(parents=True, exist_ok=True)
    query.touch()


def built_artifact(build_dir, target):
    """The file that target builds, from the reply of CMake's file API."""
    reply = build_dir / ".cmake" / "api" / "v1" / "reply"
    index = json.loads(max(reply.glob("index-*.json")).read_text(encoding="utf-8"))
    codemodel_file = index["reply"]["codemodel-v2"]["jsonFile"]
    codemodel = json.loads((reply / codemodel_file).read_text(encoding="utf-8"))
    for entry in codemodel["configurations"][0]["targets"]:
        if entry["name"] == target:
            description = json.loads((reply / entry["jsonFile"]).read_text(encoding="utf-8"))
            return build_dir / description["artifacts"][0]["path"]
    raise RuntimeError(f"the CMake project has no target {target}")


setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["kepstress"],
    package_data={"kepstress": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("kepstress._core", CMAKE_TARGET)],
    cmdclass={"build_ext": CMakeBuild},
    # Keeps setuptools' build folder apart from CMake's build/.
    options={"build": {"build_base": "build-python"}},
)
