"""One rule for the values of every entry point: floats rounded as the text reader rounds a
decimal, seconds with unit="s", beat times through from_beats, and an error naming any value that
fits no rule; each checked against the file path's results bit for bit."""

import math

import numpy as np
import pytest

import kepstress
from conftest import RR_DIR

MITDB = RR_DIR.parent / "mitdb"
RECORDS = ("100", "105", "119", "201")
# Annotation codes of beats, by which a WFDB file's beat annotations are told from the others.
BEAT_CODES = set(range(1, 14)) | {25, 30, 34, 35, 38, 41}
SKIP, AUX = 59, 63


def beat_samples(path):
    """The sample index of every beat annotation of an MIT-format annotation file."""
    data = path.read_bytes()
    time, at, samples = 0, 0, []
    while at + 2 <= len(data):
        word = int.from_bytes(data[at:at + 2], "little")
        at += 2
        code, value = word >> 10, word & 0x3FF
        if word == 0:
            break
        if code == SKIP:
            high, low = (int.from_bytes(data[at + k:at + k + 2], "little") for k in (0, 2))
            time += int.from_bytes(((high << 16) | low).to_bytes(4, "big"), "big", signed=True)
            at += 4
        elif code == AUX:
            length = value & 0xFF
            at += length + length % 2
        elif code < SKIP:
            time += value
            if code in BEAT_CODES:
                samples.append(time)
    return np.array(samples, dtype=np.int64)


def without_source(report):
    return {name: value for name, value in report.items() if name not in ("source", "input")}


# Every entry point that takes values, each called on a list.
ENTRY_POINTS = {
    "analyze": kepstress.analyze,
    "trace": kepstress.trace,
    "hrv": kepstress.hrv,
    "sliding": lambda values: kepstress.sliding(values, as_frame=False),
    "correct": kepstress.correct,
    "Monitor.add_many": lambda values: kepstress.Monitor().add_many(values),
}

# Values that fit no rule: each was rejected without a word (NaN and infinities shown as 0, 2^64
# as -1 by correct); each now raises, naming its index and value.
FAULTS = [
    ([800, math.nan], ValueError, "values[1] = nan"),
    ([800, 810, math.inf], ValueError, "values[2] = inf"),
    (np.array([800, -np.inf]), ValueError, "values[1] = -inf"),
    ([2**64, 800], ValueError, "values[0] = 18446744073709551616"),
    (np.array([800, 2**63], dtype=np.uint64), ValueError, "values[1] = 9223372036854775808"),
    ([800, 1e19], ValueError, "values[1] = 1e+19"),
    ([800, None], TypeError, "values[1] = None"),
    ([800, "810"], TypeError, "values[1] = '810'"),
]


@pytest.mark.parametrize("entry", ENTRY_POINTS, ids=str)
@pytest.mark.parametrize("values, error, named", FAULTS, ids=lambda case: repr(case)[:40])
def test_a_value_that_fits_no_rule_is_an_error_naming_it(entry, values, error, named):
    with pytest.raises(error) as raised:
        ENTRY_POINTS[entry](values)
    assert named in str(raised.value)


# Values as each entry point read them before (as it was) and now: whole ms by the text reader's
# rule, which rounds on the decimal digits, halves away from zero.
ROUNDED = [
    # values, read as ms, rounded; as it was: non-integers rejected
    ([800.5, 812.4, -0.4, 799.5], [801, 812, 0, 800], 4),
    ([np.float32(800.5), np.float32(0.25)], [801, 0], 2),
    (np.array([812.0, 790.0]), [812, 790], 0),
    ([2**63 - 1, -(2**63)], [2**63 - 1, -(2**63)], 0),
]


@pytest.mark.parametrize("values, read, rounded", ROUNDED, ids=repr)
def test_floats_are_rounded_to_whole_ms_as_in_a_file(tmp_path, values, read, rounded):
    assert kepstress.trace(values)["value_ms"].tolist() == read
    assert kepstress.correct(values)["value_ms"].tolist() == read
    assert kepstress.sliding(values, as_frame=False)["value_ms"].tolist() == read
    report = kepstress.analyze(values)
    assert report["input"] == {"format": "values", "rounded": rounded}
    path = tmp_path / "values.txt"
    path.write_text("".join(f"{float(value)!r}\n" if not isinstance(value, int) else f"{value}\n"
                            for value in values))
    assert kepstress.read(path, unit="ms").tolist() == read
    assert without_source(report) == without_source(kepstress.analyze(path, unit="ms"))


def test_seconds_are_read_with_unit_s(tmp_path):
    # As it was: unit="s" refused for values, and seconds read as ms accepted nothing.
    seconds = [0.8125, 0.79, 0.0015, 1.2345, 2]
    assert kepstress.trace(seconds, unit="s")["value_ms"].tolist() == [813, 790, 2, 1235, 2000]
    path = tmp_path / "seconds.txt"
    path.write_text("".join(f"{value!r}\n" for value in seconds))
    report = kepstress.analyze(seconds, unit="s")
    assert report["settings"]["unit"] == "s"
    assert report["input"]["rounded"] == 3
    assert without_source(report) == without_source(kepstress.analyze(path, unit="s"))


@pytest.mark.parametrize("record", RECORDS)
def test_float_ms_seconds_and_beat_times_score_as_the_annotation_file(record):
    atr = MITDB / f"{record}.atr"
    samples = beat_samples(atr)
    from_file = kepstress.analyze(atr)
    beats = kepstress.from_beats(samples, 360)
    assert beats.tolist() == kepstress.read(atr).tolist()
    # As NumPy users compute them: was 251 of 2,272 accepted on record 100, score -1.62.
    float_ms = np.diff(samples) / 360 * 1000
    for values, unit in ((beats, None), (float_ms, None), (float_ms / 1000, "s")):
        report = kepstress.analyze(values, unit=unit)
        assert without_source(report)["intervals"] == from_file["intervals"]
        assert {k: v for k, v in without_source(report).items() if k != "settings"} == \
            {k: v for k, v in without_source(from_file).items() if k != "settings"}
    assert kepstress.analyze(float_ms)["input"]["rounded"] == np.count_nonzero(float_ms % 1)


def test_record_100_in_float_ms_scores_as_its_interval_list():
    samples = beat_samples(MITDB / "100.atr")
    report = kepstress.analyze(np.diff(samples) / 360 * 1000)
    from_list = kepstress.analyze(RR_DIR / "mitdb_100.txt")
    assert (report["intervals"]["accepted"], report["score"]) == (2272, from_list["score"])
    assert without_source(report) == without_source(from_list)


@pytest.mark.parametrize("fs", [360, 128.5, "257.3", 1000])
def test_from_beats_converts_as_the_wfdb_reader_at_any_frequency(fs):
    atr = MITDB / "105.atr"
    assert kepstress.from_beats(beat_samples(atr), fs).tolist() == \
        kepstress.read(atr, fs=fs).tolist()


@pytest.mark.parametrize("samples, fs, error, named", [
    ([0, 293.5, 600], 360, ValueError, "samples[1] = 293.5"),
    ([0, 600, 300], 360, ValueError, "samples[2] = 300 comes before samples[1] = 600"),
    ([-3, 300], 360, ValueError, "samples[0] = -3"),
    ([0, math.nan], 360, ValueError, "samples[1] = nan"),
    ([0, 300], 0, ValueError, "fs"),
    ([0, 300], None, TypeError, "fs"),
])
def test_from_beats_names_a_sample_that_fits_no_rule(samples, fs, error, named):
    with pytest.raises(error) as raised:
        kepstress.from_beats(samples, fs)
    assert named in str(raised.value)


def test_from_beats_of_one_beat_or_none_has_no_interval():
    assert kepstress.from_beats([], 360).tolist() == kepstress.from_beats([5], 360).tolist() == []


@pytest.mark.parametrize("value, read", [(800.5, 801), (812.0, 812), (2**64, None)])
def test_monitor_add_reads_a_value_by_the_same_rule(value, read):
    monitor = kepstress.Monitor()
    monitor.add(value)
    # A value beyond 64 bits is rejected and takes no time (add_many raises for it: a list).
    assert monitor.time_ms == (read or 0)
    assert monitor.current()["count"] == (1 if read else 0)
