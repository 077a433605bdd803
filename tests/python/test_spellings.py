"""One name and one spelling for each quantity in every output of the tool and the package: the
renamed fields, numbers in the one shortest form, no value as each kind of output writes it, the
version, and each front end's words for where a frequency came from."""

import csv
import io
import json
import math
import re

import pytest

import kepstress
from conftest import RR_DIR, run_tool

WFDB = RR_DIR.parent / "mitdb" / "100.atr"
LIST = RR_DIR / "mitdb_100.txt"
NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:e[+-]\d+)?")


def csv_rows(*arguments):
    return list(csv.DictReader(io.StringIO(run_tool(*arguments))))


# (quantity, how it was named, where it is now: a function of nothing giving the value)
RENAMES = [
    ("the score's RMSSD in JSON", "rmssd_ms",
     lambda: json.loads(run_tool("--json", LIST))["stored"]["rmssd_ms"]),
    ("the score's RMSSD in the table", "rmssd_ms",
     lambda: float(csv_rows("--table", "-", LIST)[0]["stored.rmssd_ms"])),
    ("the score's RMSSD in the trace", "rmssd_ms",
     lambda: float(csv_rows("--trace", LIST)[-1]["stored.rmssd_ms"])),
    ("the score's RMSSD in Python", "rmssd_ms",
     lambda: kepstress.analyze(LIST)["stored"]["rmssd_ms"]),
    ("the score's RMSSD in Python's trace", "rmssd_ms",
     lambda: float(kepstress.trace(LIST)["stored.rmssd_ms"][-1])),
]


@pytest.mark.parametrize("quantity, was, now", RENAMES, ids=[row[0] for row in RENAMES])
def test_the_stored_series_rmssd_has_one_name_everywhere(quantity, was, now):
    assert was not in json.loads(run_tool("--json", LIST))  # the old top-level name is gone
    analyzer = kepstress.Analyzer()
    analyzer.add_rris(kepstress.read(LIST))
    assert now() == analyzer.rmssd()  # the stored series' (27.8 ms on record 100)


def test_the_three_rmssds_are_three_names():
    report = kepstress.analyze(LIST)
    window = kepstress.sliding(LIST, "5m", as_frame=False)
    monitor = kepstress.Monitor("5m")
    monitor.add_many(kepstress.read(LIST))
    assert report["stored"]["rmssd_ms"] == pytest.approx(27.808, abs=1e-3)
    assert report["hrv"]["rmssd_ms"] == pytest.approx(63.241, abs=1e-3)  # every accepted one
    assert window["window.rmssd_ms"][-1] == monitor.current()["rmssd_ms"]  # the window's


OUTPUTS = [
    ("json", ("--json",)),
    ("table", ("--table", "-")),
    ("trace", ("--trace",)),
    ("sliding", ("--sliding", "5m")),
]


@pytest.mark.parametrize("name, options", OUTPUTS, ids=[row[0] for row in OUTPUTS])
def test_every_text_output_spells_a_real_as_the_shortest_round_trip(name, options):
    """Python's repr is the shortest text that reads back as the double, with .0 after a whole
    one: every real the tool writes is spelt so (JSON once wrote 7.1040102921989154, the table
    3 for 3.0)."""
    text = run_tool(*options, WFDB)
    reals = [token for token in NUMBER.findall(text) if "." in token or "e" in token]
    assert len(reals) > 20
    for token in reals:
        assert token == repr(float(token)), token


NO_VALUE = [
    ("CSV: the sliding rows' index",
     lambda two: csv_rows("--sliding", "5m", LIST)[0]["window.index"], ""),
    ("CSV: the trace's index", lambda two: csv_rows("--trace", LIST)[0]["index"], ""),
    ("JSON: the index", lambda two: kepstress.analyze([800, 810])["index"], None),
    ("NumPy: the trace's index", lambda two: math.isnan(kepstress.trace([800])["index"][0]), True),
    ("pandas: the trace's index",
     lambda two: str(kepstress.trace([800], as_frame=True)["index"][0]), "<NA>"),
    ("pandas: the sliding rows' index",
     lambda two: str(kepstress.sliding([800], "10s")["window.index"][0]), "<NA>"),
    ("pandas: the table's index",
     lambda two: str(kepstress.analyze_many([two])["index"][0]), "<NA>"),
    ("the engine's own: Analyzer.index()", lambda two: kepstress.Analyzer().index(), -3),
    ("the engine's own: Monitor.current()", lambda two: kepstress.Monitor().current()["index"], -3),
]


@pytest.mark.parametrize("where, value, spelt", NO_VALUE, ids=[row[0] for row in NO_VALUE])
def test_no_index_is_spelt_as_its_kind_of_output_spells_nothing(where, value, spelt, tmp_path):
    two = tmp_path / "two.txt"  # two intervals: no score
    two.write_text("800\n810\n")
    assert value(two) == spelt


def test_the_version_is_in_every_report_and_the_table():
    assert json.loads(run_tool("--json", LIST))["version"] == kepstress.__version__ == "0.4.0"
    assert kepstress.analyze(LIST)["version"] == kepstress.__version__
    assert csv_rows("--table", "-", LIST)[0]["version"] == kepstress.__version__
    assert kepstress.analyze_many([LIST])["version"].tolist() == [kepstress.__version__]


def test_each_front_end_names_its_own_frequency_option():
    assert json.loads(run_tool("--json", "--fs", "360", WFDB))["input"]["frequency_from"] == "--fs"
    assert kepstress.analyze(WFDB, fs=360)["input"]["frequency_from"] == "fs"
    assert kepstress.analyze_many([WFDB], fs=360)["input.frequency_from"].tolist() == ["fs"]
    header = str(WFDB.with_suffix(".hea"))
    assert kepstress.analyze(WFDB)["input"]["frequency_from"] == header
