"""kepstress.correct and correct=True: the tool's --correct from Python."""

import json
import math

import numpy as np
import pytest

import kepstress
from conftest import DATA_DIR, RR_DIR, recording_paths, run_tool


def with_artefacts():
    """Resting rhythm with a missed beat at 60 and a premature beat with its pause at 120."""
    values = [795 + (i * 7) % 11 for i in range(200)]
    values[60] = 1601
    values[120:122] = [550, 1050]
    return values


def test_correct_gives_kinds_and_the_corrected_series():
    values = with_artefacts()
    result = kepstress.correct(values)
    assert result["value_ms"].tolist() == values
    kinds = result["kind"]
    assert kinds[60] == "missed" and result["parts"][60] == 2 and result["corrected"][60]
    assert kinds[120] == "ectopic" and result["corrected"][120] and result["corrected"][121]
    assert set(kinds[:60]) == {"normal"} and not result["corrected"][:60].any()
    corrected = result["corrected_ms"]
    assert corrected.sum() == sum(values)
    assert corrected[60:62].tolist() == [801, 800]
    assert corrected[121:123].tolist() == [800, 800]
    # Each corrected interval points back at the values read it came from.
    assert result["from_value"][60:62].tolist() == [60, 60]
    assert result["from_count"][121:123].tolist() == [2, 2]
    assert len(result["from_value"]) == len(corrected) == len(values) + 1


def test_correct_as_frames():
    pandas = pytest.importorskip("pandas")
    read, series = kepstress.correct(with_artefacts(), as_frame=True)
    assert isinstance(read, pandas.DataFrame) and isinstance(series, pandas.DataFrame)
    assert list(read.columns) == ["value_ms", "kind", "parts", "corrected"]
    assert list(series.columns) == ["corrected_ms", "from_value", "from_count"]
    assert (read["kind"] == "missed").sum() == 1


@pytest.mark.parametrize("path", recording_paths()[:3], ids=lambda path: path.name)
def test_correct_true_gives_the_tools_reports(path):
    assert kepstress.analyze(str(path), correct=True) == json.loads(
        run_tool("--json", "--correct", path))
    assert kepstress.hrv(str(path), correct=True) == json.loads(
        run_tool("--json", "--correct", path))["hrv"]
    traced = kepstress.trace(str(path), correct=True)
    tool_rows = run_tool("--trace", "--correct", path).splitlines()[1:]
    assert traced["value_ms"].tolist() == [int(row.split(",")[2]) for row in tool_rows]
    assert traced["artefact"].tolist() == [row.split(",")[-2] for row in tool_rows]
    assert traced["read_ms"].tolist() == [row.split(",")[-1] for row in tool_rows]


def test_read_counts_the_values_read_and_the_corrected_intervals_have_their_own_name():
    """Record 105: 2571 values read, 2574 corrected intervals; "read" was 2575 in analyze and the
    table, the corrected intervals were nowhere and the values read were artefacts.values_read."""
    path = str(DATA_DIR / "mitdb" / "105.atr")
    values_read = len(kepstress.read(path))
    intervals = len(kepstress.correct(path)["corrected_ms"])
    assert (values_read, intervals) == (2571, 2574)
    report = kepstress.analyze(path, correct=True)
    table = kepstress.analyze_many([path], correct=True)
    cases = [  # (what, value now, value before)
        ("analyze intervals.read", report["intervals"]["read"], intervals),
        ("analyze artefacts.intervals", report["artefacts"].get("intervals"), None),
        ("analyze artefacts.values_read", report["artefacts"].get("values_read"), values_read),
        ("table intervals.read", table["intervals.read"][0], intervals),
        ("table artefacts.intervals", table.get("artefacts.intervals", [None])[0], None),
        ("table artefacts.values_read", table.get("artefacts.values_read", [None])[0],
         values_read),
    ]
    expected = {"intervals.read": values_read, "artefacts.intervals": intervals,
                "artefacts.values_read": None}
    for what, now, _before in cases:
        assert now == expected[what.split(" ")[1]], what


def test_sliding_feeds_the_monitor_the_corrected_series():
    values = with_artefacts()
    rows = kepstress.sliding(values, "30s", correct=True, as_frame=False)
    corrected = kepstress.correct(values)["corrected_ms"]
    assert rows["value_ms"].tolist() == corrected.tolist()
    assert round(rows["time_s"][-1] * 1000) == sum(values)  # the time axis of the values read
    assert rows["artefact"][60] == "missed" and rows["artefact"][122] == "ectopic"
    monitor = kepstress.Monitor("30s")
    figures = [name for name in rows if name.startswith("window.")]
    for at, interval in enumerate(corrected):
        accepted = monitor.add(interval) > 0
        assert rows["status"][at] == ("accepted" if accepted else "rejected")
        current = monitor.current()
        for name in figures:
            figure = current[name[len("window."):]]
            if name == "window.index" and current["score"] is None:
                figure = None  # the engine's -3 is no index
            expected = math.nan if figure is None else figure
            np.testing.assert_equal(rows[name][at], expected, err_msg=f"{name} at {at}")


@pytest.mark.parametrize("name", ["mitdb_100.txt", "polar_s810_exercise_ectopic_40min.txt"])
def test_sliding_correct_gives_the_tools_rows(name):
    path = RR_DIR / name
    frame = kepstress.sliding(str(path), "1m", correct=True, as_frame=False)
    tool = run_tool("--sliding", "1m", "--correct", path).splitlines()
    header = tool[0].split(",")
    rows = [dict(zip(header, line.split(","))) for line in tool[1:]]
    assert len(rows) == len(frame["value_ms"])
    assert frame["artefact"].tolist() == [row["artefact"] for row in rows]
    assert list(frame) == header
    for name in ("value_ms", "time_s", "window.rmssd_ms", "window.score", "window.lf_hf",
                 "window.index"):
        tool_column = [float(row[name]) if row[name] else math.nan for row in rows]
        np.testing.assert_array_equal(np.asarray(frame[name], dtype=float), tool_column,
                                      err_msg=name)


def test_correct_false_changes_nothing():
    values = with_artefacts()
    assert kepstress.analyze(values, correct=False) == kepstress.analyze(values)
    assert "artefacts" not in kepstress.analyze(values)
    assert "artefact" not in kepstress.trace(values)


@pytest.mark.parametrize("call", [
    lambda: kepstress.analyze([800, 810], correct=1),
    lambda: kepstress.hrv([800, 810], correct="yes"),
    lambda: kepstress.sliding([800, 810], correct=1),
    lambda: kepstress.analyze_many([], correct=None),
])
def test_correct_takes_a_bool(call):
    with pytest.raises(TypeError, match="correct must be True or False"):
        call()


def test_plot_marks_the_corrected_intervals():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    top, _ = kepstress.plot(with_artefacts(), correct=True)
    labels = [text.get_text() for text in top.get_legend().get_texts()]
    assert "corrected (4)" in labels
    top, _ = kepstress.plot(with_artefacts())
    assert not any(label.startswith("corrected") for label in
                   [text.get_text() for text in top.get_legend().get_texts()])


def test_an_arrhythmic_recording_without_correct_is_flagged_and_unchanged():
    path = RR_DIR.parent / "mitdb" / "119.atr"
    plain = kepstress.analyze(path)
    assert plain["correct_advised"] is True and plain["artefact_share"] > 0.4
    assert plain == json.loads(run_tool("--json", path))  # the same advice as the tool's
    corrected = kepstress.analyze(path, correct=True)
    assert "correct_advised" not in corrected and "artefacts" in corrected
    assert plain["index"] == 1 and corrected["index"] == 3  # what the correction would change
    frame = kepstress.analyze_many([path, RR_DIR / "mitdb_100.txt"])
    assert frame["correct_advised"].tolist() == [True, False]
