"""analyze_many: the tool's table of many recordings as a DataFrame, on threads."""

import io
import math
import os
import shutil
import subprocess
import threading
import time

import numpy
import pandas
import pytest

import kepstress
from conftest import RR_DIR, longest_recording, recording_paths

WFDB_DIR = RR_DIR.parent / "wfdb"
MITDB_DIR = RR_DIR.parent / "mitdb"


@pytest.fixture()
def folder(tmp_path):
    """The test recordings, a WFDB file with its header, a malformed file and files to skip."""
    for path in recording_paths():
        shutil.copy(path, tmp_path / path.name)
    for name in ("100.atr", "100.hea"):
        shutil.copy(WFDB_DIR / name, tmp_path / name)
    (tmp_path / "bad.txt").write_text("800\n810\n12a\n")
    (tmp_path / "empty.txt").write_text("")
    (tmp_path / "notes.md").write_text("# nothing\n")
    return tmp_path


def tool_table(*args):
    tool = os.environ.get("KEP_STRESSANALYZER")
    if not tool:
        pytest.skip("the stressanalyzer tool is not part of this build")
    done = subprocess.run([tool, "--table", "-", *map(str, args)], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return done.returncode, pandas.read_csv(io.StringIO(done.stdout), keep_default_na=False,
                                            dtype=str)


def same_cell(text, value):
    if value is None or value is pandas.NA or (isinstance(value, float) and math.isnan(value)):
        return text == ""
    if isinstance(value, (bool, numpy.bool_)):
        return text == ("true" if value else "false")
    if isinstance(value, (int, float)):
        return float(text) == value
    return text == str(value)


@pytest.mark.parametrize("segment, correct", [(None, False), ("5m", False), (None, True),
                                              ("5m", True)])
def test_frame_is_the_tools_table(folder, segment, correct):
    options = (["--segment", segment] if segment else []) + (["--correct"] if correct else [])
    status, table = tool_table(*options, folder)
    frame = kepstress.analyze_many(folder, segment=segment, correct=correct)
    assert status == 1
    assert list(frame.columns) == list(table.columns)
    assert ("artefacts.ectopic.found" in frame.columns) == correct
    assert len(frame) == len(table)
    for at in range(len(frame)):
        row = frame.iloc[at]
        assert row["source"] == table["source"][at]
        assert (row["error"] is None) == (table["error"][at] == "")
        for name in frame.columns[2:]:
            assert same_cell(table[name][at], row[name]), (at, name)
    assert ("bad.txt" in str(frame.loc[frame["error"].notna(), "source"].tolist()))
    assert sorted(reason for _path, reason in frame.attrs["skipped"]) == [
        "empty", "no interval in its first lines", "record header"]


def test_frame_is_the_same_for_every_number_of_workers(folder):
    for copy in range(3):
        shutil.copy(longest_recording(), folder / f"day_{copy}.txt")
    one = kepstress.analyze_many(folder, workers=1, segment="10m", age=52)
    assert len(one) > 3 * 130  # 22.5 hours in 10-minute segments, three times
    for workers in (2, 5, 32, None):
        pandas.testing.assert_frame_equal(
            kepstress.analyze_many(folder, workers=workers, segment="10m", age=52), one)


def test_errors_are_rows_or_raised(folder):
    paths = [folder / "supine_rest_15min.txt", folder / "bad.txt", folder / "missing.txt"]
    frame = kepstress.analyze_many(paths)
    assert frame["error"].isna().tolist() == [True, False, False]
    assert "12a" in frame["error"][1]
    assert frame.loc[1:, "intervals.read"].isna().all()
    assert frame["intervals.read"].dtype == "Int64"
    with pytest.raises(kepstress.ReadError) as raised:
        kepstress.analyze_many(paths, errors="raise")
    assert raised.value.line == 3
    with pytest.raises(FileNotFoundError):
        kepstress.analyze_many([paths[0], paths[2]], errors="raise")


@pytest.mark.parametrize("arguments, error", [
    ({"errors": "ignore"}, ValueError),
    ({"workers": 0}, ValueError),
    ({"workers": 1.5}, ValueError),
    ({"segment": "0"}, ValueError),
    ({"annotator": ""}, ValueError),
    ({"unit": "h"}, ValueError),
    # Names the tool's --annotator refuses, once taken as one name each (a file "100.atr,qrs",
    # one outside the folder):
    ({"annotator": "../x"}, ValueError),
    ({"annotator": ["atr,qrs"]}, ValueError),
    ({"annotator": ("atr", "q/rs")}, ValueError),
    ({"annotator": b"atr"}, ValueError),
    # Checked before any recording is opened, also with none to open:
    ({"age": 2**31}, OverflowError),
    ({"fs": "fast"}, ValueError),
])
def test_arguments_are_checked(folder, arguments, error):
    for paths in ([folder / "supine_rest_15min.txt"], []):
        with pytest.raises(error):
            kepstress.analyze_many(paths, **arguments)


def test_database_folder_with_annotator_fallback(tmp_path):
    for name in ("100.atr", "100.hea", "100.qrs"):
        shutil.copy(WFDB_DIR / name, tmp_path / name)
    shutil.copy(WFDB_DIR / "100.qrs", tmp_path / "101.qrs")
    shutil.copy(WFDB_DIR / "100.hea", tmp_path / "101.hea")
    (tmp_path / "RECORDS").write_text("100\n101\n")
    atr = kepstress.analyze_many(tmp_path)
    both = kepstress.analyze_many(tmp_path, annotator=("atr", "qrs"))
    # A text is read as the tool's --annotator reads it: "atr,qrs" falls back to qrs, as the tool.
    pandas.testing.assert_frame_equal(kepstress.analyze_many(tmp_path, annotator="atr,qrs"), both)
    assert [os.path.basename(s) for s in both["source"]] == ["100.atr", "101.qrs"]
    assert both["error"].isna().all()
    assert atr["error"].notna().tolist() == [False, True]
    assert both["input.frequency_hz"].tolist() == [360.0, 360.0]


def test_pipes_in_folders_give_error_rows_without_waiting(tmp_path):
    # A listing that waited on a pipe would be ended by the alarm, failing the test.
    import signal

    (tmp_path / "fifo").mkdir()
    os.mkfifo(tmp_path / "fifo" / "RECORDS")
    (tmp_path / "piped").mkdir()
    (tmp_path / "piped" / "RECORDS").write_text("100\n")
    os.mkfifo(tmp_path / "piped" / "100.atr")
    signal.alarm(60)
    try:
        frame = kepstress.analyze_many([tmp_path / "fifo", tmp_path / "piped"])
        sliding = kepstress.analyze_many([tmp_path / "fifo", tmp_path / "piped"], sliding="5m")
    finally:
        signal.alarm(0)
    for table in (frame, sliding):
        assert [os.path.basename(s) for s in table["source"]] == ["RECORDS", "100.atr"]
        assert table["error"].str.contains("not a regular file").all()


def test_progress_bar_with_tqdm(folder, capsys):
    pytest.importorskip("tqdm")
    quiet = kepstress.analyze_many(folder)
    shown = kepstress.analyze_many(folder, progress=True)
    pandas.testing.assert_frame_equal(shown, quiet)
    assert f"{len(quiet)}/{len(quiet)}" in capsys.readouterr().err


def test_threads_run_the_recordings_at_once(tmp_path):
    """The C++ work runs without the GIL, so four workers take well under the time of one.

    Without the HRV measures: their spectrum already takes every core within one recording, which
    would leave the workers little to gain whether or not the GIL is held."""
    if (os.cpu_count() or 1) < 4:
        pytest.skip("needs four cores")
    paths = []
    for copy in range(8):
        paths.append(tmp_path / f"day_{copy}.txt")
        shutil.copy(longest_recording(), paths[-1])

    def wall(workers):
        start = time.perf_counter()
        kepstress.analyze_many(paths, workers=workers, hrv=False)
        return time.perf_counter() - start

    # Another process taking the cores skews one of the timings: the best times so far of each are
    # compared, measured again while the speedup is short of the bound, and only one that stays
    # short in every attempt fails.
    one = four = float("inf")
    for attempt in range(1, 4):
        one = min(one, min(wall(1) for _ in range(2)))
        four = min(four, min(wall(4) for _ in range(2)))
        print(f"8 day-long recordings: 1 worker {one:.3f} s, 4 workers {four:.3f} s "
              f"(best of {attempt} attempts)")
        if four < one / 1.8:
            break
    assert four < one / 1.8


def test_names_that_are_not_utf8_are_written_as_the_json_writes_them(tmp_path):
    folder = os.fsencode(tmp_path)
    shutil.copy(RR_DIR / "supine_rest_15min.txt", os.fsdecode(folder + b"/caf\xe9.txt"))
    (tmp_path / "ok.txt").write_text("800\n810\n820\n")
    unreadable = folder + b"/\xff\xfe.txt"  # listed, then gone: an error row under its name
    frame = kepstress.analyze_many([folder + b"/caf\xe9.txt", unreadable, tmp_path / "ok.txt"])
    json_source = kepstress.analyze(os.fsdecode(folder + b"/caf\xe9.txt"))["source"]
    assert frame["source"][0] == json_source
    assert frame["source"][0].endswith("caf\ufffd.txt")
    assert frame["source"][1].endswith("/\ufffd\ufffd.txt")
    assert frame["error"].notna().tolist() == [False, True, False]
    text = frame.to_csv(index=False)  # raised UnicodeEncodeError on the escaped bytes
    assert pandas.read_csv(io.StringIO(text))["source"].tolist() == frame["source"].tolist()
    if os.environ.get("KEP_STRESSANALYZER"):
        _status, table = tool_table(os.fsdecode(folder + b"/caf\xe9.txt"))
        assert table["source"].tolist() == [json_source]


@pytest.mark.parametrize("threads_allowed", [0, 1, 3])
def test_threads_the_system_refuses_leave_the_work_to_those_that_started(folder, monkeypatch,
                                                                         threads_allowed):
    """A limit on processes (a container's) makes Thread.start raise: the table is the same."""
    whole = kepstress.analyze_many(folder, workers=1)
    start = threading.Thread.start
    started = []

    def limited_start(thread):
        if len(started) >= threads_allowed:
            raise RuntimeError("can't start new thread")
        started.append(thread)
        start(thread)

    monkeypatch.setattr(threading.Thread, "start", limited_start)
    pandas.testing.assert_frame_equal(kepstress.analyze_many(folder, workers=4), whole)
    assert len(started) == threads_allowed


@pytest.mark.parametrize("correct", [False, True])
def test_sliding_table_is_the_tools_bit_for_bit(folder, correct):
    """analyze_many had no sliding, and the tool refused --sliding with --table or folders: both
    give one table of every recording's sliding rows after its source, cell for cell the same,
    for any number of workers and jobs."""
    inputs = [MITDB_DIR, folder]
    options = ["--sliding", "2m", "--every", "1m"] + (["--correct"] if correct else [])
    status, tool = tool_table(*options, *inputs)
    assert status == 1  # bad.txt
    _, tool_jobs = tool_table("-j", "4", *options, *inputs)
    pandas.testing.assert_frame_equal(tool_jobs, tool)
    frames = [kepstress.analyze_many(inputs, workers, sliding="2m", every="1m", correct=correct)
              for workers in (1, 4)]
    pandas.testing.assert_frame_equal(frames[1], frames[0])
    frame = frames[0]
    names = [name for name, _kind in kepstress._many.sliding_columns(correct)]
    assert list(frame.columns) == list(tool.columns) == names
    assert len(frame) == len(tool)
    assert (frame["error"].isna() == (tool["error"] == "")).all()  # each front end's own words
    for name in names[2:]:
        mismatches = [at for at, (text, value) in enumerate(zip(tool[name], frame[name]))
                      if not same_cell(text, value)]
        assert not mismatches, (name, mismatches[:3])
    # A recording's rows are kepstress.sliding's.
    path = str(MITDB_DIR / "105.atr")
    alone = kepstress.sliding(path, "2m", every="1m", correct=correct)
    rows = frame[frame["source"] == path].reset_index(drop=True)
    for name in alone.columns:
        pandas.testing.assert_series_equal(rows[name], alone[name], check_dtype=False,
                                           check_categorical=False)


def test_sliding_table_refuses_what_it_does_not_use():
    for arguments in ({"segment": "5m"}, {"window_ms": 60000}, {"hrv": False}):
        with pytest.raises(ValueError):
            kepstress.analyze_many([MITDB_DIR], sliding="5m", **arguments)
    with pytest.raises(ValueError):
        kepstress.analyze_many([MITDB_DIR], every="1m")
    empty = kepstress.analyze_many([], sliding="5m")
    assert list(empty.columns) == [name for name, _ in kepstress._many.sliding_columns()]
