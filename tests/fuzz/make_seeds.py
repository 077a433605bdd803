#!/usr/bin/env python3
"""Writes the seed corpus of the analyzer fuzzer into tests/fuzz/corpus/.

Each seed is a readable list of operations, encoded the way fuzz_ops.cpp decodes its input:
one construction byte (odd: constructor with window, then the window argument), then per
operation one code byte followed by its arguments. An int argument is a mode byte below 160
choosing from the decoder's list of special values (by position), 160 with a 16-bit value, or
208 with a 32-bit value; all little-endian.

Usage: make_seeds.py [OUT_DIR]
"""

import pathlib
import struct
import sys

(INITIALIZE, ADD_RRI, ADD_RUN, GET_SUM, CALC_MEAN_AND_STD, REMOVE_OUTLIER, CALC_RMSSD,
 CALC_STRESS_SCORE, GET_STRESS_SCORE_INDEX, GET_STRESS_INDEX, ADD_DUMMY_DATA, GET_STRESS_DB,
 IS_VALIDE_RRI) = range(13)

# Positions in the decoder's special-value lists.
WINDOWS = [-2**31, -2**31 + 1, -30000, -1, 0, 1, 349, 350, 800, 1550, 2400, 30000, 60000,
           2**31 - 2, 2**31 - 1]
AGES = [-2**31, -1, 0, 9, 10, 19, 20, 29, 30, 39, 40, 49, 50, 59, 60, 69, 70, 79, 80, 89, 90, 99,
        35, 47, 66, 100000, 2**31 - 1]
SELECTORS = [0, 1, 2, -1, -2**31, 2**31 - 1]
DEMO_SETS = [0, 1, -1, 2, -2**31, 2**31 - 1]
RRI_SPECIALS = [0, 1, 349, 350, 351, 800, 1549, 1550, 1551, 65535, 0x7fffffff, 0x80000000,
                0xffffffff, 2**32 - 350]
DOUBLE_SPECIALS = ["nan", "-nan", "inf", "-inf", 9999.0, -9999.0, "below 9999", "above -9999",
                   -3.0, -2.0, "below -2", -1.5, -1.0, "below -1", 0.0, -0.0, "below 1", 1.0, 2.0,
                   "below 2", 3.0, "DBL_MIN", "denorm_min", "DBL_MAX", "-DBL_MAX"]
SHAPES = {"equal": 0, "alternating": 1, "ramp": 2, "jitter": 3}


def int_arg(value: int, specials: list) -> bytes:
    if value in specials:
        return bytes([specials.index(value)])
    if -2**15 <= value < 2**15:
        return bytes([160]) + struct.pack("<h", value)
    return bytes([208]) + struct.pack("<i", value)


def rri_arg(value: int) -> bytes:
    if value in RRI_SPECIALS:
        return bytes([128 + RRI_SPECIALS.index(value)])
    if 330 <= value <= 1570:
        return bytes([0]) + struct.pack("<H", value - 330)
    return bytes([192]) + struct.pack("<I", value & 0xFFFFFFFF)


def double_arg(value: float) -> bytes:
    return bytes([160]) + struct.pack("<d", value)


def construct(window=None) -> bytes:
    return bytes([0]) if window is None else bytes([1]) + int_arg(window, WINDOWS)


def initialize(window: int) -> bytes:
    return bytes([INITIALIZE]) + int_arg(window, WINDOWS)


def add(*values: int) -> bytes:
    return b"".join(bytes([ADD_RRI]) + rri_arg(v) for v in values)


def run(shape: str, count: int, base: int, spread: int = 0, seed: int = 1) -> bytes:
    return (bytes([ADD_RUN]) + struct.pack("<H", count - 1) + bytes([SHAPES[shape]]) +
            struct.pack("<H", base - 300) + bytes([spread]) + struct.pack("<I", seed))


def score(age: int, selector: int) -> bytes:
    return bytes([CALC_STRESS_SCORE]) + int_arg(age, AGES) + int_arg(selector, SELECTORS)


def score_index(value: float) -> bytes:
    return bytes([GET_STRESS_SCORE_INDEX]) + double_arg(value)


def score_index_specials() -> bytes:
    return b"".join(bytes([GET_STRESS_SCORE_INDEX, i]) for i in range(len(DOUBLE_SPECIALS)))


def stress_db(selector: int, age: int) -> bytes:
    return bytes([GET_STRESS_DB]) + int_arg(selector, SELECTORS) + int_arg(age, AGES)


def dummy(set_number: int) -> bytes:
    return bytes([ADD_DUMMY_DATA]) + int_arg(set_number, DEMO_SETS)


def queries() -> bytes:
    return bytes([GET_SUM, CALC_RMSSD, GET_STRESS_INDEX, CALC_MEAN_AND_STD, REMOVE_OUTLIER])


SEEDS = {
    "demo-set-scores": construct() + dummy(0) + score(35, 0) + score(72, 1) + queries() +
    dummy(1) + dummy(-1) + score(19, 2),
    "eleventh-interval": construct(0) + run("equal", 10, 800) + add(1550) + queries() +
    initialize(0) + run("equal", 9, 800) + add(1550) + queries() + score(35, 0),
    "bounds-and-extremes": construct(-2**31) + add(0, 349, 350, 1550, 1551, 0xffffffff,
                                                   0x80000000, 2**32 - 350, 1, 65535) +
    score(-2**31, -2**31) + initialize(2**31 - 1) + add(800, 810, 800) + score(2**31 - 1, 1) +
    score(0, 2**31 - 1) + initialize(-1) + add(350, 1550, 350) + score(-1, 0) + queries(),
    "score-index-edges": construct(30000) + add(812, 790, 845) + score(35, 0) +
    score_index_specials() + score_index(1234.5) + score_index(-2.5) +
    add(100) + bytes([GET_STRESS_INDEX]) + add(800) + bytes([GET_STRESS_INDEX]) + score(47, 1),
    "norm-databases": construct() + b"".join(stress_db(s, a) for s in SELECTORS for a in AGES) +
    stress_db(1, -123456) + stress_db(7, 123456),
    "long-jitter-filtering": construct(30000) + run("jitter", 2500, 820, 120, 12345) +
    score(35, 0) + queries() + run("alternating", 600, 700, 255) + score(66, 1) +
    bytes([IS_VALIDE_RRI]) + rri_arg(1551),
    "ramp-out-of-range": construct(0) + run("ramp", 3000, 1200, 40) + queries() + score(20, 1) +
    initialize(800) + run("jitter", 400, 1500, 200, 99) + queries(),
    "window-reached-exactly": construct(2400) + add(800, 800, 800) + score(30, 1) + add(801) +
    initialize(1550) + add(775, 775) + score_index(-2.0),
    "equal-then-outliers": construct(2400) + run("equal", 40, 900) + add(1550, 350, 1550) +
    queries() + score(90, 0) + add(350) + score(9, 1) + initialize(60000) + dummy(0) +
    dummy(0) + score(50, 0),
}


def main() -> None:
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent /
                       "corpus")
    out.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (out / f"{name}.bin").write_bytes(data)


if __name__ == "__main__":
    main()
