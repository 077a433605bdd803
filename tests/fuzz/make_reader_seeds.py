#!/usr/bin/env python3
"""Writes the seed corpus of the reader fuzzers into tests/fuzz/readers_corpus/READER/.

Each seed is one option byte, decoded as reader_checks.cpp decodes it, followed by the file:
  text    unit = b % 3 (auto, ms, s), comma = b / 3 % 3 (auto, decimal, delimiter),
          column = b / 9 % 4 (only, 1, 2, named "RR"), bytes a read of the second pass = 1 + b / 36
  wfdb    beats = b % 2 (all, normal), frequency = b / 2 % 5 (360, 250, 128.5, 1000, 1 Hz),
          bytes a read = 1 + b / 10 % 8
  hrm, header  bytes a read = 1 + b % 8
  fit     read past a CRC that does not match = b % 2, bytes a read = 1 + b / 2 % 8
  ecg_text  bytes a read = 1 + b % 8
  pmd     no option byte: the frame alone
  stream  no option byte: frames, each a count n, a time step (int32 µs) and 3n sample bytes,
          or 255, a length and that many raw bytes
Seeds are the starts of the recordings in tests/data, cut small, and hand-made files with each
structure the readers know and the faults they report.

Usage: make_reader_seeds.py [OUT_DIR]
"""

import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "tests" / "data"

# Text options.
AUTO, MS, S = 0, 1, 2
COMMA_DECIMAL, COMMA_DELIMITER = 3, 6
COLUMN_1, COLUMN_2, COLUMN_RR = 9, 18, 27
PIECE = 36  # times 0..7: one more byte a read

# WFDB word codes.
NORMAL, PVC, RHYTHM, NOTE = 1, 5, 28, 22
SKIP, NUM, SUB, CHN, AUX = 59, 60, 61, 62, 63
ALL, NORMAL_ONLY = 0, 1
HZ_360, HZ_250, HZ_128_5, HZ_1000, HZ_1 = (2 * i for i in range(5))


def text_lines(path: pathlib.Path, count: int) -> bytes:
    return b"".join(path.read_bytes().splitlines(keepends=True)[:count])


class Annotations:
    """A WFDB annotation file, word by word: 16 bits, least significant byte first."""

    def __init__(self):
        self.data = b""

    def word(self, code: int, value: int) -> "Annotations":
        self.data += struct.pack("<H", (code << 10) | (value & 0x3FF))
        return self

    def skip(self, step: int) -> "Annotations":
        bits = step & 0xFFFFFFFF
        self.word(SKIP, 0)
        self.data += struct.pack("<HH", bits >> 16, bits & 0xFFFF)
        return self

    def aux(self, text: bytes) -> "Annotations":
        self.word(AUX, len(text))
        self.data += text + (b"\0" if len(text) % 2 else b"")
        return self

    def end(self) -> bytes:
        return self.word(0, 0).data


def first_annotations(path: pathlib.Path, count: int) -> bytes:
    """The file up to its COUNT-th annotation with the words that belong to it, then an end word."""
    data = path.read_bytes()
    at = seen = 0
    while at + 2 <= len(data):
        code, value = data[at + 1] >> 2, struct.unpack_from("<H", data, at)[0] & 0x3FF
        size = 2 + (4 if code == SKIP else 0) + ((value & 0xFF) + (value & 1) if code == AUX else 0)
        if code == 0 and value == 0:
            break
        if code not in (SKIP, NUM, SUB, CHN, AUX):
            if seen == count:
                break
            seen += 1
        at += size
    return data[:at] + b"\0\0"


def text_seeds():
    rr = DATA / "rr"
    return {
        "mitdb_100_head": bytes([AUTO]) + text_lines(rr / "mitdb_100.txt", 24),
        "polar_rest_head_pieces": bytes([MS + 3 * PIECE]) + text_lines(
            rr / "polar_s810_seated_rest_6min.txt", 16),
        "seconds_points": bytes([AUTO + PIECE]) + b"0.814\n0.811\n0.7895\n1\n",
        "seconds_decimal_commas": bytes([S + COMMA_DECIMAL]) + b"0,814\n0,811\n0,79\n",
        "semicolon_table_named": bytes([COLUMN_RR]) + b"time;RR\n0;814\n0.8;811\n1.6;789\n",
        "tab_table_second_column": bytes([COLUMN_2 + 6 * PIECE]) + b"t\tRR\n0\t800\n1\t810\n",
        "comma_table_quoted_header": bytes([COLUMN_RR + COMMA_DELIMITER]) +
        b'"t","RR"\n0,800\n1,812.5\n',
        "bom_crlf_comments": bytes([AUTO + 2 * PIECE]) +
        b"\xef\xbb\xbf# exported\r\n\r\nRR\r\n800\r\n# pause\r\n  810 \r\n",
        "blank_separated_first_column": bytes([COLUMN_1]) + b"800 1.2\n  810\t\t3\n",
        "ambiguous_comma": bytes([COLUMN_1]) + b"0,8\n",
        "extremes": bytes([MS]) + b"0\n-5\n4294967295\n4294967296\n99999999999999999999\n-0\n",
        "halves_rounded": bytes([S + PIECE]) + b"0.0005\n-0.0005\n0.8125\n+1.9995\n",
        "not_numbers": bytes([AUTO]) + b"800\nnan\n1e3\n0x10\n",
        "dos_end_of_file": bytes([AUTO]) + b"800\r\n810\r\n\x1a",
        "utf16_with_mark": bytes([AUTO]) + "800\n810\n".encode("utf-16"),
        "only_comments": bytes([AUTO]) + b"# nothing\n\n   \n#\n",
        "fields_without_column": bytes([AUTO]) + b"800 810\n",
    }


def wfdb_seeds():
    wfdb = DATA / "wfdb"
    beats = Annotations()
    for code, step in [(NORMAL, 300), (NORMAL, 290), (PVC, 200), (NORMAL, 400), (NORMAL, 1023)]:
        beats.word(code, step)
    resolution = (Annotations().word(NOTE, 0).aux(b"## time resolution: 1000").word(NORMAL, 800)
                  .word(NORMAL, 810).end())
    fields = (Annotations().word(NORMAL, 300).word(NUM, 1).word(SUB, 2).word(CHN, 1)
              .word(NORMAL, 290).aux(b"odd").word(RHYTHM, 10).aux(b"(N").word(NORMAL, 5).end())
    return {
        "mit_100_atr_head": bytes([ALL + HZ_360]) + first_annotations(wfdb / "100.atr", 24),
        "mit_100_qrs_head_normal": bytes([NORMAL_ONLY + HZ_360 + 30]) + first_annotations(
            wfdb / "100.qrs", 24),
        "beats_normal_only": bytes([NORMAL_ONLY + HZ_250]) + beats.end(),
        "skip_forward_and_back": bytes([ALL + HZ_128_5 + 10]) + Annotations().word(NORMAL, 100)
        .skip(100000).word(NORMAL, 5).skip(-200000).word(NORMAL, 0).word(NORMAL, 1).end(),
        "fields_aux_rhythm": bytes([NORMAL_ONLY + HZ_1000 + 70]) + fields,
        "own_time_resolution": bytes([ALL + HZ_360]) + resolution,
        "bad_time_resolution": bytes([ALL + HZ_1]) + Annotations().word(NOTE, 0)
        .aux(b"## time resolution: -5").word(NORMAL, 8).end(),
        "no_end_word": bytes([ALL + HZ_250]) + Annotations().word(NORMAL, 250).word(NORMAL, 250).data,
        "after_end_word": bytes([ALL + HZ_250]) + Annotations().word(NORMAL, 1).end() + b"\x01\x04",
        "truncated_word": bytes([ALL + HZ_250]) + Annotations().word(NORMAL, 250).data + b"\x05",
        "truncated_skip": bytes([ALL + HZ_250]) + Annotations().word(NORMAL, 250).word(SKIP, 0)
        .data + b"\x00\x01",
        "truncated_aux": bytes([ALL + HZ_250]) + Annotations().word(NORMAL, 250).word(AUX, 9)
        .data + b"abc",
        "huge_skips_slow_clock": bytes([ALL + HZ_1]) + Annotations().word(NORMAL, 0)
        .skip(0x7FFFFFFF).word(NORMAL, 1023).skip(-0x80000000).word(NORMAL, 0).end(),
    }


def hrm_seeds():
    hrm = DATA / "polar_hrm"
    exercise = hrm / "exercise_rri.hrm"
    lines = exercise.read_bytes().splitlines(keepends=True)
    params = b"".join(lines[:24])
    start = lines.index(b"[HRData]\r\n")
    return {
        "exercise_params_and_head": bytes([0]) + params + b"".join(lines[start:start + 12]),
        "noisy_head_pieces": bytes([3]) + text_lines(hrm / "noisy_rri.hrm", 100),
        "sections_after_values": bytes([7]) +
        b"[Params]\nInterval = 238\n[HRData]\n0800\n\n 810\t\n[Note]\ntext\n[HRData]\n820\n",
        "heart_rate_mode": bytes([1]) + b"[Params]\nInterval=1\n[HRData]\n72\n",
        "interval_not_number": bytes([2]) + b"[Params]\nInterval=abc\n",
        "no_interval": bytes([0]) + b"[Params]\nVersion=106\n[HRData]\n800\n",
        "no_values_section": bytes([5]) + b"[Params]\r\nInterval=238\r\n[Note]\r\n",
        "value_not_number": bytes([4]) + b"[Params]\nInterval=238\n[HRData]\n800\n81O\n",
        "huge_value": bytes([6]) + b"[Params]\nInterval=238\n[HRData]\n99999999999999999999\n",
    }


# FIT files: options = b % 2 (1: read past a CRC that does not match), bytes a read = 1 + b / 2 % 8.
FIT_HRV, FIT_EVENT, FIT_RECORD = 78, 21, 20


def fit_crc(data: bytes) -> int:
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


class FitFile:
    """The records of one FIT file, wrapped in a header and the CRCs by bytes()."""

    def __init__(self):
        self.records = b""

    def define(self, local: int, number: int, fields, big_endian=False, developer=()) -> "FitFile":
        self.records += bytes([0x40 | (0x20 if developer else 0) | local, 0, int(big_endian)])
        self.records += struct.pack(">H" if big_endian else "<H", number) + bytes([len(fields)])
        for field, size in fields:
            self.records += bytes([field, size, 0x84])
        if developer:
            self.records += bytes([len(developer)])
            for index, size in enumerate(developer):
                self.records += bytes([index, size, 0])
        return self

    def data(self, local: int, fields: bytes, time_offset=None) -> "FitFile":
        header = local if time_offset is None else 0x80 | local << 5 | (time_offset & 0x1F)
        self.records += bytes([header]) + fields
        return self

    def bytes(self, long_header=True) -> bytes:
        header = bytes([14 if long_header else 12, 0x20]) + struct.pack("<HI", 2100, len(self.records))
        header += b".FIT"
        if long_header:
            header += struct.pack("<H", fit_crc(header))
        body = header + self.records
        return body + struct.pack("<H", fit_crc(body))


def intervals(*ms, big_endian=False) -> bytes:
    return b"".join(struct.pack(">H" if big_endian else "<H", value) for value in ms)


def fit_seeds():
    activity = lambda: FitFile().define(0, FIT_HRV, [(0, 10)]).define(1, FIT_RECORD, [(253, 4), (3, 1)])
    good = activity().data(0, intervals(800, 810, 0xFFFF, 0xFFFF, 0xFFFF)).bytes()
    bad_crc = bytearray(good)
    bad_crc[-1] ^= 0x40
    return {
        "bike_whole": bytes([0]) + (DATA / "fit" / "garmin-edge-820-bike.fit").read_bytes(),
        "run_head": bytes([3]) + (DATA / "fit" / "garmin-fenix-5-run.fit").read_bytes()[:1500],
        "padding_and_records": bytes([2]) + activity()
        .data(0, intervals(800, 810, 0xFFFF, 0xFFFF, 0xFFFF))
        .data(1, struct.pack("<I", 1000000000) + b"\x48")
        .data(0, intervals(820, 0xFFFF, 830, 840, 850)).bytes(),
        "short_header": bytes([4]) + activity().data(0, intervals(1, 2, 3, 4, 5)).bytes(False),
        "big_endian": bytes([6]) + FitFile().define(3, FIT_HRV, [(1, 2), (0, 4)], True)
        .data(3, intervals(0x0102, 0x0312, 0x0405, big_endian=True)).bytes(),
        "developer_fields": bytes([8]) + FitFile().define(2, FIT_HRV, [(0, 4)], False, (3, 1))
        .data(2, intervals(700, 710) + b"\x4e\0\0\x4e").bytes(),
        "compressed_times": bytes([10]) + FitFile().define(1, FIT_RECORD, [(253, 4)])
        .define(2, FIT_EVENT, [(0, 1), (1, 1)]).define(3, FIT_HRV, [(0, 2)])
        .data(1, struct.pack("<I", 1000000030)).data(2, b"\0\0", 3).data(3, intervals(900), 4).bytes(),
        "chained": bytes([12]) + good + FitFile().define(0, FIT_HRV, [(0, 2)]).data(0, intervals(620)).bytes(),
        "undefined_type": bytes([14]) + activity().data(5, b"x").bytes(),
        "bad_crc_refused": bytes([0]) + bytes(bad_crc),
        "bad_crc_read": bytes([1]) + bytes(bad_crc),
        "no_hrv": bytes([5]) + FitFile().define(1, FIT_RECORD, [(253, 4)]).data(1, b"abcd").bytes(),
        "cut_short": bytes([7]) + good[:40],
    }


def header_seeds():
    return {
        "mit_100": bytes([0]) + (DATA / "wfdb" / "100.hea").read_bytes(),
        "counter_frequency": bytes([3]) + b"100 2 360/1 650000\n",
        "fractional_crlf": bytes([1]) + b"\r\n# note\r\nrec\t1  128.5\r\n",
        "no_frequency_field": bytes([2]) + b"rec 1\n",
        "only_comments": bytes([4]) + b"# a\n\n  \t\n",
        "zero_frequency": bytes([5]) + b"rec 1 0\n",
        "not_a_frequency": bytes([6]) + b"rec 1 fast\n",
        "too_precise": bytes([7]) + b"rec 1 360.0000001\nrec 1 250\n",
    }


def ecg_text_seeds():
    strap = DATA / "polar_h10" / "polar_h10_ecg_first_3min.csv"
    return {
        "strap_head": bytes([0]) + text_lines(strap, 300),
        "strap_head_pieces": bytes([5]) + text_lines(strap, 40),
        "seconds_microvolts_named": bytes([1]) +
        b"time [s],ecg [uV]\n0.000,10\n0.004,-20\n0.008,30\n0.012,40\n",
        "semicolons_decimal_commas": bytes([2]) + b"timestamp;ECG\n1000;0,5\n1008;-0,25\n1016;1\n",
        "microvolts_by_size_empty_cell": bytes([3]) + b"time,ecg\n0,100\n2,\n4,300\n6,-400\n",
        "gap_and_time_back": bytes([4]) + b"time,ecg\n0,1\n10,2\n20,3\n1020,4\n1030,5\n15,6\n25,7\n",
        "quoted_tabs_crlf": bytes([6]) +
        b'# exported\r\n"time [ms]"\t"voltage [mV]"\r\n0\t0.1\r\n4\t0.2\r\n8\t0.3\r\n',
        "bad_value": bytes([7]) + b"time,ecg\n0,1\n4,x\n8,2\n",
        "short_row": bytes([0]) + b"time,other,ecg\n0,a,1\n4,b\n",
        "no_rate": bytes([1]) + b"time,ecg\n0,1\n1000000000000,2\n",
        "no_header": bytes([2]) + b"1,2\n3,4\n",
        "saved_stream_gap": bytes([3]) + b"time,ecg,hr,rr\n" + b"".join(
            b"%d,%d.%03d,,\n" % (1714920600006020096 + 7683000 * (i + (40 if i >= 20 else 0)),
                                  i % 3, (i * 37) % 1000) for i in range(40)),
    }


def pmd_seeds():
    """The frames of the decoder's table of cases, as they are."""
    seeds = {}
    cases = ROOT / "tests" / "readers" / "pmd_ecg_cases.txt"
    for number, line in enumerate(cases.read_text(encoding="utf-8").splitlines(), 1):
        if line and not line.startswith("#"):
            frame = line.split("|")[0].strip()
            seeds[f"case_line_{number}"] = b"" if frame == "''" else bytes.fromhex(frame)
    return seeds


def stream_seeds():
    """Frames of the strap recording's start as the stream target makes them (a count, a time
    step in µs, the samples), one lost and one with its time stamp going back, and a frame given
    as raw bytes."""
    rows = (DATA / "polar_h10" / "polar_h10_ecg_first_3min.csv").read_text().splitlines()[1:1 + 36 * 20]
    samples = [(int(t), int(v.replace(".", ""))) for t, v, *_ in (row.split(",") for row in rows)]

    def frames(counts, steps_us):
        out, first = b"", 0
        for count, step in zip(counts, steps_us):
            body = b"".join((uv & 0xFFFFFF).to_bytes(3, "little")
                            for _, uv in samples[first:first + count])
            out += bytes([count]) + step.to_bytes(4, "little", signed=True) + body
            first += count
        return out

    step = 36 * 7683  # µs: 36 samples at the strap's real rate
    return {
        "strap_frames": frames([36] * 20, [0] + [step] * 19),
        "frame_lost": frames([36] * 20, [0] + [step] * 9 + [2 * step] + [step] * 9),
        "time_stamp_back": frames([36] * 20, [0] + [step] * 9 + [-2_000_000, 2_000_000 + step] +
                                  [step] * 8),
        "raw_compressed_frame": frames([36] * 5, [0] + [step] * 4) +
        bytes([255, 13]) + bytes(9) + bytes([0x80, 1, 2, 3]) + frames([36] * 5, [step] * 5),
    }


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "readers_corpus"
    for reader, seeds in [("text", text_seeds()), ("wfdb", wfdb_seeds()), ("hrm", hrm_seeds()),
                          ("fit", fit_seeds()), ("header", header_seeds()), ("pmd", pmd_seeds()),
                          ("ecg_text", ecg_text_seeds()), ("stream", stream_seeds())]:
        folder = out / reader
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
