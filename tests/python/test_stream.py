"""A chest strap's raw ECG stream through kepstress: its frames decoded by the C++ decoder, over the
table of cases the C++ and Java tests share, and the live stream over the shared strap recording's
frames giving the native stream's beats, intervals, figures and breaks exactly."""

import sys
from pathlib import Path

import numpy as np
import pytest

import kepstress

sys.path.insert(0, str(Path(__file__).parents[1] / "stream"))
from ecg_frames import WINDOW_MS, case_rows, native_updates, strap_frames  # noqa: E402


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


@pytest.mark.parametrize("dropped", [None, 100])
def test_stream_gives_the_native_streams_beats_intervals_and_figures(tmp_path, dropped):
    frames = strap_frames(dropped=dropped)
    stream = kepstress.EcgStream(window_ms=WINDOW_MS)
    updates = [stream.add_frame(frame) for frame in frames] + [stream.finish()]
    native = native_updates(frames, tmp_path)
    assert len(updates) == len(native)
    beats = 0
    for update, expected in zip(updates, native):
        assert update["skipped"] is None
        assert [[s, t] for s, t in zip(update["beat_samples"].tolist(),
                                       update["beats_ns"].tolist())] == expected["beats"]
        got = [{"ms": ms, "leftOutMs": left, "accepted": bool(ok), "figures": figures}
               for ms, left, ok, figures in zip(update["intervals_ms"].tolist(),
                                                update["left_out_ms"].tolist(),
                                                update["accepted"], update["figures"])]
        assert got == expected["intervals"]
        assert [[b["kind"], b["sample"]] for b in update["breaks"]] == expected["breaks"]
        beats += len(update["beats_ns"])
    assert beats > 100
    breaks = [b for update in updates for b in update["breaks"]]
    assert len(breaks) == (0 if dropped is None else 1)
    assert abs(stream.rate_hz - 130.16) < 0.01
    last = [figures for update in updates for figures in update["figures"]][-1]
    assert stream.current() == last


def test_stream_skips_a_refused_frame_with_its_reason_and_saves_its_samples():
    frames = strap_frames()
    stream = kepstress.EcgStream()
    first = stream.add_frame(frames[0])
    assert first["skipped"] is None
    rows = [row.split(",") for row in first["saved"].splitlines()]
    assert [int(row[0]) for row in rows] == first["times_ns"].tolist()
    assert [int(row[1].replace(".", "")) for row in rows] == first["samples_uv"].tolist()
    assert all(row[2:] == ["", ""] for row in rows)
    assert kepstress.SAVED_STREAM_HEADER == "time,ecg,hr,rr\n"
    compressed = bytearray(frames[1])
    compressed[9] = 0x80
    skipped = stream.add_frame(bytes(compressed))
    assert "delta-compressed" in skipped["skipped"] and "byte 9" in skipped["skipped"]
    assert len(skipped["times_ns"]) == 0
    after = stream.add_frame(frames[2])
    assert [b["kind"] for b in after["breaks"]] == ["gap"]
