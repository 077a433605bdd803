"""Many recordings at once: one table, a row per recording (or per segment)."""

import os
import threading

from . import _core
from .errors import ReadError

_DTYPES = {"text": "object", "integer": "Int64", "real": "float64", "boolean": "boolean"}
_ERRORS = ("row", "raise")


def list_inputs(paths_or_folder, annotator="atr"):
    """The recordings that files and folders stand for, as analyze_many finds them.

    annotator: as the tool's ``--annotator`` takes it ("atr", or "atr,qrs": the first that
    exists), or a sequence of names; a name is letters, digits and '_' only.

    Returns (inputs, skipped, same): inputs as (path, errno, found) (errno not 0 for a folder
    that could not be listed; found true for a file found in a folder rather than named, which
    is read only if it is a regular file), skipped files as (path, reason) and two names of one
    file as (path, first name).
    """
    if isinstance(paths_or_folder, (str, bytes, os.PathLike)):
        paths = [paths_or_folder]
    else:
        paths = list(paths_or_folder)
    return _core.list_inputs(paths, annotator)


def columns(segment=None, hrv=True, correct=False):
    """The table's columns in their order, as (name, kind) pairs; kind is "text", "integer",
    "real" or "boolean". correct=True adds the artefact counts of corrected recordings."""
    return [tuple(column) for column in _core.table_columns(segment, hrv, correct)]


def empty_frame(segment=None, hrv=True, correct=False, sliding=None):
    """A table without rows, with every column in its dtype (with sliding, the sliding table's)."""
    import pandas

    if sliding is not None:
        return _sliding_frame([], correct)

    return pandas.DataFrame({name: pandas.Series([], dtype=_DTYPES[kind])
                             for name, kind in columns(segment, hrv, correct)})


def sliding_columns(correct=False):
    """The columns of analyze_many's sliding table in their order, as (name, kind) pairs: the
    tool's ``--sliding`` table of several inputs."""
    return [tuple(column) for column in _core.sliding_table_columns(correct)]


def _sliding_frame(parts, correct):
    """One table of inputs' sliding columns (dicts of arrays, each with its source and error), a
    column a pandas Series of its kind; a column an input lacks (the other position column, or
    every column of an error row) is missing there."""
    import pandas

    frame = {}
    for name, kind in sliding_columns(correct):
        pieces = [pandas.Series(part[name] if name in part else [None] * len(part["source"]),
                                dtype=_DTYPES[kind]) for part in parts]
        frame[name] = (pandas.concat(pieces, ignore_index=True) if pieces
                       else pandas.Series([], dtype=_DTYPES[kind]))
    frame["status"] = pandas.Categorical(frame["status"], categories=["accepted", "rejected"])
    if "artefact" in frame:
        frame["artefact"] = pandas.Categorical(frame["artefact"])
    return pandas.DataFrame(frame)


def _sliding_of(path, listed_errno, found, monitor, options, correct, errors):
    """One input's sliding columns after its source and error, or its error row."""
    source = _valid_text(os.fsdecode(path))
    try:
        if listed_errno:
            raise _error(path, listed_errno)
        columns = dict(_core.sliding(path, *monitor, options, correct, found))
    except (ReadError, OSError) as error:
        if errors == "raise":
            raise
        return {"source": [source], "error": [_valid_text(str(error))]}
    rows = len(columns["value_ms"])
    columns["source"] = [source] * rows
    columns["error"] = [None] * rows
    return columns


def _sliding_settings(sliding, every, spectrum, age, db, window_ms, segment, hrv, correct):
    """The monitor's arguments of _core.sliding (after the source, before the read options),
    refusing what a sliding table does not use."""
    if segment is not None:
        raise ValueError("segment does not apply to sliding: the window slides over the whole "
                         "recording")
    if window_ms != 30000 or not hrv:
        raise ValueError("window_ms and hrv do not apply to sliding, whose rows are the live "
                         "monitor's (always with its HRV measures)")
    return (sliding, age, db, bool(spectrum), every)


def _frame(rows, segment, hrv, correct):
    import pandas

    names = columns(segment, hrv, correct)
    cells = list(zip(*rows)) if rows else [()] * len(names)
    return pandas.DataFrame({name: pandas.Series(cells[at], dtype=_DTYPES[kind])
                             for at, (name, kind) in enumerate(names)})


def _error(path, listed_errno):
    return OSError(listed_errno, os.strerror(listed_errno), path)


def _valid_text(text):
    """Text as the table's cells hold it, as the JSON report writes it: valid UTF-8, the bytes of
    a file name that are not (surrogate escapes here) each replaced by U+FFFD."""
    try:
        return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    except UnicodeEncodeError:  # a surrogate that is no escaped byte
        return text.encode("utf-8", "replace").decode("utf-8")


def _rows_of(path, listed_errno, found, width, settings, options, errors):
    """One input's rows, or its error row."""
    try:
        if listed_errno:
            raise _error(path, listed_errno)
        return _core.table_rows(path, *settings, options, found)
    except (ReadError, OSError) as error:
        if errors == "raise":
            raise
        return [[_valid_text(os.fsdecode(path)), _valid_text(str(error))] + [None] * (width - 2)]


def _in_order(task, count, workers, done):
    """[task(0), ..., task(count - 1)] on up to ``workers`` threads; done() after each. A thread
    the system refuses to start (a limit on processes, as containers set) leaves the work to
    those that started, or to this thread when none did; concurrent.futures' pool raises
    instead. After an exception no further task starts, and the first task's in order is raised
    once the running ones are done."""
    results = [None] * count
    failures = {}
    state = {"next": 0, "finished": 0}
    changed = threading.Condition()

    def take():
        with changed:
            if failures or state["next"] == count:
                return None
            state["next"] += 1
            return state["next"] - 1

    def serve():
        while (at := take()) is not None:
            try:
                results[at] = task(at)
            except BaseException as error:  # raised on the caller's thread
                with changed:
                    failures[at] = error
            with changed:
                state["finished"] += 1
                changed.notify_all()
            done()

    threads = []
    try:
        for _ in range(min(workers, count)):
            thread = threading.Thread(target=serve, name="kepstress.analyze_many")
            try:
                thread.start()
            except RuntimeError:  # "can't start new thread"
                break
            threads.append(thread)
        if not threads:
            serve()
        with changed:
            changed.wait_for(lambda: state["finished"] == state["next"] and
                             (failures or state["next"] == count))
    except BaseException:  # an interrupt while waiting: start nothing more
        with changed:
            failures.setdefault(count, None)
        raise
    finally:
        for thread in threads:
            thread.join()
    if failures:
        raise failures[min(failures)]
    return results


def _run_all(inputs, workers, progress, task):
    """task(path, errno) of every input on up to ``workers`` threads (None: the machine's cores),
    the results in input order, so that errors="raise" raises the first input's error."""
    workers = workers or os.cpu_count() or 1
    bar = _progress_bar(len(inputs), progress)
    try:
        return _in_order(lambda at: task(*inputs[at]), len(inputs), workers,
                         (lambda: None) if bar is None else (lambda: bar.update(1)))
    finally:
        if bar is not None:
            bar.close()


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
                 unit=None, column=None, comma=None, fs=None, beats=None, sliding=None,
                 every=None, spectrum=True, lead=None, ignore_crc=False):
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

    With sliding (a window, as ``kepstress.sliding`` takes it: "5m"), the table is instead the
    sliding rows of every recording, those of ``kepstress.sliding(path, sliding, age, db,
    spectrum, every, correct=correct)`` one after the other: the tool's ``--sliding`` table of
    several inputs (``sliding_columns()``), each row after its recording's "source" and an empty
    "error", with both position columns "line" and "annotation" (<NA> where the recording has
    the other); a recording that cannot be read gets one row with its message in "error".
    segment, window_ms and hrv do not apply then.
    """
    inputs, skipped, _same = list_inputs(paths_or_folder, annotator)
    frame = table_of(inputs, workers, progress, errors=errors, age=age, db=db,
                     window_ms=window_ms, segment=segment, hrv=hrv, correct=correct,
                     format=format, unit=unit, column=column, comma=comma, fs=fs, beats=beats,
                     sliding=sliding, every=every, spectrum=spectrum, lead=lead,
                     ignore_crc=ignore_crc)
    frame.attrs["skipped"] = list(skipped)
    return frame


def check_options(*, errors="row", age=35, db=0, window_ms=30000, segment=None, hrv=True,
                  correct=False, format=None, unit=None, column=None, comma=None, fs=None,
                  beats=None, sliding=None, every=None, spectrum=True, lead=None, ignore_crc=False):
    """Raises for a table option that does not fit, as the analysis of a recording would, before
    any recording is opened (TypeError for an unknown option)."""
    if errors not in _ERRORS:
        raise ValueError(f"errors must be 'row' or 'raise', not {errors!r}")
    _core.check_table_settings(age, db, window_ms, segment, bool(hrv), correct,
                               (format, unit, column, comma, fs, beats, lead, ignore_crc))
    if sliding is None and every is not None:
        raise ValueError("every applies to sliding rows: give sliding too")
    if sliding is not None:
        monitor = _sliding_settings(sliding, every, spectrum, age, db, window_ms, segment, hrv,
                                    correct)
        # Checks them on no values.
        _core.sliding([], *monitor, (None,) * 6 + (False,), correct, False)


def table_of(inputs, workers=None, progress=False, *, errors="row", age=35, db=0, window_ms=30000,
             segment=None, hrv=True, correct=False, format=None, unit=None, column=None,
             comma=None, fs=None, beats=None, sliding=None, every=None, spectrum=True, lead=None, ignore_crc=False):
    """The table of listed inputs ((path, errno, found) from list_inputs), in their order."""
    check_options(errors=errors, age=age, db=db, window_ms=window_ms, segment=segment, hrv=hrv,
                  correct=correct, format=format, unit=unit, column=column, comma=comma, fs=fs,
                  beats=beats, sliding=sliding, every=every, spectrum=spectrum, lead=lead,
                  ignore_crc=ignore_crc)
    if workers is not None and (not isinstance(workers, int) or isinstance(workers, bool)
                                or workers < 1):
        raise ValueError(f"workers must be None or a whole number from 1, not {workers!r}")
    settings = (age, db, window_ms, segment, bool(hrv), correct)
    options = (format, unit, column, comma, fs, beats, lead, ignore_crc)
    # The settings are checked here, before any recording is opened.
    width = len(_core.table_columns(segment, bool(hrv), correct))
    if sliding is not None:
        monitor = _sliding_settings(sliding, every, spectrum, age, db, window_ms, segment, hrv,
                                    correct)
        parts = _run_all(inputs, workers, progress,
                         lambda path, listed_errno, found: _sliding_of(
                             path, listed_errno, found, monitor, options, correct, errors))
        return _sliding_frame(parts, correct)
    results = _run_all(inputs, workers, progress,
                       lambda path, listed_errno, found: _rows_of(
                           path, listed_errno, found, width, settings, options, errors))
    return _frame([row for result in results for row in result], segment, bool(hrv), correct)
