"""Analyzer.add_rris costs at most 1.5 times the C++ engine's time for the same work."""

import time

import numpy as np

import kepstress
from conftest import longest_recording, on_one_core, time_engine

REPEATS = 30


def best_time(work, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


# Another process taking the cores skews one timing or the other: the best times so far of each are
# compared, measured again while their ratio is above the bound, and only a ratio that stays above
# it in every attempt fails.
ATTEMPTS = 5


def test_add_rris_is_within_one_and_a_half_times_the_engine(long_series):
    analyzer = kepstress.Analyzer()
    for dtype in (np.int64, np.float64):
        series = long_series.astype(dtype)
        python = engine = float("inf")
        for attempt in range(1, ATTEMPTS + 1):
            with on_one_core():
                python = min(python, best_time(
                    lambda: (analyzer.initialize(30000), analyzer.add_rris(series)), REPEATS))
                engine = min(engine, time_engine(long_series, 30000, REPEATS))
            print(f"add_rris of {len(series)} {np.dtype(dtype).name} intervals: "
                  f"{python * 1e3:.2f} ms; C++ engine {engine * 1e3:.2f} ms; "
                  f"ratio {python / engine:.2f} (best of {attempt} attempts)")
            if python <= 1.5 * engine:
                break
        assert python <= 1.5 * engine


def test_analyze_with_hrv_of_the_longest_recording_takes_under_half_a_second():
    path = str(longest_recording())
    for segment in (None, "5m"):
        took = best_time(lambda: kepstress.analyze(path, segment=segment), 5)
        report = kepstress.analyze(path, segment=segment)
        assert report["hrv"]["lf_ms2"] is not None
        print(f"analyze of {path} with HRV, segment {segment}: {took * 1e3:.0f} ms")
        assert took < 0.5
