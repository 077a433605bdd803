"""A chest strap's raw ECG stream through kepstress: its frames decoded by the C++ decoder, over the
table of cases the C++ and Java tests share."""

from pathlib import Path

import numpy as np
import pytest

import kepstress

CASES = Path(__file__).parents[1] / "readers" / "pmd_ecg_cases.txt"


def case_rows():
    rows = []
    for line in CASES.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            frame, verdict, *rest = (column.strip() for column in line.split("|"))
            rows.append((b"" if frame == "''" else bytes.fromhex(frame), verdict, *rest))
    return rows


DECODED = [row for row in case_rows() if row[1] == "ok"]
REFUSED = [row for row in case_rows() if row[1] == "refused"]


def test_the_table_of_cases_is_read():
    assert len(DECODED) > 4 and len(REFUSED) > 10


@pytest.mark.parametrize("frame, verdict, time_stamp, samples", DECODED)
def test_decodes_the_time_stamp_and_the_microvolts(frame, verdict, time_stamp, samples):
    decoded_time, microvolts = kepstress.decode_pmd_ecg(frame)
    assert decoded_time == int(time_stamp)
    assert microvolts.dtype == np.int32
    assert microvolts.tolist() == [int(value) for value in samples.split()]


@pytest.mark.parametrize("frame, verdict, offset, words", REFUSED)
def test_refuses_naming_the_byte(frame, verdict, offset, words):
    with pytest.raises(ValueError, match=f"byte {offset}|has {offset} byte"):
        kepstress.decode_pmd_ecg(frame)
    with pytest.raises(ValueError) as refused:
        kepstress.decode_pmd_ecg(frame)
    assert words in str(refused.value)


@pytest.mark.parametrize("kind", [bytes, bytearray, memoryview,
                                  lambda b: np.frombuffer(b, dtype=np.uint8)])
def test_takes_every_kind_of_bytes(kind):
    frame, _, time_stamp, samples = DECODED[0]
    decoded_time, microvolts = kepstress.decode_pmd_ecg(kind(frame))
    assert (decoded_time, microvolts.tolist()) == (int(time_stamp), [int(v) for v in samples.split()])


@pytest.mark.parametrize("not_bytes", [np.zeros(13, dtype=np.int32), np.zeros((13, 1), np.uint8),
                                       np.zeros(26, np.uint8)[::2]])
def test_refuses_what_is_not_a_run_of_bytes(not_bytes):
    with pytest.raises(TypeError):
        kepstress.decode_pmd_ecg(not_bytes)


def test_start_command_asks_for_ecg_at_130_hz_and_14_bits():
    start = kepstress.PMD_START_ECG
    assert start[:2] == bytes([2, 0])  # start, measurement type ECG
    assert int.from_bytes(start[4:6], "little") == 130
    assert int.from_bytes(start[8:10], "little") == 14
    assert kepstress.PMD_STOP_ECG == bytes([3, 0])
