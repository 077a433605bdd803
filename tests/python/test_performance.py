"""Analyzer.add_rris costs at most 1.5 times the C++ engine's time for the same work."""

import time

import numpy as np

import kepstress
from conftest import time_engine

REPEATS = 30


def best_time(work, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def test_add_rris_is_within_one_and_a_half_times_the_engine(long_series):
    analyzer = kepstress.Analyzer()
    for dtype in (np.int64, np.float64):
        series = long_series.astype(dtype)
        python = best_time(lambda: (analyzer.initialize(30000), analyzer.add_rris(series)), REPEATS)
        engine = time_engine(long_series, 30000, REPEATS)
        print(f"add_rris of {len(series)} {np.dtype(dtype).name} intervals: "
              f"{python * 1e3:.2f} ms; C++ engine {engine * 1e3:.2f} ms; "
              f"ratio {python / engine:.2f}")
        assert python <= 1.5 * engine
