"""Builds the programs of examples/ against an install of this build and checks what they print
against the tool's own output for the same recording.

  check_examples.py c|cpp|java|python --tool TOOL --recording FILE --work DIR [options]

c, cpp, java: BUILD_DIR is installed into DIR/stage and each examples/<language> project is
configured with CMAKE_PREFIX_PATH pointing there alone, with every warning an error. The live
monitors' last figures must be the tool's last --sliding 5m row, the engine's (and the Java
analyzer's, also fed through heart-rate packets) score and index the tool's --json report, the
correction's rows the tool's --correct --trace columns. python: the folder example's table must
be the tool's --table of the folder, and its figure a PNG.
"""
import argparse
import csv
import io
import json
import math
import os
import shutil
import subprocess
import sys
from pathlib import Path

WARNINGS = "-Wall -Wextra -Wpedantic -Werror"
# The tool's sliding columns that the monitor examples print, by the examples' names.
MONITOR_FIGURES = {"count": "window.count", "rmssd_ms": "window.rmssd_ms",
                   "lf_hf": "window.lf_hf", "coherence": "window.coherence",
                   "score": "window.score", "index": "window.index"}


def run(*command, env=None, cwd=None):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          env=env, cwd=cwd)
    if done.returncode != 0:
        raise SystemExit(f"FAIL: {' '.join(map(str, command))}\n{done.stdout}{done.stderr}")
    return done.stdout


def number(text):
    """A figure as printed by C, C++, Java or the tool (empty, nan and NaN for none)."""
    return math.nan if text.strip().lower() in ("", "nan") else float(text)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def printed(output):
    """The "name value" lines a program prints."""
    return dict(line.split(" ", 1) for line in output.splitlines() if " " in line)


def compare(what, expected, found):
    """Each expected figure, exactly; the names that differ."""
    wrong = [f"{name}: {found.get(name)} instead of {value}" for name, value in expected.items()
             if name not in found or not same(number(found[name]), value)]
    for line in wrong:
        print(f"{what}: {line}")
    return bool(wrong)


def tool_monitor(tool, recording):
    rows = list(csv.DictReader(io.StringIO(run(tool, "--sliding", "5m", recording))))
    last = rows[-1]
    expected = {name: number(last[column]) for name, column in MONITOR_FIGURES.items()}
    expected["time_ms"] = round(float(last["time_s"]) * 1000)
    return expected


def tool_report(tool, recording):
    report = json.loads(run(tool, "--json", recording))
    return {"score": report["score"] if report["score"] is not None else 9999.0,
            "index": report["index"] if report["index"] is not None else -3,
            "stored": report["stored"]["count"], "rmssd_ms": report["stored"]["rmssd_ms"]}


def tool_correction(tool, recording):
    rows = csv.DictReader(io.StringIO(run(tool, "--correct", "--trace", recording)))
    return [(row["value_ms"], row["artefact"], row["read_ms"]) for row in rows]


def build(cmake, source, build_dir, stage, language_flags):
    shutil.rmtree(build_dir, ignore_errors=True)
    run(cmake, "-S", source, "-B", build_dir, f"-DCMAKE_PREFIX_PATH={stage}",
        "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", *language_flags)
    run(cmake, "--build", build_dir)


def check_c(args, stage):
    out = args.work / "c"
    build(args.cmake, args.examples / "c", out, stage, [f"-DCMAKE_C_FLAGS={WARNINGS}"])
    failed = compare("C live_monitor", tool_monitor(args.tool, args.recording),
                     printed(run(out / "live_monitor", args.recording)))
    rows = list(csv.reader(io.StringIO(run(out / "correction", args.recording))))[1:]
    expected = tool_correction(args.tool, args.recording)
    if [tuple(row) for row in rows] != expected:
        print(f"C correction: {len(rows)} rows, not the tool's {len(expected)} of --correct")
        failed = True
    # The one-line build from the pkg-config file, started with nothing in LD_LIBRARY_PATH.
    pc_dirs = [str(path.parent) for path in stage.rglob("kep-stress.pc")]
    env = dict(os.environ, PKG_CONFIG_PATH=":".join(pc_dirs))
    env.pop("LD_LIBRARY_PATH", None)
    flags = run("pkg-config", "--cflags", "--libs", "kep-stress", env=env).split()
    program = out / "live_monitor_pkgconfig"
    run(args.cc, *WARNINGS.split(), "-std=c99", "-o", program, args.examples / "c/live_monitor.c",
        args.examples / "c/read_values.c", *flags, env=env)
    return compare("C live_monitor built from pkg-config", tool_monitor(args.tool, args.recording),
                   printed(run(program, args.recording, env=env))) or failed


def check_cpp(args, stage):
    out = args.work / "cpp"
    build(args.cmake, args.examples / "cpp", out, stage, [f"-DCMAKE_CXX_FLAGS={WARNINGS}"])
    failed = compare("C++ monitor", tool_monitor(args.tool, args.recording),
                     printed(run(out / "monitor", args.recording)))
    return compare("C++ engine", tool_report(args.tool, args.recording),
                   printed(run(out / "engine", args.recording))) or failed


def check_java(args, stage):
    out = args.work / "java"
    build(args.cmake, args.examples / "java", out, stage, [])
    jar = next(stage.rglob("stressanalyzer.jar"))
    library_dir = next(stage.rglob("lib_stressanalyzer_v03_jni.so")).parent
    classpath = f"{jar}:{out / 'kep_examples.jar'}"

    def java(program):
        return printed(run(args.java, "-cp", classpath, f"-Djava.library.path={library_dir}",
                           program, args.recording))

    report = {name: value for name, value in tool_report(args.tool, args.recording).items()
              if name in ("score", "index")}
    failed = compare("StressAnalyzerExample", report, java("StressAnalyzerExample"))
    failed = compare("HeartRatePacketExample", report, java("HeartRatePacketExample")) or failed
    return compare("StressMonitorExample", tool_monitor(args.tool, args.recording),
                   java("StressMonitorExample")) or failed


def check_python(args, _stage):
    folder = args.recording if args.recording.is_dir() else args.recording.parent
    table, figure = args.work / "table.csv", args.work / "figure.png"
    args.work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, PYTHONPATH=str(args.python_path), MPLBACKEND="Agg")
    run(args.python, args.examples / "python/folder_table.py", folder, table, figure, env=env)
    with open(table, newline="") as file:
        written = list(csv.DictReader(file))
    expected = list(csv.DictReader(io.StringIO(run(args.tool, "--table", "-", "--quiet", folder))))
    failed = False
    if [row["source"] for row in written] != [row["source"] for row in expected]:
        print("folder_table.py: not the tool's recordings, in its order")
        failed = True
    for mine, tools in zip(written, expected):
        for column in ("score", "index", "stored.count", "hrv.rmssd_ms"):
            if not same(number(mine[column]), number(tools[column])):
                print(f"folder_table.py: {mine['source']} {column} {mine[column]} "
                      f"instead of {tools[column]}")
                failed = True
    if figure.read_bytes()[:8] != b"\x89PNG\r\n\x1a\n":
        print("folder_table.py: the figure is not a PNG")
        failed = True
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("language", choices=["c", "cpp", "java", "python"])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--recording", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--examples", type=Path, required=True)
    parser.add_argument("--build-dir", type=Path)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--java", default="java")
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("--python-path", type=Path)
    args = parser.parse_args()
    args.work = args.work.resolve()
    stage = args.work / "stage"
    if args.language != "python":
        shutil.rmtree(stage, ignore_errors=True)
        run(args.cmake, "--install", args.build_dir, "--prefix", stage)
    checks = {"c": check_c, "cpp": check_cpp, "java": check_java, "python": check_python}
    failed = checks[args.language](args, stage)
    print("FAIL" if failed else f"OK: the {args.language} examples print the tool's figures")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
