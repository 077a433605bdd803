"""The WebAssembly module's ECG stream exports in headless Chromium: the frames decoded as the C++
decoder's test table says, the service's names and commands as the readers hold them, and the
live stream over the shared strap recording's frames (of the strap's size, of random sizes, one
lost, one with its time stamp moved back) giving the native stream's beats, intervals, figures
and breaks exactly.

Environment: as page_test.py, and KEP_STREAM_REPLAY (the native stream over frames).
"""

import json
import sys
from pathlib import Path

import pytest

from page_test import DATA, browser, check_clean, open_page, server  # noqa: F401 (fixtures)

sys.path.insert(0, str(Path(__file__).parents[1] / "stream"))
from ecg_frames import WINDOW_MS, case_rows, native_updates, strap_frames  # noqa: E402


def module_call(page, expression):
    """`expression` evaluated with `kep` a fresh instance of the page's module."""
    return page.evaluate(f"createKepModule().then((kep) => {expression})")


def test_module_decodes_ecg_frames_as_the_shared_table_says(browser, server):  # noqa: F811
    page = open_page(browser, server)
    rows = case_rows()
    frames = json.dumps([list(row[0]) for row in rows])
    decoded = module_call(page, f"{frames}.map((frame) => kep.decodePmdEcg(frame))")
    assert len(decoded) == len(rows) > 15
    for row, result in zip(rows, decoded):
        _, verdict, first, second = row
        if verdict == "ok":
            assert result["ok"], result
            assert result["timeStampNs"] == first
            assert result["samplesUv"] == [int(value) for value in second.split()]
        else:
            assert not result["ok"]
            assert result["offset"] == int(first)
            assert second in result["error"]
    service = module_call(page, "kep.pmdService()")
    assert service["service"] == "fb005c80-02e7-f387-1cad-8acd2d8df0c8"
    assert bytes(service["startEcg"]) == bytes.fromhex("02 00 00 01 82 00 01 01 0E 00")
    assert bytes(service["stopEcg"]) == bytes([3, 0])
    check_clean(page, server)


STREAMS = [("strap_frames", 0, None, None), ("random_sizes", 7, None, None),
           ("frame_dropped", 0, 100, None), ("time_stamp_back", 0, None, (60, -2 * 10**9))]


@pytest.mark.parametrize("case,seed,dropped,moved", STREAMS, ids=[s[0] for s in STREAMS])
def test_module_stream_gives_the_native_beats_and_figures(browser, server, tmp_path,  # noqa: F811
                                                          case, seed, dropped, moved):
    frames = strap_frames(DATA, seed, dropped, moved)
    native = native_updates(frames, tmp_path)
    page = open_page(browser, server)
    updates = module_call(page, f"""(() => {{
      const stream = new kep.EcgStream({WINDOW_MS}, 35, 0);
      const updates = {json.dumps([list(frame) for frame in frames])}.map(
          (frame) => stream.addFrame(frame));
      updates.push(stream.finish());
      updates.push({{rateHz: stream.rateHz(), header: kep.savedStreamHeader()}});
      stream.delete();
      return updates; }})()""")
    rate = updates.pop()
    assert len(updates) == len(native) == len(frames) + 1
    saved = rate["header"]
    for live, expected in zip(updates, native):
        assert live["ok"] and expected["ok"]
        assert [[b["sample"], b["timeMs"]] for b in live["beats"]] == \
            [[sample, ns / 1e6] for sample, ns in expected["beats"]]
        assert live["intervals"] == expected["intervals"]
        assert [[b["kind"], b["sample"]] for b in live["breaks"]] == expected["breaks"]
        saved += live["saved"]
        assert [round(int(row.split(",")[0]) / 1e6, 6) for row in live["saved"].splitlines()] == \
            [round(ms, 6) for ms in live["timesMs"]]
    beats = sum(len(update["beats"]) for update in updates)
    breaks = [b for update in updates for b in update["breaks"]]
    assert beats > 100
    assert len(breaks) == {"frame_dropped": 1, "time_stamp_back": 2}.get(case, 0)
    assert abs(rate["rateHz"] - 130.16) < 0.01
    assert saved.startswith("time,ecg,hr,rr\n")
    assert len(saved.splitlines()) == 1 + sum(len(update["samplesUv"]) for update in updates)

    # The saved stream replayed through the module gives the live beats, intervals and breaks.
    rows = [row.split(",") for row in saved.splitlines()[1:]]
    replayed = module_call(page, f"""(() => {{
      const times = {json.dumps([row[0] for row in rows])};
      const values = {json.dumps([int(row[1].replace(".", "")) for row in rows])};
      const stream = new kep.EcgStream({WINDOW_MS}, 35, 0);
      const updates = [];
      for (let first = 0; first < times.length; first += 500) {{
        updates.push(stream.addSamples(times.slice(first, first + 500),
                                       values.slice(first, first + 500)));
      }}
      updates.push(stream.finish());
      stream.delete();
      return updates; }})()""")

    def flat(updates, key):
        return [item for update in updates for item in update[key]]

    for key in ("beats", "intervals", "breaks"):
        assert flat(replayed, key) == flat(updates, key), key
    check_clean(page, server)
