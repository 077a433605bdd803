"""kepstress.Monitor and kepstress.sliding: the window's figures against kepstress.hrv and a fresh
Analyzer, the tool's --sliding rows, the thinning by every, and the arguments they refuse."""

import csv
import io
import math

import numpy as np
import pytest

import kepstress
from conftest import RR_DIR, load_recording, run_tool

RECORDING = RR_DIR / "polar_s810_seated_rest_6min.txt"
TIME_DOMAIN = ("mean_rr_ms", "sdnn_ms", "rmssd_ms", "sdsd_ms", "pnn50_pct", "pnn20_pct",
               "mean_hr_bpm", "sd1_ms", "sd2_ms")


def window_of(values, window_ms):
    """After each value, the accepted intervals that ended within the last window_ms, by the
    definition: every value takes its time, a negative one none; and every value that ended
    there, rejected ones too, which the batch measures need to pair only intervals adjacent in
    the recording."""
    time_ms = 0
    ends = []
    for value in values:
        time_ms += max(int(value), 0)
        ends.append((int(value), time_ms))
        ends = [(x, end) for x, end in ends if end > time_ms - window_ms]
        yield time_ms, [x for x, _ in ends if 350 <= x <= 1550], [x for x, _ in ends]


@pytest.mark.parametrize("window, age, db", [("1m", 35, 0), (30_000, 60, 1)])
def test_figures_are_those_of_the_batch_functions_after_every_value(window, age, db):
    values = list(load_recording(RECORDING)[:300])
    values[150:150] = [-40, 2400, 300]  # rejected: the last two still take their time
    monitor = kepstress.Monitor(window, age, db, spectrum=False)
    window_ms = monitor.window_ms
    for value, (time_ms, intervals, ended) in zip(values, window_of(values, window_ms)):
        monitor.add(value)
        figures = monitor.current()
        assert (figures["time_ms"], figures["count"]) == (time_ms, len(intervals))
        assert figures["covered_ms"] == sum(intervals)
        batch = kepstress.hrv(ended) if intervals else {}
        for name in TIME_DOMAIN:
            assert figures[name] == batch.get(name), name
        analyzer = kepstress.Analyzer(2**31 - 1)
        analyzer.add_rris(intervals)
        if len(intervals) >= 3:
            assert figures["score"] == analyzer.score(age, db)
            assert figures["index"] == analyzer.index()
        else:
            assert (figures["score"], figures["index"]) == (None, -3)
        assert all(figures[name] is None for name in ("lf_ms2", "coherence"))


def test_add_many_is_add_one_value_at_a_time():
    values = np.concatenate([load_recording(RECORDING), [-1, 0, 2**40, 349, 1551]])
    one = kepstress.Monitor("2m")
    expected = [one.add(int(value)) for value in values]
    many = kepstress.Monitor("2m")
    assert many.add_many(values).tolist() == expected
    assert many.add_many(values.astype(np.float64)).tolist()[-5:] == [-1] * 5
    assert many.add_many([]).tolist() == []
    again = kepstress.Monitor("2m")
    again.add_many(values)
    assert again.current() == one.current()
    assert one.current()["count"] == 0  # 2**40 ms after the recording the window is empty
    again.reset()
    assert (again.current()["count"], again.time_ms) == (0, 0)


# Each value as it was read before values had one rule, and as it is now.
@pytest.mark.parametrize("value, result, took_ms", [
    (800, 800, 800),
    (800.0, 800, 800),
    (800.4, 800, 800),  # was rejected with its rounded time: now rounded as a file's 800.4 is
    (800.5, 801, 801),  # halves away from zero, as the text reader rounds
    (np.float32(800.5), 801, 801),
    (-812, -1, 0),
    (np.int16(-5), -1, 0),
    (2400, -1, 2400),
    # Rejected values move the time only up to 2**62 - 1 ms; beyond, they take none (2**63, 2**64 - 1
    # and float 1e30 once took theirs, the last two stopping the clock at 2**64 - 1).
    (2**62 - 1, -1, 2**62 - 1),
    (2**63 - 1, -1, 0),
    (np.uint64(2**63), -1, 0),
    (2**64 - 1, -1, 0),
    (2**64, -1, 0),
    (1e30, -1, 0),
])
def test_each_value_is_judged_and_takes_its_time(value, result, took_ms):
    monitor = kepstress.Monitor()
    assert monitor.add(value) == result
    assert monitor.time_ms == took_ms
    assert monitor.current()["count"] == (1 if result > 0 else 0)


def test_huge_values_leave_the_window_sliding_and_the_times_exact(tmp_path):
    # The time once stuck at 2**64 - 1: the window never slid again, and score and index came
    # with no RMSSD. A value that would carry it past 2**62 - 1 takes no time.
    beats = [790 + 10 * (i % 3) for i in range(45)]
    values = [800, 2**64 - 1, 2**70, 2**62 - 801] + beats
    monitor = kepstress.Monitor("10s")
    for value in values:
        monitor.add(value)
        figures = monitor.current()
        assert figures["count"] <= 13
        assert (figures["rmssd_ms"] is None) == (figures["score"] is None)
    assert monitor.time_ms == figures["time_ms"] == 2**62 - 1 + sum(beats)
    assert figures["count"] == 13
    path = tmp_path / "huge.txt"
    path.write_text("".join(f"{value}\n" for value in values))
    frame = kepstress.sliding(path, "10s", as_frame=False)
    expected = np.cumsum([800, 0, 0, 2**62 - 801] + beats, dtype=np.int64)
    # Seconds as the nearest double (the tool's CSV writes them exact).
    np.testing.assert_array_equal(frame["time_s"], expected / 1000)
    assert np.array_equal(np.isnan(frame["window.rmssd_ms"]), np.isnan(frame["window.score"]))


@pytest.mark.parametrize("call, error", [
    (lambda: kepstress.Monitor("9s"), ValueError),
    (lambda: kepstress.Monitor(0), ValueError),
    (lambda: kepstress.Monitor(-300), ValueError),
    (lambda: kepstress.Monitor("25h"), ValueError),
    (lambda: kepstress.Monitor(86_400_001), ValueError),
    (lambda: kepstress.Monitor(9_999), ValueError),
    (lambda: kepstress.Monitor("5m", window_ms=300_000), TypeError),
    (lambda: kepstress.Monitor(window_ms="5m"), TypeError),
    (lambda: kepstress.Monitor("5 min"), ValueError),
    (lambda: kepstress.Monitor(1.5), TypeError),
    (lambda: kepstress.Monitor(None), TypeError),
    (lambda: kepstress.Monitor("5m", age=2**31), OverflowError),
    (lambda: kepstress.Monitor().add(None), TypeError),
    (lambda: kepstress.Monitor().add("800"), TypeError),
    (lambda: kepstress.Monitor().add_many([[800]]), ValueError),
    (lambda: kepstress.Monitor().add(math.nan), ValueError),  # was rejected, no time taken
    (lambda: kepstress.Monitor().add(-math.inf), ValueError),
    (lambda: kepstress.Monitor().add_many([800, 2**64]), ValueError),
    (lambda: kepstress.sliding([800], window="5s"), ValueError),
    (lambda: kepstress.sliding([800], every=0), ValueError),
    (lambda: kepstress.sliding([800], unit="min"), ValueError),
    (lambda: kepstress.sliding([800], column=1), ValueError),
])
def test_wrong_arguments(call, error):
    with pytest.raises(error):
        call()


def test_window_edges_are_accepted():
    assert kepstress.Monitor("10s").window_ms == 10_000
    assert kepstress.Monitor("24h").window_ms == 86_400_000


def test_sliding_has_the_tools_rows():
    text = run_tool("--sliding", "1m", RECORDING)
    rows = list(csv.DictReader(io.StringIO(text)))
    frame = kepstress.sliding(RECORDING, "1m", as_frame=False)
    assert list(frame) == text.splitlines()[0].split(",")  # the same columns in the same order
    assert len(rows) == len(frame["time_s"]) == len(load_recording(RECORDING))
    for name, column in frame.items():
        if name == "status":
            assert [row["status"] for row in rows] == column.tolist()
            continue
        tool = [float(row[name]) if row[name] else math.nan for row in rows]
        np.testing.assert_array_equal(np.asarray(column, dtype=float), tool, err_msg=name)


def test_sliding_of_values_and_of_the_file_agree_and_every_thins_the_rows():
    pandas = pytest.importorskip("pandas")
    values = load_recording(RECORDING)
    whole = kepstress.sliding(RECORDING, "2m")
    assert isinstance(whole, pandas.DataFrame)
    assert whole["window.lf_ms2"].notna().any()  # the spectrum is on by default
    assert str(whole["window.index"].dtype) == "Int64" and whole["window.index"].isna().any()
    of_values = kepstress.sliding(values, "2m")
    pandas.testing.assert_frame_equal(whole.drop(columns="line"),
                                      of_values.drop(columns="line"))
    thinned = kepstress.sliding(values, "2m", every="30s")
    # The first value, then the first value at or after each multiple of 30 s.
    times = np.round(whole["time_s"].to_numpy() * 1000).astype(np.int64)
    expected = [0] + [int(np.argmax(times >= k * 30_000)) for k in range(1, times[-1] // 30_000 + 1)]
    assert thinned["time_s"].tolist() == whole["time_s"].to_numpy()[expected].tolist()
    pandas.testing.assert_frame_equal(thinned.reset_index(drop=True),
                                      whole.iloc[expected].reset_index(drop=True))


@pytest.mark.parametrize("monitor", [kepstress.Monitor(), kepstress.Monitor(60_000, 52, 1, False),
                                     kepstress.Monitor(window_ms=86_400_000)], ids=repr)
def test_repr_constructs_the_same_monitor(monitor):
    # As it was: Monitor(window_ms=...) was refused, the repr could not be fed back.
    again = eval(repr(monitor), {"Monitor": kepstress.Monitor})
    assert repr(again) == repr(monitor)
    assert (again.window_ms, again.spectrum) == (monitor.window_ms, monitor.spectrum)


def test_durations_given_as_numbers_are_whole_ms():
    # As it was: an int counted seconds (Monitor(window=60000) was a 16.7-hour window).
    assert kepstress.Monitor(window=60_000).window_ms == 60_000
    assert kepstress.Monitor(window="60").window_ms == 60_000  # a text keeps the tool's seconds
    values = load_recording(RECORDING)
    pandas = pytest.importorskip("pandas")
    pandas.testing.assert_frame_equal(kepstress.sliding(values, 120_000, every=30_000),
                                      kepstress.sliding(values, "2m", every="30s"))
    assert kepstress.analyze(values, segment=120_000) == kepstress.analyze(values, segment="2m")
    with pytest.raises(ValueError, match=r"from 10 s to 24 h \(10000 to 86400000 ms\)"):
        kepstress.Monitor(window=0)  # was quoted with a limit of 2^64 - 1 ms
