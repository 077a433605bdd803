"""R peaks through kepstress.detect_beats and kepstress.BeatDetector."""

from pathlib import Path

import numpy as np
import pytest

import kepstress

DATA = Path(__file__).parents[1] / "data"
# A detected beat matches a known one this close.
MATCH_S = 0.010
# Sub-sample placement on a clean signal at a strap's rate (a sample is 7.7 ms).
PLACEMENT_S = 0.002


def synthetic(fs, seconds=60, seed=3):
    """Smooth R waves (and T waves) at known times, one every 0.6 to 1.0 s, with a little noise."""
    rng = np.random.default_rng(seed)
    peaks = np.cumsum(rng.uniform(0.6, 1.0, int(seconds)))
    peaks = peaks[peaks < seconds - 0.6]
    t = np.arange(int(seconds * fs)) / fs
    x = rng.uniform(-0.005, 0.005, t.size)
    for p in peaks:
        for centre, half, height in ((p, 0.022, 1.0), (p + 0.28, 0.09, 0.3)):
            u = (t - centre) / half
            x += height * np.where(np.abs(u) < 1, (1 - u * u) ** 3, 0)
    return x, peaks


def annotated_beats(path):
    """The beat annotations' sample positions of a WFDB annotation file (MIT format)."""
    words = np.fromfile(path, dtype="<u2")
    beat_codes = set(range(1, 14)) | {25, 30, 34, 35, 38, 41}
    t, i, out = 0, 0, []
    while i < len(words):
        code, value = int(words[i]) >> 10, int(words[i]) & 0x3FF
        i += 1
        if code == 0 and value == 0:
            break
        if code == 59:
            t += (int(words[i]) << 16) | int(words[i + 1])
            i += 2
        elif code == 63:
            i += (value + 1) // 2
        elif code < 59:
            t += value
            if code in beat_codes:
                out.append(t)
    return np.array(out)


def test_a_records_beats_are_its_annotated_ones():
    found = kepstress.detect_beats(DATA / "wfdb_signal" / "100.hea")
    assert found.dtype == np.int64
    reference = annotated_beats(DATA / "mitdb" / "100.atr")
    reference = reference[reference < 3600]
    assert len(found) == len(reference)
    assert np.all(np.abs(found - reference) <= MATCH_S * 360)
    by_label = kepstress.detect_beats(str(DATA / "wfdb_signal" / "100.hea"), lead="MLII")
    assert np.array_equal(found, by_label)
    other = kepstress.detect_beats(DATA / "wfdb_signal" / "100.hea", lead=1)
    assert len(other) == len(reference)


@pytest.mark.parametrize("fs", [130.16, 360.0])
def test_beats_are_found_at_their_peaks_between_samples(fs):
    x, peaks = synthetic(fs)
    samples, offsets = kepstress.detect_beats(x, fs=fs, offsets=True)
    assert np.array_equal(samples, kepstress.detect_beats(x, fs=fs))
    times = (samples + offsets) / fs
    assert len(times) == len(peaks)
    assert np.max(np.abs(times - peaks)) <= PLACEMENT_S
    assert np.all(np.abs(offsets) <= 0.5)


def test_streaming_gives_the_batch_beats_for_any_chunks():
    fs = 250.0
    x, _ = synthetic(fs, seconds=90)
    x[5000:5600] = 0.0  # a flat line of 2.4 s
    x[9000:9100] = np.nan  # missing samples
    batch_samples, batch_offsets = kepstress.detect_beats(x, fs=fs, offsets=True)
    rng = np.random.default_rng(8)
    for longest in (1, 30, 3000):
        detector = kepstress.BeatDetector(fs, offsets=True)
        parts, at = [], 0
        while at < len(x):
            n = int(rng.integers(1, longest + 1))
            parts.append(detector.add(x[at:at + n].tolist() if n < 5 else x[at:at + n]))
            at += n
        parts.append(detector.finish())
        samples = np.concatenate([p[0] for p in parts])
        offsets = np.concatenate([p[1] for p in parts])
        assert np.array_equal(samples, batch_samples)
        assert np.array_equal(offsets.view(np.int64), batch_offsets.view(np.int64))
        assert detector.unusable == [(5000, 5600, "flat"), (9000, 9100, "missing")]
        assert detector.sample_count == len(x)
        with pytest.raises(RuntimeError):
            detector.add([0.0])
        detector.reset()
        assert detector.unusable == [] and detector.sample_count == 0


@pytest.mark.parametrize("call, error", [
    (lambda: kepstress.detect_beats(np.zeros(10)), TypeError),
    (lambda: kepstress.detect_beats(np.zeros(10), fs=10), ValueError),
    (lambda: kepstress.detect_beats(np.zeros(10), fs=float("nan")), ValueError),
    (lambda: kepstress.detect_beats(np.zeros(10), fs="360"), TypeError),
    (lambda: kepstress.detect_beats(np.zeros((2, 10)), fs=360), ValueError),
    (lambda: kepstress.detect_beats(np.zeros(10), fs=360, lead=0), TypeError),
    (lambda: kepstress.detect_beats(DATA / "wfdb_signal" / "100.hea", fs=360), TypeError),
    (lambda: kepstress.detect_beats(DATA / "wfdb_signal" / "100.hea", lead="V1"), ValueError),
    (lambda: kepstress.detect_beats(DATA / "wfdb_signal" / "100.hea", lead=2), ValueError),
    (lambda: kepstress.detect_beats(DATA / "wfdb_signal" / "missing.hea"), kepstress.ReadError),
    (lambda: kepstress.BeatDetector(5000.5), ValueError),
    (lambda: kepstress.BeatDetector(360).add(np.zeros((3, 3))), ValueError),
])
def test_arguments_that_do_not_fit_raise(call, error):
    with pytest.raises(error):
        call()


def test_an_empty_signal_has_no_beats():
    assert kepstress.detect_beats([], fs=360).size == 0
    detector = kepstress.BeatDetector(130)
    assert detector.add([]).size == 0 and detector.finish().size == 0
