"""kepstress.plot: the tachogram with rejected and removed intervals and the score, with Agg."""

import subprocess
import sys

import numpy as np
import pytest

import kepstress
from conftest import recording_paths

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")


def test_importing_kepstress_does_not_import_matplotlib():
    code = "import sys, kepstress; print('matplotlib' in sys.modules)"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout.strip() == "False"


def legend_labels(axis):
    return [text.get_text() for text in axis.get_legend().get_texts()]


def test_plot_of_a_recording_is_saved(tmp_path):
    path = next(p for p in recording_paths() if "ectopic" in p.name)
    trace = kepstress.trace(path)
    top, bottom = kepstress.plot(trace)
    rejected = int((trace["status"] == "rejected").sum())
    assert f"rejected ({rejected})" in legend_labels(top)
    assert bottom.get_ylabel() == "stress score"
    picture = tmp_path / "trace.png"
    top.figure.savefig(picture, dpi=80)
    assert picture.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_plot_draws_on_given_axes_and_takes_what_trace_takes():
    import matplotlib.pyplot as plt

    figure, axis = plt.subplots()
    top, bottom = kepstress.plot([812, 790, 845, 830, 2000, 801], ax=axis)
    assert top is axis and bottom.figure is figure
    frame = kepstress.trace([812, 790, 845], as_frame=True)
    assert kepstress.plot(frame)[0].get_ylabel() == "RR interval (ms)"
    plt.close("all")


def test_plot_refuses_a_report_without_the_values():
    with pytest.raises(TypeError):
        kepstress.plot(kepstress.analyze([812, 790, 845]))


@pytest.mark.parametrize("as_frame", [True, False], ids=["frame", "dict"])
def test_plot_takes_sliding_rows_and_draws_the_windows_score(as_frame):
    import matplotlib.pyplot as plt

    path = next(p for p in recording_paths() if "ectopic" in p.name)
    rows = kepstress.sliding(path, "1m", as_frame=as_frame)
    top, bottom = kepstress.plot(rows)
    drawn = bottom.get_lines()[0].get_ydata()
    np.testing.assert_array_equal(np.asarray(drawn, dtype=float),
                                  np.asarray(rows["window.score"], dtype=float))
    rejected = int((rows["status"] == "rejected").sum())
    assert f"rejected ({rejected})" in legend_labels(top)
    plt.close("all")
