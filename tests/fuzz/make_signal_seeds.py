#!/usr/bin/env python3
"""Writes the seed corpus of the signal reader fuzzers into tests/fuzz/readers_corpus/READER/.

  wfdb_signal  one option byte (bytes a read of the second pass = 1 + b % 8), the record header,
               a 0 byte, then the bytes that every signal file the header names holds.
  edf          one option byte (the same), then the file.
Seeds are the starts of the records in tests/data/wfdb_signal and tests/data/edf, cut small, and
hand-made files with each structure the readers know and the faults they report.

Usage: make_signal_seeds.py [OUT_DIR]
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data" / "wfdb_signal"
EDF_DATA = ROOT / "tests" / "data" / "edf"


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


def edf_file(signals, data, reserved=b"EDF+C", records=b"1", bdf=False) -> bytes:
    """An EDF file: signals are (label, pmin, pmax, dmin, dmax, samples per record)."""
    def pad(text, width):
        return text[:width].ljust(width)
    count = len(signals)
    head = (b"\xffBIOSEMI" if bdf else pad(b"0", 8)) + pad(b"X X X X", 80)
    head += pad(b"Startdate 02-MAR-2004 X X X", 80) + b"02.03.0410.20.30"
    head += pad(str(256 * (count + 1)).encode(), 8) + pad(reserved, 44) + pad(records, 8)
    head += pad(b"1", 8) + pad(str(count).encode(), 4)
    fields = [(0, 16), (None, 80), (b"mV", 8), (1, 8), (2, 8), (3, 8), (4, 8), (None, 80),
              (5, 8), (None, 32)]
    for source, width in fields:
        for signal in signals:
            value = signal[source] if isinstance(source, int) else (source or b"")
            head += pad(value, width)
    return head + data


def edf_seeds() -> dict:
    ecg = (b"ECG", b"-1", b"1", b"-128", b"128", b"2")
    lists = (b"EDF Annotations", b"-1", b"1", b"-32768", b"32767", b"8")
    def tal(text):
        return text.ljust(16, b"\0")
    seeds = {}
    for name, cut in (("test_subsecond.edf", 768 + 2 * 296), ("test_generator.bdf", 1792 + 200)):
        seeds[name.replace(".", "_") + "_start"] = bytes([len(seeds)]) + (EDF_DATA / name).read_bytes()[:cut]
    hand_made = {
        "plain": edf_file([ecg, (b"Resp", b"0", b"1", b"0", b"4", b"1")],
                          b"\x80\xff\x80\x00\x02\x00" * 2, reserved=b"", records=b"2"),
        "discontinuous": edf_file([ecg, lists], b"\x00\x00\x40\x00" + tal(b"+0\x14\x14\0") +
                                  b"\x80\x00\x80\xff" + tal(b"+5.5\x15" + b"0.25\x14Beat\x14\0"),
                                  reserved=b"EDF+D", records=b"2"),
        "bdf": edf_file([(b"ECG", b"-8388608", b"8388607", b"-8388608", b"8388607", b"3"),
                         (b"BDF Annotations", b"-1", b"1", b"-8388608", b"8388607", b"3")],
                        b"\x00\x00\x80\xff\xff\xff\xff\xff\x7f" + b"+0\x14\x14\0".ljust(9, b"\0"),
                        reserved=b"BDF+C", bdf=True),
        "unknown_count": edf_file([ecg], b"\x01\x00\x02\x00\x03\x00", reserved=b"", records=b"-1"),
        "cut_short": edf_file([ecg, lists], b"\x01\x00\x02\x00+0\x14", records=b"1"),
        "not_following_on": edf_file([ecg, lists], b"\x01\x00\x02\x00" + tal(b"+0\x14\x14\0") +
                                     b"\x01\x00\x02\x00" + tal(b"+3\x14\x14\0"), records=b"2"),
        "bad_onset": edf_file([ecg, lists], b"\x01\x00\x02\x00" + tal(b"0\x14\x14\0")),
        "bad_signal_field": edf_file([ecg, (b"EDF Annotations", b"low", b"1", b"-32768", b"32767", b"8")],
                                     b""),
    }
    for index, (name, seed) in enumerate(hand_made.items()):
        seeds[name] = bytes([index]) + seed
    return seeds


def main() -> None:
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tests/fuzz/readers_corpus"
    folder = out / "wfdb_signal"
    folder.mkdir(parents=True, exist_ok=True)
    for name, seed in wfdb_seeds().items():
        (folder / name).write_bytes(seed)
    folder = out / "edf"
    folder.mkdir(parents=True, exist_ok=True)
    for name, seed in edf_seeds().items():
        (folder / name).write_bytes(seed)


if __name__ == "__main__":
    main()
