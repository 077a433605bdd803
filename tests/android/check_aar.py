"""The Android library archive as scripts/android/build_aar.sh assembles it, from this build's
libraries (no NDK needed), and the Android section of docs/java-android.md against the sources.

  check_aar.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import json
import re
import subprocess
import sys
import zipfile
from pathlib import Path

JAVA_8 = 52  # class file major version: what every Android toolchain's D8 takes
MODULE = "prefab/modules/kep_stress"


def class_versions(jar_bytes, work):
    path = work / "classes.jar"
    path.write_bytes(jar_bytes)
    with zipfile.ZipFile(path) as jar:
        return {name: int.from_bytes(jar.read(name)[6:8], "big")
                for name in jar.namelist() if name.endswith(".class")}


def check_archive(source, build, work):
    out = work / "kepstress.aar"
    subprocess.run(["bash", source / "scripts/android/build_aar.sh", "--host-build", build,
                    "--out", out], check=True, stdout=subprocess.DEVNULL)
    aar = zipfile.ZipFile(out)
    names = set(aar.namelist())
    problems = [f"no {name}" for name in ("AndroidManifest.xml", "classes.jar", "R.txt",
                                          "proguard.txt", "prefab/prefab.json",
                                          f"{MODULE}/module.json",
                                          f"{MODULE}/include/kep/kep_stress.h",
                                          f"{MODULE}/include/kep/version.h") if name not in names]
    abis = sorted({name.split("/")[1] for name in names if name.startswith("jni/")})
    if not abis:
        problems.append("no jni/<abi>/ folder")
    manifest = aar.read("AndroidManifest.xml").decode()
    min_sdk = int(re.search(r'minSdkVersion="(\d+)"', manifest).group(1))
    for abi in abis:
        for name in (f"jni/{abi}/lib_stressanalyzer_v03_jni.so", f"jni/{abi}/libkep_stress.so",
                     f"{MODULE}/libs/android.{abi}/libkep_stress.so",
                     f"{MODULE}/libs/android.{abi}/abi.json"):
            if name not in names:
                problems.append(f"no {name}")
        meta = json.loads(aar.read(f"{MODULE}/libs/android.{abi}/abi.json"))
        expected = {"abi": abi, "api": min_sdk, "stl": "c++_static", "static": False}
        problems += [f"abi.json of {abi}: {key} is {meta.get(key)!r}, not {value!r}"
                     for key, value in expected.items() if meta.get(key) != value]
    if aar.read("proguard.txt") != (source / "java/consumer-rules.pro").read_bytes():
        problems.append("proguard.txt is not java/consumer-rules.pro")
    if aar.read(f"{MODULE}/include/kep/kep_stress.h") != (source / "capi/kep/kep_stress.h").read_bytes():
        problems.append("the prefab header is not capi/kep/kep_stress.h")
    version = re.search(r"project\(\S+ VERSION ([\d.]+)", (source / "CMakeLists.txt").read_text())
    prefab = json.loads(aar.read("prefab/prefab.json"))
    if prefab.get("schema_version") != 2 or prefab.get("version") != version.group(1):
        problems.append(f"prefab.json: {prefab}")
    if json.loads(aar.read(f"{MODULE}/module.json")).get("library_name") != "libkep_stress":
        problems.append("module.json does not name libkep_stress")
    versions = class_versions(aar.read("classes.jar"), work)
    problems += [f"classes.jar: {name} has class file version {major} (above Java 8's {JAVA_8})"
                 for name, major in versions.items() if major > JAVA_8]
    sources = sorted((source / "java/src").rglob("*.java"))
    problems += [f"classes.jar lacks {path.stem}" for path in sources
                 if not any(name.endswith(f"/{path.stem}.class") for name in versions)]
    return problems, min_sdk


def android_section(source):
    text = (source / "docs/java-android.md").read_text()
    return text[text.index("\n## Android\n"):text.index("\n## ", text.index("\n## Android\n") + 1)]


def check_docs(source, min_sdk):
    section = android_section(source)
    problems = []
    copied = set(re.findall(r"`(\w+\.java)`", section.split("\n\n", 2)[1]))
    sources = {path.name for path in (source / "java/src").rglob("*.java")}
    problems += [f"the copy list lacks {name}" for name in sorted(sources - copied)]
    problems += [f"the copy list names {name}, which is no source" for name in sorted(copied - sources)]
    exported = set(re.findall(r"Java_com_tov_kep_jiv_android_stressanalyzer_(\w+?)_(\w+);",
                              (source / "jni/exports.map").read_text()))
    listed = set()
    for cls, methods in re.findall(r"`(\w+)` \(([^)]*)\)", section):
        listed |= {(cls, method) for method in re.findall(r"`(\w+)`", methods)}
    problems += [f"the export list lacks {cls}.{method}" for cls, method in sorted(exported - listed)]
    problems += [f"the export list names {cls}.{method}, which is not exported"
                 for cls, method in sorted(listed - exported)]
    for fact in (f"minSdk {min_sdk}", "ANDROID_STL=c++_static"):
        if fact not in section:
            problems.append(f"the Android section does not say {fact}")
    return problems


def main(source, build, work):
    source, build, work = Path(source), Path(build), Path(work)
    work.mkdir(parents=True, exist_ok=True)
    problems, min_sdk = check_archive(source, build, work)
    problems += check_docs(source, min_sdk)
    print("\n".join(problems) or "OK: the archive's layout and metadata, and the Android section")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
