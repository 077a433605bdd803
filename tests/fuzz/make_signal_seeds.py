#!/usr/bin/env python3
"""Writes the seed corpus of the signal reader fuzzers into tests/fuzz/readers_corpus/READER/.

  wfdb_signal  one option byte (bytes a read of the second pass = 1 + b % 8), the record header,
               a 0 byte, then the bytes that every signal file the header names holds.
Seeds are the starts of the records in tests/data/wfdb_signal, cut small, and hand-made records
with each structure the reader knows and the faults it reports.

Usage: make_signal_seeds.py [OUT_DIR]
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data" / "wfdb_signal"


def header_lines(path: pathlib.Path, frames: int) -> bytes:
    """The record's header with its sample count set to `frames` (checksums then fail)."""
    lines = path.read_text().splitlines()
    record = lines[0].split()
    record[3] = str(frames)
    return (" ".join(record) + "\n" + "\n".join(lines[1:]) + "\n").encode()


def wfdb_seed(option: int, header: bytes, data: bytes) -> bytes:
    return bytes([option]) + header + b"\0" + data


def wfdb_seeds() -> dict:
    seeds = {
        "mit_100_start": wfdb_seed(3, header_lines(DATA / "100.hea", 40),
                                   (DATA / "100.dat").read_bytes()[:120]),
        "svdb_800_start": wfdb_seed(0, header_lines(DATA / "800.hea", 30),
                                    (DATA / "800.dat").read_bytes()[:90]),
        "ludb_1_start": wfdb_seed(5, header_lines(DATA / "1.hea", 4),
                                  (DATA / "1.dat").read_bytes()[:96]),
    }
    hand_made = {
        "odd_212_half_group": (b"r 1 100\nr.dat 212 1\n", b"\x01\xf0\xff\x05\x00"),
        "three_signals_212": (b"r 3 100 2\nr.dat 212 1\nr.dat 212 1\nr.dat 212 1\n",
                              b"\x01\xf0\xff\xff\x87\x00\x01\xf0\xff"),
        "two_files": (b"r 3 250 2\na.dat 16 10(5)/uV\na.dat 16 2\nb.dat 80 4(-2)\n",
                      b"\x0f\x00\xfe\xff\x19\x00\x00\x00"),
        "frame_and_offset": (b"r 2 50 2\nr.dat 16x2+3 1\nr.dat 16 1\n",
                             b"xyz\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00"),
        "formats": (b"r 4 10 2\na 61 1\nb 160 1\nc 24 1\nd 32 1\n", bytes(range(40))),
        "fields_and_time": (b"rec 2 360/720(10) 4 10:20:30.5 02/03/2004\n"
                            b"rec.dat 16 100(7)/uV 12 3 9 -1 0 chest lead\nrec.dat 16\n",
                            bytes(range(16))),
        "checksum": (b"r 1 100 3\nr.dat 16 1 16 0 1 7 0 lead\n", b"\x01\x00\x02\x00\x03\x00"),
        "cut_short": (b"r 1 100 4\nr.dat 16 1\n", b"\x01\x00\x02\x00\x03\x00"),
        "unsupported": (b"r 1\nr.dat 310 1\n", b"\x01\x02\x03"),
        "segments": (b"r/2 1 360\nr_1 1\nr_2 1\n", b""),
        "bad_gain": (b"r 1\n\nr.dat 16 2x0\n", b"\x01\x00"),
        "bad_time": (b"r 1 360 2 25:00:00 40/13/2000\nr.dat 16\n", b"\x01\x00\x02\x00"),
    }
    for index, (name, (header, data)) in enumerate(hand_made.items()):
        seeds[name] = wfdb_seed(index, header, data)
    return seeds


def main() -> None:
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tests/fuzz/readers_corpus"
    folder = out / "wfdb_signal"
    folder.mkdir(parents=True, exist_ok=True)
    for name, seed in wfdb_seeds().items():
        (folder / name).write_bytes(seed)


if __name__ == "__main__":
    main()
