"""ECG data frames for the Python and page tests of the decoder and the live stream: the table of
frame cases the C++ and Java tests share, the shared strap recording as the strap's frames, and
the native stream's updates over frames (stream_replay, named by KEP_STREAM_REPLAY)."""

import json
import os
import random
import subprocess
from pathlib import Path

TESTS = Path(__file__).parents[1]
CASES = TESTS / "readers" / "pmd_ecg_cases.txt"
STRAP_RECORDING = Path("polar_h10") / "polar_h10_ecg_first_3min.csv"
EPOCH_UNIX_NS = 946_684_800 * 10**9  # the frames' epoch, 2000-01-01T00:00:00Z
STRAP_FRAME = 73  # samples in each of the strap's frames
WINDOW_MS = 120_000


def case_rows():
    """A row per frame of the table: (its bytes, "ok" or "refused", the verdict's columns)."""
    rows = []
    for line in CASES.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            frame, verdict, *rest = (column.strip() for column in line.split("|"))
            rows.append((b"" if frame == "''" else bytes.fromhex(frame), verdict, *rest))
    return rows


def strap_samples(data_dir):
    """The shared strap recording's first 3 minutes: (time in ns since 1970, µV) a sample."""
    rows = (data_dir / STRAP_RECORDING).read_text().splitlines()[1:]
    return [(int(t), int(round(float(v) * 1000))) for t, v, *_ in (r.split(",") for r in rows)]


def frame_of(samples):
    stamp = samples[-1][0] - EPOCH_UNIX_NS
    body = b"".join((uv & 0xFFFFFF).to_bytes(3, "little") for _, uv in samples)
    return bytes([0]) + stamp.to_bytes(8, "little") + bytes([0]) + body


def strap_frames(data_dir=TESTS / "data", seed=0, dropped=None, moved=None):
    """Frames of random sizes (seed 0: of the strap's 73 samples), one dropped or one moved."""
    rng = random.Random(seed)
    samples, frames, first = strap_samples(data_dir), [], 0
    while first < len(samples):
        count = STRAP_FRAME if seed == 0 else rng.randint(1, 160)
        frames.append(frame_of(samples[first:first + count]))
        first += count
    if moved is not None:
        index, by_ns = moved
        stamp = int.from_bytes(frames[index][1:9], "little") + by_ns
        frames[index] = frames[index][:1] + stamp.to_bytes(8, "little") + frames[index][9:]
    if dropped is not None:
        del frames[dropped]
    return frames


def native_updates(frames, tmp_path):
    listed = tmp_path / "frames.txt"
    listed.write_text("".join(frame.hex() + "\n" for frame in frames))
    out = subprocess.run([os.environ["KEP_STREAM_REPLAY"], str(listed), str(WINDOW_MS)],
                         capture_output=True, check=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]
