"""Fixtures shared by the kepstress tests: the recordings and the C++ engine to compare with."""

import contextlib
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

RR_DIR = Path(os.environ.get("KEP_RR_DIR", Path(__file__).parents[1] / "data" / "rr"))
DATA_DIR = RR_DIR.parent  # tests/data: the WFDB records in mitdb/ beside the lists in rr/
AGES = (15, 35, 52, 72)


def recording_paths():
    """The real RR recordings in the repository."""
    paths = sorted(RR_DIR.glob("*.txt"))
    if not paths:
        raise FileNotFoundError(f"no recordings in {RR_DIR}")
    return paths


def load_recording(path):
    """One integer interval in ms per line."""
    return np.loadtxt(path, dtype=np.int64, ndmin=1)


def longest_recording():
    return max(recording_paths(), key=lambda path: path.stat().st_size)


class EngineRun:
    """What the C++ engine did with a series: per interval AddRRI's result, RMSSD, the score for
    age 35 (KEP norms) and the index; then the final score for every age and norms, and the
    stored series."""

    def __init__(self, text):
        lines = text.splitlines()
        beats = [line.split() for line in lines[: -1 - 2 * len(AGES)]]
        self.totals = [int(beat[0]) for beat in beats]
        self.rmssd = [float.fromhex(beat[1]) for beat in beats]
        self.score = [float.fromhex(beat[2]) for beat in beats]
        self.index = [int(beat[3]) for beat in beats]
        self.final_scores = {}
        for line in lines[-1 - 2 * len(AGES) : -1]:
            age, db, score = line.split()
            self.final_scores[int(age), int(db)] = float.fromhex(score)
        self.series = [int(value) for value in lines[-1].split()[1:]]


def engine_command():
    return [os.environ["KEP_ENGINE_REPLAY"]]


def run_engine(values, window_ms=30000):
    """The C++ engine's results for unsigned 32-bit values."""
    text = "\n".join(str(int(value)) for value in values)
    done = subprocess.run(engine_command() + [str(window_ms)], input=text, capture_output=True,
                          text=True, check=True)
    return EngineRun(done.stdout)


@contextlib.contextmanager
def on_one_core():
    """This thread and the processes it starts on one core meanwhile: the cores of a shared machine
    can differ in speed, and a comparison of two timings holds only on the same one."""
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(before)})
    try:
        yield
    finally:
        os.sched_setaffinity(0, before)


def time_engine(values, window_ms, repeats):
    """Best time in s of the C++ engine's AddRRI over the values from a fresh Initialize."""
    text = "\n".join(str(int(value)) for value in values)
    done = subprocess.run(engine_command() + [str(window_ms), "--time", str(repeats)], input=text,
                          capture_output=True, text=True, check=True)
    return float(done.stdout.split()[0])


@pytest.fixture(scope="session")
def long_series():
    """The longest recording at hand, at least 100,000 intervals (repeated if need be)."""
    values = load_recording(longest_recording())
    return np.tile(values, -(-100_000 // len(values)))


def run_tool(*args):
    """The stressanalyzer tool's standard output for the arguments."""
    tool = os.environ.get("KEP_STRESSANALYZER")
    if not tool:
        pytest.skip("the stressanalyzer tool is not part of this build")
    done = subprocess.run([tool, *map(str, args)], capture_output=True, text=True, check=True)
    return done.stdout
