"""Each install component holds its part and nothing else, and together they are the whole install.

  check_components.py CMAKE BUILD_DIR WORK COMPONENT...

Installs BUILD_DIR once per COMPONENT and once whole, each into its own prefix under WORK, and
compares the files with the table below: every file a component must hold is there, no other file
is, and the whole install is the union of the components (no file outside them, none of the
tests). Then the installed tool runs with an empty environment from its prefix.
"""
import fnmatch
import os
import shutil
import subprocess
import sys
from pathlib import Path

LIB = "lib*"  # lib, lib64 or lib/<multiarch>, as GNUInstallDirs chooses
PACKAGE = f"{LIB}/cmake/KepStress"
COMPONENTS = {
    "tool": ["bin/stressanalyzer", "share/man/man1/stressanalyzer.1",
             "share/bash-completion/completions/stressanalyzer"],
    "c": ["include/kep/kep_stress.h", "include/kep/version.h", f"{LIB}/libkep_stress.so",
          f"{LIB}/libkep_stress.so.0", f"{LIB}/libkep_stress.so.0.*", f"{LIB}/pkgconfig/kep-stress.pc",
          f"{PACKAGE}/KepStressConfig.cmake", f"{PACKAGE}/KepStressConfigVersion.cmake",
          f"{PACKAGE}/KepStressTargets-c.cmake", f"{PACKAGE}/KepStressTargets-c-*.cmake"],
    "cpp": ["include/kep/stress_analyzer.h", "include/kep/stress_db.h",
            "include/kep/stress_export.h", "include/kep/version.h", "include/kep/hrv/hrv.h",
            "include/kep/hrv/uint128.h", "include/kep/monitor/monitor.h",
            "include/kep/beats/detector.h", "include/kep/beats/scoring.h",
            f"{LIB}/libstress_engine.a", f"{LIB}/libkep_hrv.a",
            f"{LIB}/libkep_monitor.a", f"{LIB}/libkep_beats.a",
            f"{PACKAGE}/KepStressConfig.cmake", f"{PACKAGE}/KepStressConfigVersion.cmake",
            f"{PACKAGE}/KepStressTargets-cpp.cmake", f"{PACKAGE}/KepStressTargets-cpp-*.cmake"],
    "java": ["share/java/stressanalyzer.jar", f"{LIB}/jni/lib_stressanalyzer_v03_jni.so"],
}
# Layers a component may hold once they become public (the readers).
OPTIONAL = {"cpp": ["include/kep/readers/*.h", f"{LIB}/libkep_readers.a"]}
NEVER = ["*test*", "*gtest*", "*gmock*", "*fuzz*", "*bench*"]


def install(cmake, build, prefix, component=None):
    shutil.rmtree(prefix, ignore_errors=True)
    command = [cmake, "--install", build, "--prefix", str(prefix)]
    if component:
        command += ["--component", component]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return {str(path.relative_to(prefix)) for path in prefix.rglob("*") if not path.is_dir()}


def matches(name, patterns):
    # A pattern's '*' may not cross a folder, except that LIB may stand for lib/<multiarch>.
    return any(fnmatch.fnmatch(name, pattern) and
               name.count("/") - pattern.count("/") in (0, 1 if pattern.startswith(LIB) else 0)
               for pattern in patterns)


def check_component(component, files):
    problems = [f"{component}: no {pattern}" for pattern in COMPONENTS[component]
                if not any(matches(name, [pattern]) for name in files)]
    allowed = COMPONENTS[component] + OPTIONAL.get(component, [])
    problems += [f"{component}: holds {name}, which is no part of it" for name in sorted(files)
                 if not matches(name, allowed)]
    return problems


def main(cmake, build, work, *components):
    work = Path(work)
    parts = {component: install(cmake, build, work / component, component)
             for component in components}
    problems = [problem for component, files in parts.items()
                for problem in check_component(component, files)]
    whole = install(cmake, build, work / "whole")
    union = set().union(*parts.values())
    problems += [f"installed outside the components: {name}" for name in sorted(whole - union)]
    problems += [f"a test's file installed: {name}" for name in sorted(whole)
                 if matches(name.rsplit("/", 1)[-1], NEVER)]
    if "tool" in parts:
        tool = work / "tool" / "bin" / "stressanalyzer"
        run = subprocess.run([str(tool), "--version"], env={}, capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"the installed tool does not run alone: {run.stderr.strip()}")
    print("\n".join(problems) or f"OK: {', '.join(components)}: {len(whole)} files")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
