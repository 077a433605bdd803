"""kepstress.Analyzer: the engine's results bit for bit, and values rejected as the bridge would."""

import decimal
import math
import subprocess
import sys

import numpy as np
import pytest

import kepstress
from conftest import AGES, load_recording, recording_paths, run_engine

INT_MAX = 2**31 - 1


def replay_in_python(values, window_ms):
    analyzer = kepstress.Analyzer(window_ms)
    totals, rmssd, score, index = [], [], [], []
    for value in values:
        totals.append(analyzer.add_rri(value))
        rmssd.append(analyzer.rmssd())
        score.append(analyzer.score(35, 0))
        index.append(analyzer.index())
    return analyzer, totals, rmssd, score, index


def assert_same_as_engine(values, window_ms):
    engine = run_engine(values, window_ms)
    analyzer, totals, rmssd, score, index = replay_in_python(values, window_ms)
    assert totals == engine.totals
    # Exact equality of doubles: the same bits, not merely close.
    assert rmssd == engine.rmssd
    assert score == engine.score
    assert index == engine.index
    assert analyzer.series.tolist() == engine.series
    for (age, db), expected in engine.final_scores.items():
        assert analyzer.score(age, db) == expected

    batch = kepstress.Analyzer(window_ms)
    assert batch.add_rris(np.asarray(values)).tolist() == engine.totals
    assert batch.series.tolist() == engine.series


@pytest.mark.parametrize("path", recording_paths(), ids=lambda path: path.name)
@pytest.mark.parametrize("window_ms", [30000, 0])
def test_recordings_match_the_engine(path, window_ms):
    assert_same_as_engine(load_recording(path), window_ms)


@pytest.mark.parametrize("seed", range(6))
def test_random_series_match_the_engine(seed):
    rng = np.random.default_rng(seed)
    count = int(rng.integers(1, 3000))
    # Heart-like beats with ectopic beats and implausible values, over windows of every kind.
    values = np.clip(800 + np.cumsum(rng.integers(-25, 26, count)), 300, 1700)
    values[rng.random(count) < 0.02] //= 2
    values[rng.random(count) < 0.01] = rng.integers(0, 4000)
    window_ms = int(rng.choice([30000, 0, -1, 5000, INT_MAX]))
    assert_same_as_engine(values, window_ms)


def test_demonstration_set_and_markers():
    analyzer = kepstress.Analyzer()
    assert (analyzer.rmssd(), analyzer.score(35), analyzer.index()) == (-1.0, 9999.0, -3)
    assert analyzer.add_demo_data() == 0
    assert analyzer.count == 35
    assert analyzer.total_ms == 30000 - 89
    assert analyzer.index() == -3
    assert -2.1 < analyzer.score(35) < -2.0 and analyzer.index() == 1
    assert analyzer.add_demo_data(1) == 0 and analyzer.count == 35
    analyzer.initialize(0)
    assert (analyzer.count, analyzer.total_ms, analyzer.window_ms, analyzer.index()) == (0, 0, 0, -3)


def test_series_is_a_copy():
    analyzer = kepstress.Analyzer()
    analyzer.add_rris([812, 790, 845])
    series = analyzer.series
    assert series.dtype == np.uint32
    series[0] = 1000
    assert analyzer.series.tolist() == [812, 790, 845]


def test_total_is_exact_beyond_the_int_range():
    analyzer = kepstress.Analyzer(INT_MAX)
    count = 1_400_000
    results = analyzer.add_rris(np.full(count, 1550, dtype=np.uint16))
    assert results.dtype == np.int32
    assert results[-1] == INT_MAX  # the engine's saturated total
    assert analyzer.total_ms == count * 1550


# What each value does in add_rri: the engine's result for an empty analyzer, -1 for rejected.
VALUES = [
    (350, 350),
    (1550, 1550),
    (349, -1),
    (1551, -1),
    (0, -1),
    (-1, -1),  # the bridge passes a negative int as a huge unsigned value: rejected
    (-(2**31), -1),
    (2**32 - 1, -1),
    (2**32 + 812, -1),  # beyond 32 bits: rejected, not wrapped to 812
    (2**64 + 812, -1),
    (-(2**64) + 812, -1),
    (2**200, -1),
    (812.0, 812),
    (812.5, -1),
    (811.9999999999999, -1),
    (-812.0, -1),
    (2.0**32 + 812, -1),
    (math.nan, -1),
    (math.inf, -1),
    (-math.inf, -1),
    (np.int8(-1), -1),
    (np.int64(812), 812),
    (np.uint64(2**32 + 812), -1),
    (np.uint32(2**32 - 1), -1),
    (np.float32(812), 812),
    (np.float32(812.5), -1),
    (np.float16(812), 812),
    (np.longdouble(812), 812),
    (np.float64("nan"), -1),
]


@pytest.mark.parametrize("value, expected", VALUES, ids=repr)
def test_add_rri_converts_or_rejects(value, expected):
    analyzer = kepstress.Analyzer()
    assert analyzer.add_rri(value) == expected
    assert analyzer.count == (0 if expected == -1 else 1)


def test_add_rris_treats_every_value_as_add_rri_does():
    values = [value for value, _ in VALUES]
    expected = [kepstress.Analyzer().add_rri(value) for value in values]
    # As a list (an object array for NumPy, since some do not fit 64 bits) and one by one agree.
    one_by_one = kepstress.Analyzer()
    assert kepstress.Analyzer().add_rris(values).tolist() == [
        one_by_one.add_rri(value) for value in values
    ]
    assert [kepstress.Analyzer().add_rris([value])[0] for value in values] == expected


@pytest.mark.parametrize(
    "dtype, values, accepted",
    [
        ("i1", [-1, 127, -128], 0),
        ("u1", [255, 0], 0),
        ("i2", [812, -1, 32767], 1),
        ("<i4", [812, -1, 2**31 - 1], 1),
        (">i4", [812, -1, 2**31 - 1], 1),
        ("i8", [812, -1, 2**32 + 812, 2**63 - 1], 1),
        ("u2", [812, 65535], 1),
        ("u4", [812, 2**32 - 1], 1),
        (">u8", [812, 2**32 + 812, 2**64 - 1], 1),
        ("f2", [812, 812.5, math.nan, math.inf], 1),
        ("f4", [812, 812.5, -812, 2**32, math.nan], 1),
        (">f8", [812, 812.5, 2**32 + 812, -math.inf, math.nan], 1),
        ("longdouble", [812, 812.5, math.nan], 1),
    ],
)
def test_add_rris_reads_every_numeric_dtype(dtype, values, accepted):
    array = np.array(values, dtype=dtype)
    reference = kepstress.Analyzer()
    expected = [reference.add_rri(value) for value in array.tolist()]
    analyzer = kepstress.Analyzer()
    assert analyzer.add_rris(array).tolist() == expected
    assert analyzer.count == accepted
    # A strided view reads the same values as its copy.
    view = np.repeat(array, 2)[::2]
    assert kepstress.Analyzer().add_rris(view).tolist() == expected


NOT_NUMBERS = [None, "812", b"812", True, np.bool_(True), [812], 812j, decimal.Decimal(812),
               object()]


@pytest.mark.parametrize("value", NOT_NUMBERS, ids=repr)
def test_add_rri_raises_type_error_for_what_is_not_a_number(value):
    analyzer = kepstress.Analyzer()
    with pytest.raises(TypeError):
        analyzer.add_rri(value)
    assert analyzer.count == 0


@pytest.mark.parametrize(
    "values, error",
    [
        (812, TypeError),
        ("812", TypeError),
        (None, TypeError),
        ([812, 790, None], TypeError),
        ([812, "790"], TypeError),
        (np.array([True, False]), TypeError),
        (np.array([812 + 0j]), TypeError),
        (np.array(["2024-01-01"], dtype="datetime64[D]"), TypeError),
        (np.array([[812, 790], [845, 830]]), ValueError),
    ],
    ids=repr,
)
def test_add_rris_rejects_wrong_input_before_adding_anything(values, error):
    analyzer = kepstress.Analyzer()
    analyzer.add_rri(800)
    with pytest.raises(error):
        analyzer.add_rris(values)
    assert analyzer.series.tolist() == [800]


def test_add_rris_of_nothing():
    analyzer = kepstress.Analyzer()
    assert analyzer.add_rris([]).tolist() == []
    assert analyzer.add_rris(np.array([], dtype=np.uint32)).dtype == np.int32


@pytest.mark.parametrize(
    "call",
    [
        lambda: kepstress.Analyzer(2**31),
        lambda: kepstress.Analyzer(-(2**31) - 1),
        lambda: kepstress.Analyzer().initialize(2**40),
        lambda: kepstress.Analyzer().score(2**31),
        lambda: kepstress.Analyzer().score(35, -(2**31) - 1),
        lambda: kepstress.Analyzer().add_demo_data(2**32),
    ],
)
def test_int_arguments_beyond_32_bits_raise_overflow_error(call):
    with pytest.raises(OverflowError):
        call()


@pytest.mark.parametrize(
    "call",
    [
        lambda: kepstress.Analyzer(30000.0),
        lambda: kepstress.Analyzer("30000"),
        lambda: kepstress.Analyzer().initialize(None),
        lambda: kepstress.Analyzer().score(35.0),
        lambda: kepstress.Analyzer().score(35, True),
        lambda: kepstress.Analyzer().add_demo_data("0"),
    ],
)
def test_int_arguments_of_other_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_int_arguments_take_any_32_bit_value_and_numpy_integers():
    analyzer = kepstress.Analyzer(np.int32(-(2**31)))
    analyzer.add_rris([812, 790, 845, 830])
    assert analyzer.score(np.int64(35), np.uint8(1)) == analyzer.score(35, 1)
    assert analyzer.score(-(2**31), INT_MAX) == analyzer.score(15, 0)  # both youngest band, KEP


def test_running_out_of_memory_raises_memory_error(tmp_path):
    # The results fit under the limit, the grown series does not: the engine alone would end the
    # process there.
    script = tmp_path / "out_of_memory.py"
    script.write_text(
        """
import resource
import numpy as np
import kepstress

values = np.full(30_000_000, 800, dtype=np.uint16)
analyzer = kepstress.Analyzer()
with open("/proc/self/statm") as statm:
    size = int(statm.read().split()[0]) * resource.getpagesize()
limit = size + 180 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    analyzer.add_rris(values)
except MemoryError:
    print("MemoryError", analyzer.count)
"""
    )
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["MemoryError", "0"]
