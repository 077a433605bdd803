"""kepstress on a Dask cluster: the table of many recordings, a task per batch of recordings.

The workers read the files themselves: every worker needs kepstress installed and the files at
the same paths (a shared file system). Needs dask and distributed (Debian: python3-dask,
python3-distributed).
"""

from . import _many

__all__ = ["analyze_many"]


def _batch(inputs, options):
    # On a worker: one thread, as the worker's own threads run the other batches.
    return _many.table_of(inputs, workers=1, **options)


def analyze_many(paths, client=None, partition_size=16, compute=True, **options):
    """``kepstress.analyze_many``'s table, computed on Dask.

    paths: a path or a sequence of paths; folders are listed here, where this is called, and
    the recordings they hold are analysed on the workers, ``partition_size`` recordings a task
    (and a partition). client: a ``distributed.Client`` (None: Dask's current scheduler). With
    compute=True the pandas DataFrame, the same as ``kepstress.analyze_many`` gives; with
    compute=False a Dask DataFrame of the same columns, one partition per task. The options are
    those of ``kepstress.analyze_many`` (errors, annotator, age, db, window_ms, segment, hrv,
    correct, sliding, every, spectrum and the read options) but workers and progress; with
    sliding, the table of every recording's sliding rows.
    """
    import dask
    import dask.dataframe

    for name in ("workers", "progress"):
        if name in options:
            raise TypeError(f"{name} does not apply on Dask: the cluster's workers run the tasks")
    if not isinstance(partition_size, int) or isinstance(partition_size, bool) or \
            partition_size < 1:
        raise ValueError(f"partition_size must be a whole number from 1, not {partition_size!r}")
    annotator = options.pop("annotator", "atr")
    # Checked here, where the call is made, rather than on the workers.
    _many.check_options(**options)
    inputs, _skipped, _same = _many.list_inputs(paths, annotator)
    listed = [tuple(listed) for listed in inputs]
    meta = _many.empty_frame(options.get("segment"), bool(options.get("hrv", True)),
                             options.get("correct", False), options.get("sliding"))
    batch = dask.delayed(_batch, pure=True)
    parts = [batch(listed[at:at + partition_size], options)
             for at in range(0, len(listed), partition_size)]
    if not parts:
        table = dask.dataframe.from_pandas(meta, npartitions=1)
    else:
        table = dask.dataframe.from_delayed(parts, meta=meta, verify_meta=False)
    if not compute:
        return table
    frame = client.compute(table).result() if client is not None else table.compute()
    return frame.reset_index(drop=True)
