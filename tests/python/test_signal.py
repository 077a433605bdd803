"""kepstress.read_signal and signal records as inputs of analyze, sliding and analyze_many."""
from pathlib import Path

import numpy as np
import pytest

import kepstress

DATA = Path(__file__).parents[1] / "data"
RECORD = DATA / "wfdb_signal" / "100.hea"


def decode_212(raw):
    """Format 212 by arithmetic, apart from the reader: two 12-bit samples in three bytes."""
    b = np.frombuffer(raw, dtype=np.uint8).astype(np.int64).reshape(-1, 3)
    first = b[:, 0] + 256 * (b[:, 1] % 16)
    second = b[:, 2] + 256 * (b[:, 1] // 16)
    samples = np.stack([first, second], axis=1).reshape(-1)
    return np.where(samples >= 2048, samples - 4096, samples)


def test_read_signal_gives_every_signal_in_physical_units():
    record = kepstress.read_signal(RECORD)
    adc = decode_212((DATA / "wfdb_signal" / "100.dat").read_bytes()).reshape(-1, 2)
    assert record["format"] == "wfdb-signal"
    assert [s["label"] for s in record["signals"]] == ["MLII", "V5"]
    for index, signal in enumerate(record["signals"]):
        assert signal["rate_hz"] == 360.0 and signal["unit"] == "mV"
        assert signal["values"].dtype == np.float64
        np.testing.assert_array_equal(signal["values"], (adc[:, index] - 1024) / 200.0)
    assert record["warnings"] == []


def test_read_signal_keeps_only_the_signals_asked_for_and_the_annotations():
    record = kepstress.read_signal(RECORD, signals=["V5"])
    assert [s["index"] for s in record["signals"]] == [1]
    edf = kepstress.read_signal(DATA / "edf" / "test_subsecond.edf")
    assert edf["start"].year == 2020
    assert [a["text"] for a in edf["annotations"]] == ["XLSpike", "Clip Note", "XLEvent",
                                                      "XLSpike"]
    with pytest.raises(kepstress.ReadError, match='no signal "ECG"'):
        kepstress.read_signal(RECORD, signals=["ECG"])
    with pytest.raises(kepstress.ReadError, match="not a signal record"):
        kepstress.read_signal(DATA / "rr" / "mitdb_100.txt")


@pytest.mark.parametrize("lead, label", [(None, "MLII"), ("V5", "V5"), (1, "V5")])
def test_analyze_detects_the_beats_of_a_signal_record(lead, label):
    report = kepstress.analyze(RECORD, lead=lead)
    assert report["input"]["format"] == "wfdb-signal"
    assert report["input"]["lead"] == label
    assert report["intervals"]["read"] == report["input"]["beats_detected"] - 1


def test_a_record_without_an_ecg_lead_names_its_signals():
    with pytest.raises(kepstress.ReadError, match=r'no ECG lead among the signals 0 "squarewave"'):
        kepstress.analyze(DATA / "edf" / "test_generator.edf")
    report = kepstress.analyze(DATA / "edf" / "test_generator.edf", lead="sine 1 Hz")
    assert report["input"]["lead"] == "sine 1 Hz"


def test_sliding_and_analyze_many_take_signal_records():
    rows = kepstress.sliding(RECORD, "5m")
    assert len(rows["value_ms"]) == kepstress.analyze(RECORD)["intervals"]["read"]
    frame = kepstress.analyze_many([RECORD, DATA / "polar_h10" / "polar_h10_ecg_first_3min.csv"],
                                   workers=2)
    assert list(frame["input.format"]) == ["wfdb-signal", "ecg-text"]
    assert frame["error"].isna().all()
    assert abs(frame["input.rate_hz"][1] - 130.16) < 0.05
