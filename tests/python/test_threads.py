"""add_rris releases the GIL: distinct analyzers work in parallel; one shared analyzer is guarded."""

import threading
import time

import numpy as np
import pytest

import kepstress

from conftest import longest_recording

ROUNDS = 40  # each round replays the whole long series


def replay(series, results, slot):
    analyzer = kepstress.Analyzer()
    for _ in range(ROUNDS):
        analyzer.initialize(30000)
        totals = analyzer.add_rris(series)
    results[slot] = (totals, analyzer.series, analyzer.score(35))


def analyze_file(path, results, slot, age):
    for _ in range(ROUNDS // 4):
        report = kepstress.analyze(path, age=age)
    results[slot] = report


def run_in_threads(jobs):
    threads = [threading.Thread(target=job) for job in jobs]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def sequential_and_parallel(first, second):
    """Best of three tries, as other work on the machine may slow either run."""
    tries = []
    for _ in range(3):
        sequential = run_in_threads([first]) + run_in_threads([second])
        parallel = run_in_threads([first, second])
        tries.append((parallel / sequential, parallel, sequential))
        if parallel < 0.8 * sequential:
            break
    return min(tries)


def test_two_analyzers_on_two_threads_run_at_once(long_series):
    other = long_series[::-1].copy()
    alone, together = {}, {}
    run_in_threads([lambda: replay(long_series, alone, 0)])
    run_in_threads([lambda: replay(other, alone, 1)])
    ratio, parallel, sequential = sequential_and_parallel(
        lambda: replay(long_series, together, 0), lambda: replay(other, together, 1))
    # Loosely: with the GIL held throughout, parallel would take as long as sequential.
    assert ratio < 0.8, (parallel, sequential)
    for slot in (0, 1):
        totals, series, score = together[slot]
        assert np.array_equal(totals, alone[slot][0])
        assert np.array_equal(series, alone[slot][1])
        assert score == alone[slot][2]


def test_two_recordings_analysed_on_two_threads_at_once():
    path = str(longest_recording())
    alone, together = {}, {}
    run_in_threads([lambda: analyze_file(path, alone, 0, 35)])
    run_in_threads([lambda: analyze_file(path, alone, 1, 60)])
    ratio, parallel, sequential = sequential_and_parallel(
        lambda: analyze_file(path, together, 0, 35), lambda: analyze_file(path, together, 1, 60))
    assert ratio < 0.8, (parallel, sequential)
    assert together == alone


def test_a_shared_analyzer_refuses_calls_while_add_rris_runs():
    analyzer = kepstress.Analyzer()
    values = np.full(20_000_000, 800, dtype=np.uint16)
    started = threading.Event()
    refused = []

    def feed():
        started.set()
        analyzer.add_rris(values)

    worker = threading.Thread(target=feed)
    worker.start()
    started.wait()
    while worker.is_alive():
        try:
            analyzer.add_rri(800)
        except RuntimeError:
            refused.append(True)
            break
        time.sleep(0.001)
    worker.join()
    assert refused, "add_rris finished before the second call: make the series longer"
    # The refused call changed nothing; the analyzer is usable again.
    assert analyzer.count in (len(values), len(values) + 1)
    assert analyzer.add_rri(800) > 0
