"""Many recordings at once: one table, a row per recording (or per segment)."""

import os
from concurrent.futures import ThreadPoolExecutor

from . import _core
from .errors import ReadError

_DTYPES = {"text": "object", "integer": "Int64", "real": "float64", "boolean": "boolean"}
_ERRORS = ("row", "raise")


def _annotators(annotator):
    names = [annotator] if isinstance(annotator, str) else list(annotator)
    if not names or not all(isinstance(name, str) and name for name in names):
        raise ValueError("annotator must be an annotator name or a sequence of them, such as "
                         "'atr' or ('atr', 'qrs')")
    return names


def list_inputs(paths_or_folder, annotator="atr"):
    """The recordings that files and folders stand for, as analyze_many finds them.

    Returns (inputs, skipped, same): inputs as (path, errno, found) (errno not 0 for a folder
    that could not be listed; found true for a file found in a folder rather than named, which
    is read only if it is a regular file), skipped files as (path, reason) and two names of one
    file as (path, first name).
    """
    if isinstance(paths_or_folder, (str, bytes, os.PathLike)):
        paths = [paths_or_folder]
    else:
        paths = list(paths_or_folder)
    return _core.list_inputs(paths, _annotators(annotator))


def columns(segment=None, hrv=True, correct=False):
    """The table's columns in their order, as (name, kind) pairs; kind is "text", "integer",
    "real" or "boolean". correct=True adds the artefact counts of corrected recordings."""
    return [tuple(column) for column in _core.table_columns(segment, hrv, correct)]


def empty_frame(segment=None, hrv=True, correct=False):
    """A table without rows, with every column in its dtype."""
    import pandas

    return pandas.DataFrame({name: pandas.Series([], dtype=_DTYPES[kind])
                             for name, kind in columns(segment, hrv, correct)})


def _frame(rows, segment, hrv, correct):
    import pandas

    names = columns(segment, hrv, correct)
    cells = list(zip(*rows)) if rows else [()] * len(names)
    return pandas.DataFrame({name: pandas.Series(cells[at], dtype=_DTYPES[kind])
                             for at, (name, kind) in enumerate(names)})


def _error(path, listed_errno):
    return OSError(listed_errno, os.strerror(listed_errno), path)


def _rows_of(path, listed_errno, found, width, settings, options, errors):
    """One input's rows, or its error row."""
    try:
        if listed_errno:
            raise _error(path, listed_errno)
        return _core.table_rows(path, *settings, options, found)
    except (ReadError, OSError) as error:
        if errors == "raise":
            raise
        return [[path, str(error)] + [None] * (width - 2)]


def _progress_bar(total, progress):
    if not progress:
        return None
    try:
        from tqdm import tqdm
    except ImportError as missing:
        raise ImportError("progress=True needs tqdm (Debian: python3-tqdm)") from missing
    return tqdm(total=total, unit="recording")


def analyze_many(paths_or_folder, workers=None, progress=False, *, errors="row", annotator="atr",
                 age=35, db=0, window_ms=30000, segment=None, hrv=True, correct=False, format=None,
                 unit=None, column=None, comma=None, fs=None, beats=None):
    """The stressanalyzer tool's table of many recordings, as a pandas DataFrame.

    paths_or_folder: a path or a sequence of paths; a folder stands for its recordings as the
    tool's folder inputs do (a WFDB database folder for the records of its RECORDS file, each the
    file of the first of ``annotator`` that exists; any other folder for its recordings in name
    order). One row per recording, or per segment with ``segment``; the columns are the tool's
    ``--table`` columns in their order ("source", "error", then the report's fields flattened with
    "."), integers as pandas' nullable Int64, None or NaN where the report has null.

    The recordings are analysed on ``workers`` threads (None: the machine's cores), the C++ work
    without the GIL; the table is the same for every number of workers. A recording that cannot
    be read gets a row with its message in "error" (errors="row"), or its ReadError or OSError
    is raised (errors="raise"). progress=True shows a tqdm bar (tqdm needed). The skipped files
    of folders are in ``frame.attrs["skipped"]`` as (path, reason) pairs. The other arguments are
    those of ``analyze``; hrv=False leaves the HRV measures out (their columns stay, empty), and
    correct=True analyses each recording's corrected series, with the tool's ``--correct``
    columns of artefact counts last.
    """
    inputs, skipped, _same = list_inputs(paths_or_folder, annotator)
    frame = table_of(inputs, workers, progress, errors=errors, age=age, db=db,
                     window_ms=window_ms, segment=segment, hrv=hrv, correct=correct,
                     format=format, unit=unit, column=column, comma=comma, fs=fs, beats=beats)
    frame.attrs["skipped"] = list(skipped)
    return frame


def table_of(inputs, workers=None, progress=False, *, errors="row", age=35, db=0, window_ms=30000,
             segment=None, hrv=True, correct=False, format=None, unit=None, column=None,
             comma=None, fs=None, beats=None):
    """The table of listed inputs ((path, errno, found) from list_inputs), in their order."""
    if errors not in _ERRORS:
        raise ValueError(f"errors must be 'row' or 'raise', not {errors!r}")
    if workers is not None and (not isinstance(workers, int) or isinstance(workers, bool)
                                or workers < 1):
        raise ValueError(f"workers must be None or a whole number from 1, not {workers!r}")
    settings = (age, db, window_ms, segment, bool(hrv), correct)
    options = (format, unit, column, comma, fs, beats)
    # The settings are checked here, before any recording is opened.
    width = len(_core.table_columns(segment, bool(hrv), correct))
    workers = workers or os.cpu_count() or 1
    bar = _progress_bar(len(inputs), progress)
    try:
        with ThreadPoolExecutor(max_workers=min(workers, max(1, len(inputs)))) as pool:
            futures = [pool.submit(_rows_of, path, listed_errno, found, width, settings, options,
                                   errors)
                       for path, listed_errno, found in inputs]
            if bar is not None:
                for future in futures:
                    future.add_done_callback(lambda _done: bar.update(1))
            try:
                # In input order, so that errors="raise" raises the first input's error.
                results = [future.result() for future in futures]
            except BaseException:
                for future in futures:
                    future.cancel()
                raise
    finally:
        if bar is not None:
            bar.close()
    return _frame([row for result in results for row in result], segment, bool(hrv), correct)
