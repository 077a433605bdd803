"""read, analyze, trace and hrv: the tool's readers, analysis and reports from Python."""

import csv
import io
import json
import math
import os

import numpy as np
import pytest

import kepstress
from conftest import load_recording, longest_recording, recording_paths, run_tool

SETTINGS = [
    {},
    {"age": 52, "db": 1},
    {"age": 15, "window_ms": 0},
    {"age": 72, "db": 7, "window_ms": -5},
    {"segment": "5m"},
    {"segment": 120_000, "age": 52, "window_ms": 0},  # whole ms, as every duration number is
]


def tool_options(settings):
    options = []
    for name, flag in (("age", "--age"), ("db", "--db"), ("window_ms", "--window"),
                       ("segment", "--segment")):
        if name in settings:
            value = settings[name]
            if name == "segment" and isinstance(value, int):
                value = f"{value // 1000}s"  # the tool's --segment counts seconds
            options.append(f"{flag}={value}")
    return options


@pytest.mark.parametrize("path", recording_paths(), ids=lambda path: path.name)
@pytest.mark.parametrize("settings", SETTINGS, ids=str)
def test_analyze_gives_the_tools_json(path, settings):
    expected = json.loads(run_tool("--json", *tool_options(settings), path))
    assert kepstress.analyze(str(path), **settings) == expected


def test_analyze_of_values_equals_analyze_of_the_file():
    path = recording_paths()[0]
    from_file = kepstress.analyze(path)
    from_values = kepstress.analyze(kepstress.read(path))
    for report in (from_file, from_values):
        del report["source"]
    assert from_values.pop("input") == {"format": "values", "rounded": 0}
    assert from_values == from_file


def test_analyze_of_values_reads_them_as_the_file_of_their_text(tmp_path):
    # As the values were judged before they had one rule: 812.5 rejected, now 813 as in a file.
    values = [812, 790, 845, -1, 2**32 + 812, 812.5, 830.0, 2000, 799.49]
    report = kepstress.analyze(values, age=40)
    assert report["intervals"]["accepted"] == 6  # was 5
    assert report["input"] == {"format": "values", "rounded": 2}
    path = tmp_path / "values.txt"
    path.write_text("".join(f"{value!r}\n" for value in values))
    from_file = kepstress.analyze(path, age=40, unit="ms")
    for name in ("source", "input"):
        report.pop(name)
        from_file.pop(name, None)
    assert report == from_file


def test_analyze_without_a_score():
    report = kepstress.analyze([800, 810])
    assert (report["stored"]["rmssd_ms"], report["score"], report["index"]) == (None, None, None)


def tool_rows(*arguments):
    """The tool's CSV output as its header and a dict of columns of text."""
    text = run_tool(*arguments)
    header = text.splitlines()[0].split(",")
    rows = list(csv.DictReader(io.StringIO(text)))
    return header, {name: [row[name] for row in rows] for name in header}


def assert_same_columns(columns, header, expected):
    """The package's columns are the tool's, value for value: text as text, numbers as the same
    double, NaN where the tool's cell is empty."""
    for name in header:
        if columns[name].dtype == object:
            assert columns[name].tolist() == expected[name], name
        else:
            np.testing.assert_array_equal(
                np.asarray(columns[name], dtype=float),
                [float(v) if v else math.nan for v in expected[name]], err_msg=name)


@pytest.mark.parametrize("segment", [None, "5m"])
def test_trace_has_the_tools_trace_columns(segment):
    path = next(p for p in recording_paths() if "ectopic" in p.name)  # rejected and removed
    header, expected = tool_rows("--trace", *([f"--segment={segment}"] if segment else []), path)
    trace = kepstress.trace(path, segment=segment)
    # The same columns in the same order, and one the tool's streamed rows cannot have.
    assert list(trace) == header + ["removed_by"]
    assert_same_columns(trace, header, expected)
    assert trace["time_s"][-1] == pytest.approx(load_recording(path).sum() / 1000)
    assert [field["name"] for field in kepstress.fields("trace")
            if field["name"] in trace] == list(trace)


@pytest.mark.parametrize("values, ends_ms", [
    # a non-integer takes its rounded time, a rejected value its time, a negative one none
    ([800, 812.6, -800, 2000, 810], [800, 1613, 1613, 3613, 4423]),
    # values beyond any clock: the time saturates rather than wrapping round
    (np.array([800, 2**63 - 1, 2**63 - 1, 810], dtype=np.int64),
     [800, 2**63 + 799, 2**64 - 1, 2**64 - 1]),
], ids=["rounded, rejected and negative", "beyond any clock"])
def test_trace_times_are_the_analysis_times(values, ends_ms):
    assert kepstress.trace(values)["time_s"].tolist() == [float(end) / 1000 for end in ends_ms]


def test_trace_as_frame():
    pandas = pytest.importorskip("pandas")
    frame = kepstress.trace([812, 790, 845, 2000], as_frame=True)
    assert isinstance(frame, pandas.DataFrame)
    assert frame["status"].tolist() == ["accepted"] * 3 + ["rejected"]
    assert frame["score"].isna().tolist() == [True, True, False, False]
    # No index is pandas' <NA>, not the engine's -3.
    assert str(frame["index"].dtype) == "Int64"
    assert frame["index"].isna().tolist() == [True, True, False, False]


def test_hrv_of_a_file_of_its_values_and_of_its_accepted_values_agree():
    path = next(p for p in recording_paths() if "seated" in p.name)  # one value rejected
    values = load_recording(path)
    from_file = kepstress.hrv(path)
    assert from_file == kepstress.hrv(values)
    assert set(from_file) >= {"mean_rr_ms", "sdnn_ms", "rmssd_ms", "lf_hf", "hf_peak_hz"}
    accepted = values[(values >= 350) & (values <= 1550)]
    assert from_file["mean_rr_ms"] == pytest.approx(accepted.mean(), rel=1e-12)
    assert from_file["sdnn_ms"] == pytest.approx(accepted.std(ddof=1), rel=1e-12)


def test_hrv_of_too_few_intervals_is_none_throughout():
    measures = kepstress.hrv([800, 2000, 810])
    assert measures and all(value is None for value in measures.values())


def write(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return path


@pytest.mark.parametrize(
    "text, options, line",
    [
        ("800\n810\nl812\n", {}, 3),
        ("800\n8l0\n", {}, 2),
        ("RR\n800\n", {"column": "rr_ms"}, 1),
        ("a;b\n800;810\n900\n", {"column": 2}, 3),
    ],
)
def test_read_errors_carry_the_file_and_line(tmp_path, text, options, line):
    path = write(tmp_path, "bad.txt", text)
    for call in (kepstress.read, kepstress.analyze, kepstress.trace, kepstress.hrv):
        with pytest.raises(kepstress.ReadError) as raised:
            call(str(path), **options)
        assert (raised.value.path, raised.value.line) == (str(path), line)
        assert str(path) in str(raised.value) and raised.value.message


def test_read_takes_the_tools_options(tmp_path):
    path = write(tmp_path, "table.csv", "time,rr\n0.8,0.8125\n1.6,0.79\n")
    assert kepstress.read(path, column="rr").tolist() == [813, 790]  # seconds, rounded exactly
    assert kepstress.read(path, column=2, unit="s").tolist() == [813, 790]
    assert kepstress.analyze(path, column="rr")["settings"]["unit"] == "s"


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda path: kepstress.read(path.parent / "missing.txt"), FileNotFoundError),
        (lambda path: kepstress.read(path, unit="min"), ValueError),
        (lambda path: kepstress.read(path, column=0), ValueError),
        (lambda path: kepstress.read(path, column=1.5), TypeError),
        (lambda path: kepstress.read([800, 810]), TypeError),
        (lambda path: kepstress.analyze([800, 810], unit="min"), ValueError),
        (lambda path: kepstress.analyze([800, 810], fs=360), ValueError),
        (lambda path: kepstress.analyze(path.parent / "missing.txt"), FileNotFoundError),
        (lambda path: kepstress.analyze([800, None]), TypeError),
        (lambda path: kepstress.analyze([800], age=2**31), OverflowError),
        (lambda path: kepstress.analyze([800], segment="0"), ValueError),
        (lambda path: kepstress.analyze([800], segment="5 min"), ValueError),
        (lambda path: kepstress.analyze([800], segment=-300), ValueError),
        (lambda path: kepstress.trace([800], segment=1.5), TypeError),
    ],
)
def test_wrong_arguments(tmp_path, call, error):
    with pytest.raises(error):
        call(write(tmp_path, "ok.txt", "800\n810\n"))


@pytest.mark.parametrize("segment", [None, "2m"])
def test_trace_names_the_intervals_that_outlier_passes_removed(segment):
    path = next(p for p in recording_paths() if "ectopic" in p.name)
    trace = kepstress.trace(path, segment=segment)
    rows = np.arange(len(trace["removed_by"]))
    gone = trace["removed_by"] >= 0
    assert gone.sum() == trace["removed"].sum() > 0
    assert (trace["removed_by"][gone] >= rows[gone]).all()  # removed by its own or a later pass
    assert (trace["status"][gone] == "accepted").all()
    stays = (trace["status"] == "accepted") & ~gone
    parts = trace.get("segment", np.zeros(len(rows), dtype=int))
    for part in np.unique(parts):  # each segment from a fresh analyzer
        analyzer = kepstress.Analyzer()
        analyzer.add_rris(trace["value_ms"][parts == part])
        assert trace["value_ms"][stays & (parts == part)].tolist() == analyzer.series.tolist()
    # Each pass removed as many as the trace says.
    passes, counts = np.unique(trace["removed_by"][gone], return_counts=True)
    assert (trace["removed"][passes] == counts).all()


def test_hrv_is_the_reports_hrv_object():
    path = longest_recording()
    assert kepstress.hrv(path) == kepstress.analyze(path)["hrv"]


DATA = recording_paths()[0].parents[1]


@pytest.mark.parametrize(
    "recording, options, same_as",
    [
        ("wfdb/100.atr", {}, "rr/mitdb_100.txt"),
        ("wfdb/100.qrs", {"format": "wfdb"}, None),
        ("wfdb/100.atr", {"beats": "normal"}, None),
        ("wfdb/100.atr", {"fs": 360}, "rr/mitdb_100.txt"),
        ("polar_hrm/noisy_rri.hrm", {}, "rr/polar_s810_exercise_ectopic_40min.txt"),
        ("polar_hrm/exercise_rri.hrm", {"format": "hrm"}, None),
    ],
)
def test_recording_formats_read_and_analysed_as_the_tool_does(recording, options, same_as):
    path = DATA / recording
    values = kepstress.read(path, **options)
    if same_as:
        assert values.tolist() == load_recording(DATA / same_as).tolist()
    flags = [f"--{name}={value}" for name, value in options.items()]
    expected = json.loads(run_tool("--json", "--segment=5m", *flags, path))
    if "fs" in options:  # the one difference: each front end names its own option
        assert expected["input"]["frequency_from"] == "--fs"
        expected["input"]["frequency_from"] = "fs"
    assert kepstress.analyze(path, segment="5m", **options) == expected
    trace = kepstress.trace(path, **options)
    header, expected = tool_rows("--trace", *flags, path)
    assert header[0] == ("annotation" if "wfdb" in recording else "line")
    assert list(trace) == header + ["removed_by"]
    assert_same_columns(trace, header, expected)  # an annotation's time_s is its own


def test_intervals_left_out_by_normal_beats_still_take_their_time():
    # Each kept interval lies in the segment it lies in among all beats: the others took time.
    path = DATA / "wfdb" / "100.atr"
    every = kepstress.trace(path, segment=60)
    normal = kepstress.trace(path, segment=60, beats="normal")
    segment_of = dict(zip(every["annotation"].tolist(), every["segment"].tolist()))
    assert len(normal["annotation"]) == len(every["annotation"]) - 68
    assert normal["segment"].tolist() == [segment_of[a] for a in normal["annotation"].tolist()]
    report = kepstress.analyze(path, segment=60, beats="normal")
    assert report["input"]["left_out"] == 68
    assert report["intervals"]["read"] == len(normal["annotation"])
    assert [s["segment"] for s in report["segments"]] == sorted(set(normal["segment"].tolist()))


def test_format_errors(tmp_path):
    annotations = tmp_path / "200.atr"
    annotations.write_bytes((DATA / "wfdb" / "100.atr").read_bytes())
    with pytest.raises(kepstress.ReadError, match="200.hea"):
        kepstress.read(annotations)  # no record header beside it, and no fs
    assert len(kepstress.read(annotations, fs="360")) > 2000
    heart_rates = tmp_path / "rates.hrm"
    heart_rates.write_text("[Params]\nInterval=1\n\n[HRData]\n70\n71\n")
    with pytest.raises(kepstress.ReadError, match="heart rate"):
        kepstress.read(heart_rates)
    for options in ({"format": "wfdb", "unit": "ms"}, {"format": "list", "fs": 360},
                    {"format": "hrm", "beats": "normal"}, {"format": "edf"},
                    {"beats": "some"}, {"fs": "fast"}):
        with pytest.raises(ValueError):
            kepstress.read(annotations, **options)


def test_read_errors_are_worded_in_the_arguments_terms_with_where_set(tmp_path):
    annotations = tmp_path / "rec.atr"
    annotations.write_bytes((DATA / "wfdb" / "100.atr").read_bytes()[:11])  # ends mid-word
    cases = [
        (write(tmp_path, "two.txt", "800 810\n"), {}, 1, "",
         "; choose the column with column=NAME or column=N"),
        (write(tmp_path, "comma.txt", "0,812\n0,790\n"), {"column": 2}, 1, "",
         "comma='decimal' or comma='delimiter' says which"),
        (annotations, {"fs": 360}, 0, "annotation 1 at 0.214 s", "truncated word"),
    ]
    for path, options, line, where, words in cases:
        with pytest.raises(kepstress.ReadError) as raised:
            kepstress.read(path, **options)
        error = raised.value
        assert (error.line, error.where) == (line, where), path
        assert words in error.message and "--" not in error.message, error.message
        assert str(error).count(str(path)) == 1, str(error)


def test_a_missing_or_bad_record_header_names_the_annotation_file_once(tmp_path):
    annotations = tmp_path / "rec.atr"
    annotations.write_bytes((DATA / "wfdb" / "100.atr").read_bytes())
    with pytest.raises(kepstress.ReadError) as missing:
        kepstress.read(annotations)
    assert str(missing.value).count(str(annotations)) == 1
    assert "fs=HZ" in missing.value.message and "--fs" not in missing.value.message
    (tmp_path / "rec.hea").write_text("rec 2 fast\n")
    with pytest.raises(kepstress.ReadError) as bad:
        kepstress.read(annotations)
    assert (bad.value.path, bad.value.where) == (str(annotations), f"{tmp_path / 'rec.hea'}:1")


def test_comma_settles_a_comma_that_could_be_either(tmp_path):
    path = write(tmp_path, "comma.txt", "0,812\n0,790\n")
    assert kepstress.read(path, column=2, comma="delimiter").tolist() == [812, 790]
    assert kepstress.read(path, comma="decimal").tolist() == [812, 790]  # seconds
    assert kepstress.analyze(path, column=2, comma="delimiter")["intervals"]["read"] == 2
    with pytest.raises(ValueError):
        kepstress.read(path, comma="both")


def test_odd_text_is_read_or_refused_in_plain_words(tmp_path):
    dos = tmp_path / "dos.txt"
    dos.write_bytes(b"800\r\n810\r\n\x1a")
    assert kepstress.read(dos).tolist() == [800, 810]
    utf16 = tmp_path / "utf16.txt"
    utf16.write_bytes("800\r\n810\r\n".encode("utf-16"))
    stray = tmp_path / "stray.txt"
    stray.write_bytes(b"HEADER\x02Q")
    cut = tmp_path / "cut.atr"
    cut.write_bytes((DATA / "wfdb" / "100.atr").read_bytes()[:400])
    for path, options, words in [
            (utf16, {}, "UTF-16 text: save it as UTF-8"),
            (utf16, {"format": "list"}, "UTF-16 text: save it as UTF-8"),
            (stray, {"fs": 250}, "not a WFDB annotation file: no beat annotation in it; if it is "
                                 "a list of intervals, give format='list'")]:
        with pytest.raises(kepstress.ReadError) as raised:
            kepstress.read(path, **options)
        assert raised.value.message == words and raised.value.line == 0
    assert kepstress.analyze(cut, fs=360)["input"]["end_of_file_word"] is False
    assert kepstress.analyze(DATA / "wfdb" / "100.atr", fs=360)["input"]["end_of_file_word"]


@pytest.mark.parametrize("options, words", [({}, "not a WFDB annotation file"),
                                            ({"format": "list"}, "line longer than")])
def test_an_endless_input_ends_with_the_tools_error(options, words):
    with pytest.raises(kepstress.ReadError, match=words):
        kepstress.read("/dev/zero", **options)


def test_a_path_named_dash_is_a_file_not_standard_input(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    write(tmp_path, "-", "800\n810\n")
    assert kepstress.read("-").tolist() == [800, 810]


def test_every_path_the_os_can_open_opens(tmp_path):
    name = os.fsdecode(b"m\xfcller.txt")  # not UTF-8: a surrogate escape in str
    (tmp_path / name).write_text("800\n810\n")
    for path in (str(tmp_path / name), tmp_path / name, os.fsencode(tmp_path / name)):
        assert kepstress.read(path).tolist() == [800, 810]
        assert kepstress.analyze(path)["intervals"]["read"] == 2
    (tmp_path / name).write_text("800\n8x0\n")
    with pytest.raises(kepstress.ReadError) as raised:
        kepstress.read(tmp_path / name)
    assert raised.value.path == str(tmp_path / name) and raised.value.line == 2


@pytest.mark.parametrize("call, error, words", [
    (lambda path: kepstress.read(path, column=2**70), ValueError, "beyond"),
    (lambda path: kepstress.read(path, column=-2**70), ValueError, "counts from 1"),
    (lambda path: kepstress.analyze(np.array(["800", "810"])), TypeError, "a string array"),
    (lambda path: kepstress.analyze(np.zeros(2, dtype="V12")), TypeError, "structured or void"),
])
def test_argument_errors_are_plain(tmp_path, call, error, words):
    with pytest.raises(error, match=words):
        call(write(tmp_path, "list.txt", "800\n"))


def test_a_traces_status_costs_a_reference_a_value():
    values = np.full(1000, 800)
    values[::7] = 200
    trace = kepstress.trace(values)
    assert trace["status"].dtype == object and trace["status"].nbytes == 8 * len(values)
    assert (trace["status"] == "rejected").sum() == len(values[::7])
    frame = kepstress.trace(values, as_frame=True)
    assert list(frame["status"].cat.categories) == ["accepted", "rejected"]
    assert frame["status"].tolist() == trace["status"].tolist()


@pytest.mark.parametrize("columns", [["score"], ["value_ms", "score"], ["removed_by", "line"],
                                     ["index", "status", "stored.count"]])
def test_trace_columns_keeps_the_columns_named_in_the_traces_order(columns):
    path = next(p for p in recording_paths() if "ectopic" in p.name)  # rejected and removed
    whole = kepstress.trace(path)
    some = kepstress.trace(path, columns=columns)
    assert list(some) == [name for name in whole if name in columns]
    for name in columns:
        np.testing.assert_array_equal(some[name], whole[name])
        assert some[name].dtype == whole[name].dtype
    frame = kepstress.trace(path, columns=columns, as_frame=True)
    assert list(frame.columns) == list(some)


@pytest.mark.parametrize("columns, error", [
    (["score", "rmssd_ms"], ValueError),  # the name before the output schema
    (["segment"], ValueError),            # without segments there is no segment column
    ("score", TypeError),
    ([3], ValueError),
])
def test_trace_columns_refuses_a_column_the_trace_has_not(columns, error):
    with pytest.raises(error):
        kepstress.trace([800, 810, 790], columns=columns)


def test_fit_files_are_read_by_content_and_a_bad_crc_only_when_asked(tmp_path):
    bike = (DATA / "fit" / "garmin-edge-820-bike.fit").read_bytes()
    renamed = tmp_path / "bike.bin"
    renamed.write_bytes(bike)
    report = kepstress.analyze(renamed)
    assert report["input"] == {"format": "fit"}
    assert report["intervals"]["read"] == 126
    assert kepstress.read(renamed).tolist() == kepstress.read(renamed, format="fit").tolist()
    damaged = tmp_path / "damaged.fit"
    damaged.write_bytes(bike[:-1] + bytes([bike[-1] ^ 1]))  # the file's CRC
    with pytest.raises(kepstress.ReadError, match="CRC .*; ignore_crc=True reads it all the same"):
        kepstress.read(damaged)
    assert len(kepstress.read(damaged, ignore_crc=True)) == 126
    with pytest.raises(ValueError, match="ignore_crc reads FIT files, not format 'hrm'"):
        kepstress.read(damaged, format="hrm", ignore_crc=True)
    with pytest.raises(ValueError, match="ignore_crc apply to files"):
        kepstress.analyze([800, 810], ignore_crc=True)
