"""The web page in headless Chromium: every shared recording opened on the page gives the tool's
own JSON, figure, trace and text byte for byte; the live path, fed by a stand-in for Web
Bluetooth, decodes every packet, gives the native monitor's figures after each one and makes the
engine's spot measurement; no console error and no request beyond the page's files. Screenshots of each view go to KEP_WEB_OUTPUT.

Environment: KEP_WEB_SITE (the built page), KEP_TOOL (stressanalyzer), KEP_CHROMIUM,
KEP_TEST_DATA_DIR, KEP_WEB_OUTPUT, KEP_ENGINE_BENCH (the native benchmarks, for the replay figure).
"""

import csv
import functools
import http.server
import io
import json
import os
import shutil
import subprocess
import tempfile
import threading
from pathlib import Path

import pytest

from devtools import Browser, Page

SITE = Path(os.environ["KEP_WEB_SITE"])
TOOL = os.environ["KEP_TOOL"]
DATA = Path(os.environ["KEP_TEST_DATA_DIR"])
OUTPUT = Path(os.environ.get("KEP_WEB_OUTPUT", tempfile.mkdtemp(prefix="kep-web-output-")))

# From a drop of the 22.5-hour recording to its figure on screen.
DROP_TO_FIGURE_LIMIT_MS = 2000
# The WebAssembly engine's replay of that recording, a score every beat, against the native one.
REPLAY_SLOWDOWN_LIMIT = 2.0
REPLAY_SPAN_MS = 3000
REPLAY_RUNS = 10
REPLAY_ATTEMPTS = 3
PHONE_WIDTH = 360

# Each shared recording as the page gets it (the files chosen together) and the tool's options.
RECORDINGS = [
    ("mitdb_100", ["rr/mitdb_100.txt"], []),
    ("nsr2db_nsr001", ["rr/nsr2db_nsr001.txt"], []),
    ("exercise_ectopic", ["rr/polar_s810_exercise_ectopic_40min.txt"], []),
    ("seated_rest", ["rr/polar_s810_seated_rest_6min.txt"], []),
    ("supine_rest", ["rr/supine_rest_15min.txt"], []),
    ("wfdb_atr", ["wfdb/100.atr", "wfdb/100.hea"], []),
    ("wfdb_qrs", ["wfdb/100.qrs", "wfdb/100.hea"], []),
    ("wfdb_atr_fs_without_header", ["wfdb/100.atr"], ["--fs", "360"]),
    ("hrm_exercise", ["polar_hrm/exercise_rri.hrm"], []),
    ("hrm_noisy", ["polar_hrm/noisy_rri.hrm"], []),
    ("nsr2db_options", ["rr/nsr2db_nsr001.txt"],
     ["--age", "50", "--db", "heartmath", "--window", "60000", "--segment", "5m"]),
    ("exercise_ectopic_corrected", ["rr/polar_s810_exercise_ectopic_40min.txt"], ["--correct"]),
    ("wfdb_atr_corrected", ["wfdb/100.atr", "wfdb/100.hea"], ["--correct", "--segment", "5m"]),
]
FORM_FIELDS = {"--age": "age", "--db": "db", "--window": "window", "--segment": "segment",
               "--fs": "fs"}
FORM_DEFAULTS = {"age": "35", "db": "kep", "window": "30000", "segment": "", "fs": ""}


class Site(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def server():
    handler = functools.partial(Site, directory=str(SITE))
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}/"
    httpd.shutdown()


@pytest.fixture(scope="module")
def browser():
    downloads = tempfile.mkdtemp(prefix="kep-web-downloads-")
    chromium = Browser(os.environ["KEP_CHROMIUM"], downloads)
    yield chromium
    chromium.close()
    shutil.rmtree(downloads, ignore_errors=True)


@pytest.fixture
def one_core_browser():
    """A browser whose processes, like this one's children, all run on one core: the native and
    the WebAssembly engine are then timed on the same core, however the machine's cores differ."""
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(before)})
    downloads = tempfile.mkdtemp(prefix="kep-web-downloads-")
    chromium = Browser(os.environ["KEP_CHROMIUM"], downloads)
    yield chromium
    chromium.close()
    os.sched_setaffinity(0, before)
    shutil.rmtree(downloads, ignore_errors=True)


def check_clean(page, origin):
    """No console error, no exception, and no request but for the page's own files."""
    page.drain_events()
    assert page.errors == []
    own = {p.relative_to(SITE).as_posix() for p in SITE.rglob("*") if p.is_file()}
    for url in page.requests:
        if url.startswith(("blob:", "data:")):
            continue
        assert url.startswith(origin), url
        path = url[len(origin):].split("?")[0]
        assert path in own | {""}, url


def open_page(browser, server, width=1000, before_load=None):
    page = Page(browser, width=width, before_load=before_load)
    page.open(server)
    return page


def run_tool(args, cwd, env=None):
    return subprocess.run([TOOL] + args, cwd=cwd, capture_output=True, check=False,
                          env={**os.environ, **(env or {})})


def set_form(page, options):
    values = dict(FORM_DEFAULTS)
    correct = "--correct" in options
    options = [option for option in options if option != "--correct"]
    for flag, value in zip(options[::2], options[1::2]):
        values[FORM_FIELDS[flag]] = value
    for field, value in values.items():
        page.evaluate(f"document.getElementById('{field}').value = {json.dumps(value)}")
    page.evaluate(f"document.getElementById('correct').checked = {json.dumps(correct)}")


def drop(page, paths):
    """Opens the files on the page and waits for the figure or for a message."""
    page.evaluate("window.kepPage.file = null; document.getElementById('file-message')"
                  ".textContent = ''")
    page.set_files([str(p) for p in paths])
    page.wait_for("(window.kepPage.file && window.kepPage.file.dropToFigureMs !== undefined) || "
                  "document.getElementById('file-message').classList.contains('error')")


@pytest.fixture(scope="module")
def file_page(browser, server):
    page = open_page(browser, server)
    yield page
    check_clean(page, server)


@pytest.mark.parametrize("case,files,options", RECORDINGS, ids=[r[0] for r in RECORDINGS])
def test_recording_gives_the_tools_reports_and_figure(file_page, server, tmp_path, case, files,
                                                      options):
    for name in files:
        shutil.copy(DATA / name, tmp_path)
    paths = [tmp_path / Path(name).name for name in files]
    main = paths[0].name
    set_form(file_page, options)
    drop(file_page, paths)
    message = file_page.evaluate("document.getElementById('file-message').textContent")
    assert file_page.evaluate("window.kepPage.file !== null"), message

    json_run = run_tool(options + ["--json", main], tmp_path)
    plot_run = run_tool(options + ["--plot", "tool.svg", main], tmp_path)
    # The engine's own logarithm: the page's trace is the tool's default run's, whatever the
    # processor's fused multiply-add (the C library's log would differ with it).
    trace_run = run_tool(options + ["--trace", main], tmp_path)
    assert json_run.returncode == 0 and plot_run.returncode == 0 and trace_run.returncode == 0
    assert file_page.download("download-json") == json_run.stdout
    assert file_page.download("download-svg") == (tmp_path / "tool.svg").read_bytes()
    assert file_page.download("download-trace") == trace_run.stdout
    assert file_page.evaluate("document.getElementById('report').textContent") == \
        plot_run.stdout.decode()
    # The tool's notes on how it read the file, in its words.
    assert message == json_run.stderr.decode().strip()
    file_page.screenshot(OUTPUT / f"file_{case}.png")
    if case == "nsr2db_nsr001":
        took = file_page.evaluate("window.kepPage.file.dropToFigureMs")
        print(f"drop to figure, 22.5-hour recording: {took:.0f} ms")
        assert took <= DROP_TO_FIGURE_LIMIT_MS


# A fault in the input or in the options is reported in the tool's own words, and shows no result.
FAULTS = [
    ("malformed_value", "812\n790\nabc\n", []),
    ("usage_error", "812\n790\n", ["--age", "old"]),
    ("no_frequency", None, []),  # a WFDB annotation file with neither .hea nor --fs
]


@pytest.mark.parametrize("case,text,options", FAULTS, ids=[f[0] for f in FAULTS])
def test_fault_is_worded_as_the_tool_words_it(file_page, tmp_path, case, text, options):
    if text is None:
        shutil.copy(DATA / "wfdb/100.atr", tmp_path)
        path = tmp_path / "100.atr"
    else:
        path = tmp_path / "input.txt"
        path.write_text(text)
    set_form(file_page, options)
    drop(file_page, [path])
    tool = run_tool(options + [path.name], tmp_path)
    assert tool.returncode != 0
    assert file_page.evaluate("document.getElementById('file-message').textContent") == \
        tool.stderr.decode().strip()
    assert file_page.evaluate("document.getElementById('file-result').hidden")
    file_page.screenshot(OUTPUT / f"fault_{case}.png")


# A stand-in for navigator.bluetooth: a strap whose notifications the test sends.
STAND_IN = """
(() => {
  const listeners = [];
  const characteristic = {
    addEventListener(type, listener) {
      if (type === 'characteristicvaluechanged') listeners.push(listener);
    },
    async startNotifications() { return characteristic; },
  };
  const service = {
    async getCharacteristic(id) {
      if (id !== 0x2a37) throw new DOMException('no such characteristic', 'NotFoundError');
      return characteristic;
    },
  };
  const device = {
    name: 'Stand-in strap', addEventListener() {},
    gatt: {async connect() { return {async getPrimaryService(id) {
      if (id !== 0x180d) throw new DOMException('no such service', 'NotFoundError');
      return service;
    }}; }},
  };
  window.standIn = {
    requested: null,
    notify(bytes) {
      const value = new DataView(new Uint8Array(bytes).buffer);
      for (const listener of listeners) listener({target: {value}});
    },
  };
  Object.defineProperty(Navigator.prototype, 'bluetooth', {configurable: true, get: () => ({
    async getAvailability() { return true; },
    async requestDevice(options) { window.standIn.requested = options; return device; },
  })});
})();
"""
REFUSED = """Object.defineProperty(Navigator.prototype, 'bluetooth', {configurable: true, get: () => ({
  async requestDevice() { throw new DOMException('User denied', 'NotAllowedError'); }})});"""
MISSING = """Object.defineProperty(Navigator.prototype, 'bluetooth', {configurable: true,
  get: () => undefined});"""


def raw_units(ms):
    """ms as a sensor counts it, in 1/1024 s to the nearest."""
    return (ms * 1024 + 500) // 1000


def packets_from(values):
    """Values as a strap would send them: one, two or three intervals a packet, 8- and 16-bit
    rates, an energy field, and now and then a malformed packet. Each is (bytes, intervals sent);
    a malformed packet sends none."""
    packets, i, n = [], 0, 0
    malformed = [b"", b"\x10\x48\x00", b"\x01\x48", b"\x18\x48\x34\x12"]
    while i < len(values):
        n += 1
        if n % 17 == 0:
            packets.append((malformed[(n // 17) % len(malformed)], None))
            continue
        count = 1 + n % 3
        chunk = values[i:i + count]
        i += len(chunk)
        rr = b"".join(raw_units(ms).to_bytes(2, "little") for ms in chunk)
        if n % 5 == 0:  # 16-bit rate and energy expended
            value = bytes([0x10 | 0x08 | 0x01 | 0x06]) + (300).to_bytes(2, "little") + \
                (1234).to_bytes(2, "little") + rr
        else:
            value = bytes([0x10, 72]) + rr
        packets.append((value, chunk))
    return packets


def read_values(path):
    return [int(line) for line in path.read_text().split() if line.strip()]


def test_live_packets_are_decoded_and_measured_as_the_engine_does(browser, server, tmp_path):
    values = read_values(DATA / "rr/polar_s810_seated_rest_6min.txt")
    window = 30000
    (tmp_path / "values.txt").write_text("\n".join(map(str, values)) + "\n")
    trace = list(csv.DictReader(io.StringIO(
        run_tool(["--trace", "--window", str(window), "values.txt"], tmp_path).stdout.decode())))

    sliding = list(csv.DictReader(io.StringIO(
        run_tool(["--sliding", "5m", "values.txt"], tmp_path).stdout.decode())))
    assert len(sliding) == len(values)

    page = open_page(browser, server, before_load=STAND_IN)
    page.click("connect")
    page.wait_for("document.getElementById('live-message').textContent.startsWith('Connected')")
    assert page.evaluate("window.standIn.requested.filters[0].services[0]") == 0x180D
    page.click("measure")
    sent = 0  # intervals sent so far
    completed_at = None
    for value, intervals in packets_from(values):
        page.evaluate(f"window.standIn.notify({list(value)})")
        entry = page.evaluate("window.kepPage.live.log[window.kepPage.live.log.length - 1]")
        if intervals is None:
            assert not entry["ok"]
            assert "skipped" in page.evaluate(
                "document.getElementById('live-message').textContent")
            continue
        assert entry["ok"] and entry["ms"] == intervals
        # The monitor's figures after the packet: the native monitor's after its last interval.
        row = sliding[sent + len(intervals) - 1]
        figures = entry["figures"]
        assert figures["time_ms"] == round(float(row["time_s"]) * 1000)
        for column, text in list(row.items())[4:]:
            name = column[len("window."):]
            figure = figures[name]
            if name == "index" and figures["score"] is None:
                figure = None  # the page's monitor gives the engine's -3, the rows no index
            assert figure == (None if text == "" else float(text)), (sent, name)
        for k, total in enumerate(entry["totals"]):
            row = trace[sent + k]
            assert total == (-1 if row["status"] == "rejected" else int(row["stored.total_ms"]))
            if total >= window:
                completed_at = sent + k
        if completed_at is None:
            assert len(entry["totals"]) == len(intervals)
        sent += len(intervals)
    assert sent == len(values) and completed_at is not None
    measurement = page.evaluate("window.kepPage.live.measurement")
    row = trace[completed_at]
    assert measurement["complete"]
    assert measurement["score"] == float(row["score"]) and measurement["index"] == int(row["index"])
    page.screenshot(OUTPUT / "live_measured.png")

    saved = page.download("save")
    assert saved.decode().split() == [str(v) for v in values]
    (tmp_path / "saved.txt").write_bytes(saved)
    assert run_tool(["--json", "saved.txt"], tmp_path).stdout.replace(b"saved.txt", b"values.txt") \
        == run_tool(["--json", "values.txt"], tmp_path).stdout

    # The live path's cost per packet, the page's drawing included.
    per_packet = page.evaluate(f"""(() => {{
      const packet = {list(packets_from(values[:1])[0][0])};
      const count = 2000, start = performance.now();
      for (let i = 0; i < count; i++) window.standIn.notify(packet);
      return (performance.now() - start) / count; }})()""")
    print(f"live path: {per_packet * 1000:.0f} us a packet")
    check_clean(page, server)


def test_replay_feeds_the_opened_recording_through_the_live_path(browser, server, tmp_path):
    values = read_values(DATA / "rr/polar_s810_seated_rest_6min.txt")[:40]
    path = tmp_path / "short.txt"
    path.write_text("\n".join(map(str, values)) + "\n")
    page = open_page(browser, server)
    drop(page, [path])
    page.evaluate("document.getElementById('speed').value = '10'")
    page.click("replay")
    page.wait_for("document.getElementById('replay').textContent === 'Stop replay'")
    page.wait_for("document.getElementById('replay').textContent === 'Replay'", timeout=30)
    assert page.evaluate("window.kepPage.live.intervals") == values
    assert page.evaluate("window.kepPage.live.malformed") == 0
    page.screenshot(OUTPUT / "live_replay.png")
    check_clean(page, server)


def test_replay_without_a_file_plays_the_bundled_recording_until_stopped(browser, server):
    values = read_values(DATA / "rr/supine_rest_15min.txt")
    page = open_page(browser, server)
    page.evaluate("document.getElementById('speed').value = '10'")
    page.click("replay")
    page.wait_for("window.kepPage.live.intervals.length >= 5")
    page.click("replay")
    page.wait_for("document.getElementById('replay').textContent === 'Replay'")
    played = page.evaluate("window.kepPage.live.intervals")
    assert 5 <= len(played) < len(values) and played == values[:len(played)]
    check_clean(page, server)


BLUETOOTH_PROBLEMS = [
    ("missing", MISSING, "no Web Bluetooth"),
    ("refused", REFUSED, "Bluetooth was refused"),
]


@pytest.mark.parametrize("case,script,words", BLUETOOTH_PROBLEMS, ids=[b[0] for b in
                                                                        BLUETOOTH_PROBLEMS])
def test_bluetooth_missing_or_refused_is_said_plainly(browser, server, case, script, words):
    page = open_page(browser, server, before_load=script)
    page.click("connect")
    page.wait_for("document.getElementById('live-message').classList.contains('error')")
    assert words in page.evaluate("document.getElementById('live-message').textContent")
    page.screenshot(OUTPUT / f"bluetooth_{case}.png")
    check_clean(page, server)


def press(page, key, code, key_code, text=None):
    event = {"key": key, "code": code, "windowsVirtualKeyCode": key_code}
    page.call("Input.dispatchKeyEvent", type="keyDown", **event, **({"text": text} if text else {}))
    page.call("Input.dispatchKeyEvent", type="keyUp", **event)


def test_page_fits_a_phone_and_works_by_keyboard(browser, server, tmp_path):
    page = open_page(browser, server, width=PHONE_WIDTH, before_load=MISSING)
    shutil.copy(DATA / "rr/supine_rest_15min.txt", tmp_path)
    drop(page, [tmp_path / "supine_rest_15min.txt"])
    assert page.evaluate("document.documentElement.scrollWidth") <= PHONE_WIDTH
    page.screenshot(OUTPUT / "phone.png")
    page.evaluate("document.activeElement.blur()")
    reached = []
    for _ in range(30):
        press(page, "Tab", "Tab", 9)
        reached.append(page.evaluate("document.activeElement.id"))
        if reached[-1] == "connect":
            break
    for control in ("age", "db", "window", "files", "download-json", "download-svg", "connect"):
        assert control in reached
    press(page, "Enter", "Enter", 13, "\r")
    page.wait_for("document.getElementById('live-message').classList.contains('error')")
    check_clean(page, server)


def native_replay_ms(tmp_path):
    """The native engine's best time of several repetitions, as the WebAssembly side is timed."""
    bench = os.environ["KEP_ENGINE_BENCH"]
    out = tmp_path / "replay.json"
    subprocess.run([bench, "--benchmark_filter=BM_Replay<CKEPStressAnalyzer>",
                    f"--benchmark_repetitions={REPLAY_RUNS}", f"--benchmark_out={out}",
                    "--benchmark_out_format=json"],
                   env={**os.environ, "KEP_BENCH_RR_FILE": str(DATA / "rr/nsr2db_nsr001.txt")},
                   capture_output=True, check=True)
    runs = [run for run in json.loads(out.read_text())["benchmarks"]
            if run["run_type"] == "iteration"]
    assert runs and all(run["time_unit"] == "ms" for run in runs)
    return min(run["real_time"] for run in runs)


def wasm_replay_ms(page, values):
    """The WebAssembly engine's best time over the intervals once converted, of the runs in a span
    long enough for the browser to have replaced its first, quick compilation of the code with the
    optimised one (on one core its compiler threads share the core with the page)."""
    return page.evaluate(f"""(async () => {{
      const kep = await createKepModule();
      const replay = new kep.EngineReplay({json.dumps(values)});
      const end = performance.now() + {REPLAY_SPAN_MS};
      let best = Infinity;
      for (let runs = 0; runs < {REPLAY_RUNS} || performance.now() < end; runs++) {{
        const start = performance.now();
        replay.run(35, 0);
        best = Math.min(best, performance.now() - start);
      }}
      replay.delete();
      return best; }})()""")


def test_webassembly_replay_of_the_day_recording_is_within_twice_native(one_core_browser, server,
                                                                          tmp_path):
    page = open_page(one_core_browser, server)
    values = read_values(DATA / "rr/nsr2db_nsr001.txt")
    # Another process on the machine can slow either side: the best times so far of each are
    # compared, measured again while their ratio is above the bound, and only a ratio that stays
    # above it in every attempt fails.
    wasm_ms = native_ms = float("inf")
    for attempt in range(1, REPLAY_ATTEMPTS + 1):
        wasm_ms = min(wasm_ms, wasm_replay_ms(page, values))
        native_ms = min(native_ms, native_replay_ms(tmp_path))
        print(f"22.5-hour replay, a score every beat: WebAssembly {wasm_ms:.1f} ms, "
              f"native {native_ms:.1f} ms ({wasm_ms / native_ms:.2f}x, best of {attempt} "
              "attempts)")
        if wasm_ms <= REPLAY_SLOWDOWN_LIMIT * native_ms:
            break
    assert wasm_ms <= REPLAY_SLOWDOWN_LIMIT * native_ms
    check_clean(page, server)


def test_file_named_like_an_option_is_read_as_a_file(file_page, tmp_path):
    shutil.copy(DATA / "rr/polar_s810_seated_rest_6min.txt", tmp_path / "-rest.txt")
    set_form(file_page, [])
    drop(file_page, [tmp_path / "-rest.txt"])
    assert file_page.download("download-json") == \
        run_tool(["--json", "--", "-rest.txt"], tmp_path).stdout


def test_page_opened_from_a_file_url_works_the_same(browser, tmp_path):
    shutil.copy(DATA / "rr/mitdb_100.txt", tmp_path)
    origin = (SITE / "index.html").resolve().parent.as_uri() + "/"
    page = Page(browser)
    page.open(origin + "index.html")
    drop(page, [tmp_path / "mitdb_100.txt"])
    assert page.download("download-json") == run_tool(["--json", "mitdb_100.txt"], tmp_path).stdout
    check_clean(page, origin)
