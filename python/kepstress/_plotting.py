"""The picture of a trace or of sliding rows: the tachogram with rejected and removed intervals,
and the score (the stored series' for a trace, the window's for sliding rows).

Imported by kepstress.plot() only when it is called, so that kepstress works without matplotlib.
The Agg backend (MPLBACKEND=Agg) draws without a display.
"""

import numpy as np

from . import _core

# Rejected values are drawn at the edge of the plausible range when they lie beyond the view.
VIEW_MS = (300.0, 1600.0)
PLAUSIBLE_MS = _core.ACCEPTED_RANGE_MS
BAND_EDGES = _core.INDEX_BAND_EDGES
SLIDING_SCORE = "window.score"  # the score column of sliding rows
MOST_SEGMENT_LINES = 60  # more boundaries than this would only grey the panel


def _columns(trace):
    """The trace's columns as NumPy arrays, from a dict or a pandas DataFrame."""
    return {name: np.asarray(trace[name]) for name in trace.keys()}


def _time_axis(time_s):
    """Time values and axis label in a unit that suits the recording's length."""
    span = float(time_s[-1]) if len(time_s) else 0.0
    if span >= 3 * 3600:
        return time_s / 3600.0, "time (h)"
    if span >= 180:
        return time_s / 60.0, "time (min)"
    return time_s, "time (s)"


def _axes_pair(ax):
    import matplotlib.pyplot as plt

    if ax is None:
        figure, (top, bottom) = plt.subplots(
            2, 1, sharex=True, figsize=(11, 6), gridspec_kw={"height_ratios": [3, 2]})
        figure.subplots_adjust(hspace=0.08)
        return top, bottom
    if isinstance(ax, (tuple, list)):
        top, bottom = ax
        return top, bottom
    return ax, ax.twinx()


def _draw_tachogram(axis, time, columns):
    value = columns["value_ms"].astype(float)
    accepted = columns["status"] == "accepted"
    removed = np.zeros_like(accepted)  # sliding rows: no outlier passes remove anything
    if "removed_by" in columns:
        removed = accepted & (columns["removed_by"] >= 0)
    kept = accepted & ~removed
    axis.plot(time[kept], value[kept], color="#1f5fa8", linewidth=0.6, label="stored")
    axis.plot(time[removed], value[removed], linestyle="none", marker="x", markersize=4,
              color="#d62728", label=f"removed as outlier ({removed.sum()})")
    rejected = ~accepted
    high = value[rejected] > PLAUSIBLE_MS[1]
    shown = np.clip(value[rejected], *VIEW_MS)
    for side, marker, label in ((high, "^", f"rejected ({rejected.sum()})"), (~high, "v", None)):
        axis.plot(time[rejected][side], shown[side], linestyle="none", marker=marker,
                  markersize=5, color="#ff7f0e", label=label)
    if "artefact" in columns:
        mended = np.asarray(columns["artefact"] != "normal") & accepted
        axis.plot(time[mended], value[mended], linestyle="none", marker="o", markersize=4,
                  markerfacecolor="none", color="#9467bd", label=f"corrected ({mended.sum()})")
    for edge in PLAUSIBLE_MS:
        axis.axhline(edge, color="0.6", linewidth=0.6, linestyle=":")
    axis.set_ylim(*VIEW_MS)
    axis.set_ylabel("RR interval (ms)")
    axis.legend(loc="upper right", fontsize="small", framealpha=0.85)


def _draw_score(axis, time, columns):
    score = np.asarray(columns[SLIDING_SCORE if SLIDING_SCORE in columns else "score"], dtype=float)
    axis.plot(time, score, color="#2ca02c", linewidth=0.9, label="stress score")
    for edge in BAND_EDGES:
        axis.axhline(edge, color="0.75", linewidth=0.6, linestyle="--")
    axis.set_ylim(-3.2, 3.2)
    axis.set_ylabel("stress score")
    if "segment" in columns and len(time):
        starts = np.flatnonzero(np.diff(columns["segment"]) != 0) + 1
        for start in starts if len(starts) <= MOST_SEGMENT_LINES else ():
            axis.axvline(time[start], color="0.85", linewidth=0.5)


def draw(trace, ax=None):
    """Draws a trace or sliding rows (a dict or DataFrame from kepstress.trace or
    kepstress.sliding) and returns the two axes."""
    columns = _columns(trace)
    time, label = _time_axis(columns["time_s"].astype(float))
    top, bottom = _axes_pair(ax)
    _draw_tachogram(top, time, columns)
    _draw_score(bottom, time, columns)
    bottom.set_xlabel(label)
    return top, bottom
