"""kepstress: momentary stress and HRV from RR intervals, with the exact engine of the C++ library.

>>> import kepstress
>>> analyzer = kepstress.Analyzer()
>>> analyzer.add_rris([812, 790, 845, 830]).tolist()
[812, 1602, 2447, 3277]
>>> round(analyzer.score(35), 4)
-1.3196

``read``, ``correct``, ``analyze``, ``trace``, ``hrv`` and ``sliding`` take a recording as a path
(any format the stressanalyzer tool reads) or as values: intervals in ms (a sequence, NumPy array
or pandas Series), or in seconds with ``unit="s"``. Values are read by the rule the tool's text
reader applies to a number written in a file: a float is taken as the shortest decimal that
reads back as it (what ``repr`` prints) and rounded to whole ms on its digits, halves away from
zero (``report["input"]["rounded"]`` counts the values rounded); a whole number stays as it is. A
value that fits no rule (NaN, an infinity, beyond the signed 64-bit range of whole ms) raises
ValueError naming it (``values[3] = nan: ...``), one that is no number TypeError. Beat times as
sample indices become intervals with ``from_beats(samples, fs)``. Durations (``segment``,
``window``, ``every``) are whole ms as an int, or texts such as "300" (seconds), "30s", "5m", "1h".
"""

import json
import os
from typing import Any, Dict, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._core import (PMD_CONTROL_POINT_UUID, PMD_DATA_UUID, PMD_EPOCH_UNIX_NS, PMD_SERVICE_UUID,
                    PMD_START_ECG, PMD_STOP_ECG, SAVED_STREAM_HEADER, Analyzer, BeatDetector,
                    EcgStream, Monitor, __version__, decode_pmd_ecg, detect_beats)
from ._many import analyze_many
from .errors import ReadError

__all__ = ["Analyzer", "BeatDetector", "EcgStream", "Monitor", "PMD_CONTROL_POINT_UUID",
           "PMD_DATA_UUID", "PMD_EPOCH_UNIX_NS", "PMD_SERVICE_UUID", "PMD_START_ECG",
           "PMD_STOP_ECG", "ReadError", "SAVED_STREAM_HEADER", "__version__", "analyze",
           "analyze_many", "correct", "decode_pmd_ecg", "detect_beats", "fields", "from_beats",
           "hrv", "plot", "read", "sliding", "trace"]


PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Recording = Union[PathLike, npt.ArrayLike]
Column = Union[None, str, int]
Frequency = Union[None, int, float, str]


def fields(output: str = "report") -> list:
    """The description of an output's fields in their order, as dicts with ``name``, ``type``
    ("text", "integer", "real", "boolean"), ``unit``, ``meaning``, ``series`` (which series it
    is computed over) and ``null_when`` (empty: never null). output: "report" (``analyze``,
    whose table columns ``analyze_many`` names by the dotted path), "segment" (an element of
    "segments"), "trace" or "sliding". The same description as docs/report.schema.json.
    """
    return _core.schema_fields(output)


def _frame(columns, output):
    """A dict of columns as a DataFrame: status and artefact categorical, the whole columns that
    may be missing (NaN in the dict) as nullable Int64 with <NA>."""
    import pandas

    frame = pandas.DataFrame(columns)
    if "status" in frame:
        frame["status"] = pandas.Categorical(frame["status"],
                                             categories=["accepted", "rejected"])
    if "artefact" in frame:
        frame["artefact"] = pandas.Categorical(frame["artefact"])
    for field in _core.schema_fields(output):
        if field["type"] == "integer" and field["null_when"] and field["name"] in frame:
            frame[field["name"]] = frame[field["name"]].astype("Int64")
    return frame


# A signal record's lead: a label ("MLII") or an index from 0.
Lead = Union[str, int, None]


def _is_path(source):
    return isinstance(source, (str, bytes, os.PathLike))


def _read_options(source, format, unit, column, comma, fs, beats, lead=None, ignore_crc=False):
    options = (format, unit, column, comma, fs, beats, lead, bool(ignore_crc))
    file_options = (format, column, comma, fs, beats, lead, ignore_crc or None)
    if not _is_path(source) and file_options != (None,) * len(file_options):
        raise ValueError("format, column, comma, fs, beats, lead and ignore_crc apply to files, not "
                         "to values (unit does: 'ms' or 's')")
    return options


def from_beats(samples: npt.ArrayLike, fs: Union[int, float, str]) -> npt.NDArray[np.int64]:
    """The RR intervals between beats given as sample indices, in whole ms (int64 array).

    samples: the beats' sample indices in time order (whole numbers from 0, as ``numpy.where``
    or a WFDB reader gives them); fs: the sampling frequency in Hz, as the ``fs`` read option
    takes it. Each interval is the difference of the two indices converted to ms and rounded,
    halves up, exactly as the tool converts a WFDB annotation file of the same beats, so
    ``analyze(from_beats(samples, fs))`` scores what ``analyze("NAME.atr", fs=fs)`` scores. A
    sample that is not a whole number from 0 or comes before the one before it raises
    ValueError naming it.
    """
    return _core.from_beats(samples, fs)


def read(path: PathLike, format: Optional[str] = None, unit: Optional[str] = None,
         column: Column = None, *, comma: Optional[str] = None, fs: Frequency = None,
         beats: Optional[str] = None, lead: Lead = None, ignore_crc: bool = False) -> npt.NDArray[np.int64]:
    """The values of a recording in ms, as the stressanalyzer tool reads them (int64 array).

    format: None (recognised from the name and content: lists and tables, WFDB annotation files,
    Polar HRM files, Garmin FIT files) or the tool's ``--format`` value ("list", "table", "wfdb",
    "hrm", "fit"). For lists and tables, unit: None (seconds when most values are below 10), "ms"
    or "s", column: a header name or a 1-based index, and comma: None, "decimal" or "delimiter"
    (the tool's ``--comma``: what a comma is where it could be either). For WFDB annotations, fs:
    the sampling frequency in Hz (None: from the record header NAME.hea beside the file), and
    beats: "all" or "normal" (only intervals between two normal beats). For FIT files,
    ignore_crc=True reads a file whose CRC does not match (otherwise a ReadError). Every value
    read is returned, implausible ones included; a value beyond 64 bits keeps its sign at the end
    of the range. A malformed
    recording raises ReadError with its file and line (or annotation), an unreadable one OSError.
    """
    return _core.read(path, _read_options(path, format, unit, column, comma, fs, beats, lead, ignore_crc))


def read_signal(path: PathLike, *, format: Optional[str] = None,
                signals: Optional[Sequence[Union[str, int]]] = None) -> Dict[str, Any]:
    """Every signal of a signal record, in physical units, with the record's start and annotations.

    path: a WFDB record header (``NAME.hea``, its signal files beside it), an EDF, EDF+, BDF or
    BDF+ file, or delimited text with a time stamp and an ECG column (a phone app's export of a
    chest strap's ECG); format: None (recognised from the name and content) or the tool's
    ``--format`` value ("wfdb-signal", "edf", "ecg-text"). signals: None for all, or the labels
    or indices (from 0) of those to read: only those are held in memory.

    Returns a dict: "format"; "name" (a WFDB record's own name); "start" (a ``datetime``, a
    ``time`` when the file gives no date, or None); "signals", a list of dicts with "label",
    "index", "rate_hz" (float), "unit", "calibrated" (False: values in ADC units) and "values"
    (float64 array, NaN where the file marks a sample missing, the array owning the values read
    with no copy beyond their conversion); "annotations" (EDF+: dicts of "onset_s",
    "duration_s" or None, and "text"); "warnings", the messages of problems that did not stop the
    reading (a checksum that does not match, a file cut short). A malformed record raises
    ReadError with its file, line and message (a field, a byte).
    """
    return _core.read_signal(path, format, signals)

def correct(intervals_or_path: Recording, *, as_frame: bool = False,
            format: Optional[str] = None, unit: Optional[str] = None, column: Column = None,
            comma: Optional[str] = None, fs: Frequency = None,
            beats: Optional[str] = None, lead: Lead = None, ignore_crc: bool = False) -> Any:
    """Ectopic, missed, extra and misplaced beats of a recording found and mended.

    Returns a dict of NumPy arrays. Per value read: ``value_ms``, ``kind`` ("normal", "ectopic",
    "missed", "extra", "long", "short", "unusable" or "irregular": an object array of shared
    strings), ``parts`` (the intervals a missed value holds, 1 otherwise) and ``corrected`` (bool: a
    correction replaced it). Per corrected interval: ``corrected_ms``, and ``from_value`` and
    ``from_count``, the values read it came from (their indices from ``from_value``). The
    corrected intervals sum to the values read; values outside 350..1550 ms that no correction
    mends stay as read. With ``as_frame=True`` a pair of pandas DataFrames instead (values read,
    corrected series). The read options are those of ``read``.
    """
    result = _core.correct(intervals_or_path,
                           _read_options(intervals_or_path, format, unit, column, comma, fs,
                                         beats, lead, ignore_crc))
    if not as_frame:
        return result
    import pandas

    read_columns = ("value_ms", "kind", "parts", "corrected")
    values = pandas.DataFrame({name: result[name] for name in read_columns})
    values["kind"] = pandas.Categorical(values["kind"])
    series = pandas.DataFrame({name: result[name] for name in result if name not in read_columns})
    return values, series


Segment = Union[None, str, int]


def analyze(intervals_or_path: Recording, age: int = 35, db: int = 0, window_ms: int = 30000,
            segment: Segment = None, *, format: Optional[str] = None, unit: Optional[str] = None,
            column: Column = None, comma: Optional[str] = None, fs: Frequency = None,
            beats: Optional[str] = None, lead: Lead = None, ignore_crc: bool = False, correct: bool = False) -> Dict[str, Any]:
    """The stressanalyzer tool's JSON report of a recording, as a dict.

    Every value goes through one fresh analyzer as the Java bridge would pass it; the result
    has the same keys and numbers as ``stressanalyzer --json`` (None for JSON's null). segment
    (whole ms as an int, or the tool's ``--segment`` text: "300", "300s", "5m", "1h") also cuts
    the recording into consecutive segments, each analysed from a fresh analyzer, listed under
    "segments". correct=True (the tool's ``--correct``) analyses the series ``correct`` gives and
    adds "artefacts", how many of each kind were found and corrected. The read options are those
    of ``read``.
    """
    options = _read_options(intervals_or_path, format, unit, column, comma, fs, beats, lead, ignore_crc)
    return json.loads(_core.analyze_json(intervals_or_path, age, db, window_ms, segment, options,
                                         correct))


def trace(intervals_or_path: Recording, age: int = 35, db: int = 0, window_ms: int = 30000,
          segment: Segment = None, *, as_frame: bool = False, format: Optional[str] = None,
          unit: Optional[str] = None, column: Column = None, comma: Optional[str] = None,
          fs: Frequency = None, beats: Optional[str] = None, lead: Lead = None, ignore_crc: bool = False, correct: bool = False,
          columns: Optional[Sequence[str]] = None) -> Any:
    """What every value did to the analyzer, one entry per value: a dict of NumPy arrays.

    The columns are the tool's ``--trace`` columns in its order (``fields("trace")`` describes
    them): ``line`` (the value's line, or its position for values; ``annotation``, its index,
    for a WFDB file), ``time_s`` (the time at the end of the value: every value read takes its
    time; a WFDB annotation's own time), ``value_ms`` (whole ms as read), ``status``
    ("accepted" or "rejected": an object array of two shared strings, a categorical column in a
    DataFrame), ``removed`` (intervals removed by the outlier
    pass the value triggered), ``stored.count``, ``stored.total_ms``, ``stored.rmssd_ms``,
    ``score`` and ``index`` (NaN without a score; in a DataFrame the index is Int64, <NA>
    without a score); with a segment length, ``segment``, the number of the value's segment,
    whose fresh analyzer the figures describe. correct=True traces the corrected series, one
    entry per corrected interval, with ``artefact``, the kind of the values read it came from,
    and ``read_ms``, those values. Last, a column the tool's streamed CSV cannot have:
    ``removed_by``, the row whose outlier pass removed this interval (-1 if none did). With
    ``as_frame=True`` a pandas DataFrame instead (pandas needed). columns: None for all, or the
    names of the columns to keep (in the order above), the others not even collected: a trace
    of 10 million values takes about 90 bytes a value with all columns, 20 with
    ``columns=["value_ms", "score"]``.
    """
    options = _read_options(intervals_or_path, format, unit, column, comma, fs, beats, lead, ignore_crc)
    made = _core.trace(intervals_or_path, age, db, window_ms, segment, options, correct, columns)
    return _frame(made, "trace") if as_frame else made


def hrv(intervals_or_path: Recording, *, format: Optional[str] = None, unit: Optional[str] = None,
        column: Column = None, comma: Optional[str] = None, fs: Frequency = None,
        beats: Optional[str] = None, lead: Lead = None, ignore_crc: bool = False, correct: bool = False) -> Dict[str, Optional[float]]:
    """The HRV measures of a recording's accepted intervals (350..1550 ms), as a dict.

    The same measures as the ``hrv`` object of the tool's JSON report: None where a measure does
    not exist. Rejected values still take their time in the spectrum's time axis. correct=True
    measures the series ``correct`` gives.
    """
    return _core.hrv(intervals_or_path,
                     _read_options(intervals_or_path, format, unit, column, comma, fs, beats, lead, ignore_crc),
                     correct)


Duration = Union[str, int]


def sliding(values_or_path: Recording, window: Duration = "5m", age: int = 35, db: int = 0,
            spectrum: bool = True, every: Optional[Duration] = None, *, as_frame: bool = True,
            format: Optional[str] = None, unit: Optional[str] = None, column: Column = None,
            comma: Optional[str] = None, fs: Frequency = None, beats: Optional[str] = None, lead: Lead = None, ignore_crc: bool = False,
            correct: bool = False) -> Any:
    """A recording through a live ``Monitor``: its figures after every value, one row each.

    window: 10 s to 24 h ("30s", "5m", "1h" or whole ms as an int); age, db and spectrum as for
    ``Monitor``. every (a duration as window takes it, None for every value) keeps only the row
    of the first value at or after each multiple of it. The columns are the tool's ``--sliding``
    columns in its order (``fields("sliding")`` describes them): ``line`` (or ``annotation`` for
    a WFDB file), ``time_s`` (the time at the end of the value: every value takes its time,
    rejected ones too, as far as ``Monitor`` lets them; a WFDB annotation's own time),
    ``value_ms``, ``status`` ("accepted" or "rejected"), then every figure of
    ``Monitor.current()`` but ``time_ms``, named ``window.`` and the figure's name
    (``window.rmssd_ms``: the window's RMSSD). NaN where a figure does not exist; in a
    DataFrame ``window.index`` is Int64, <NA> without a score. A pandas DataFrame, or with
    ``as_frame=False`` a dict of NumPy arrays. The read options are those of ``read``.
    correct=True reads the whole recording, corrects it as ``correct`` does and feeds the
    monitor the corrected series (each corrected interval at its own time: the time axis stays
    that of the values read); the rows are then those of the corrected intervals, with the last
    columns ``artefact`` and ``read_ms`` as in ``trace``. ``plot`` draws the result.
    """
    options = _read_options(values_or_path, format, unit, column, comma, fs, beats, lead, ignore_crc)
    columns = _core.sliding(values_or_path, window, age, db, spectrum, every, options, correct,
                            False)
    return _frame(columns, "sliding") if as_frame else columns


def plot(result: Any, ax: Any = None, *, correct: bool = False) -> Tuple[Any, Any]:
    """Draws a recording's tachogram, with rejected and removed intervals, and its score.

    result: a trace or sliding rows (dict or DataFrame from ``trace`` or ``sliding``: the score is
    then the window's) or anything ``trace`` takes. ax: None for
    a new figure, one matplotlib Axes (the score goes on a twin axis) or a pair of Axes. Returns
    the two Axes. matplotlib is imported only here. correct=True traces a recording with
    ``trace(..., correct=True)``; a corrected trace marks its corrected intervals.
    """
    from ._plotting import draw

    if not (isinstance(result, dict) or hasattr(result, "columns")):
        result = trace(result, correct=correct)
    elif correct:
        raise ValueError("correct applies to a recording; pass trace(..., correct=True) instead")
    elif "value_ms" not in result:
        raise TypeError("plot takes a trace (from kepstress.trace), sliding rows (from "
                        "kepstress.sliding) or a recording, not a report")
    return draw(result, ax)
