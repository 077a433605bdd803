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
import random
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
    ("fit_run", ["fit/garmin-fenix-5-run.fit"], []),
    ("wfdb_signal_record", ["wfdb_signal/100.hea", "wfdb_signal/100.dat"], []),
    ("wfdb_signal_lead_chosen", ["wfdb_signal/100.hea", "wfdb_signal/100.dat"], ["--lead", "V5"]),
    ("ecg_text", ["ecg/polar_h10_cut.csv"], []),
]
FORM_FIELDS = {"--age": "age", "--db": "db", "--window": "window", "--segment": "segment",
               "--fs": "fs", "--format": "format", "--column": "column", "--unit": "unit",
               "--comma": "comma", "--lead": "lead", "--beats": "beats"}
FORM_DEFAULTS = {"age": "35", "db": "kep", "window": "30000", "segment": "", "fs": "",
                 "format": "", "column": "", "unit": "", "comma": "", "lead": "", "beats": ""}
PROGRAM_PREFIX = "stressanalyzer: "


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
                  ".textContent = ''; document.getElementById('file-message').classList"
                  ".remove('error')")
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
    drop(file_page, paths[::-1])  # the page finds the recording among the files, in any order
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
    # The tool's notes on how it read the file, in its words without the program's name.
    assert message == json_run.stderr.decode().strip().replace(PROGRAM_PREFIX, "")
    file_page.screenshot(OUTPUT / f"file_{case}.png")
    if case == "nsr2db_nsr001":
        took = file_page.evaluate("window.kepPage.file.dropToFigureMs")
        print(f"drop to figure, 22.5-hour recording: {took:.0f} ms")
        assert took <= DROP_TO_FIGURE_LIMIT_MS


# A fault in the input or in the options is reported in the page's words (its fields for the
# tool's options, without the program's name), and shows no result: each case's message is the
# tool's with the words `tool` replaced by `page`.
FAULTS = [
    ("malformed_value", "812\n790\nabc\n", [], None, None),
    ("usage_error", "812\n790\n", ["--age", "old"], "--age", "Age"),
    ("no_frequency", None, [], "give the sampling frequency with --fs HZ",
     "type the sampling frequency into the WFDB frequency field"),
    ("two_columns", "time;RR\n0;812\n1;790\n2;805\n", [],
     "choose the column with --column NAME|N",
     "choose the column in the Column field (its header name, or its number from 1)"),
    ("bad_unit_option", "812\n790\n", ["--unit", "s", "--column", "0"], "--column", "Column"),
    ("no_ecg_lead", Path("edf/test_subsecond.edf"), [], "choose one with --lead LABEL|N",
     "choose one in the Lead field (its label, or its number from 0)"),
    ("format_named", "812\n790\n", ["--format", "edf"], None, None),
]


def field_labels(page):
    """The text each field's label starts with."""
    return page.evaluate("""[...document.querySelectorAll('label')].map(
        (label) => label.firstChild.textContent.trim())""")


@pytest.mark.parametrize("case,text,options,tool_words,page_words", FAULTS,
                         ids=[f[0] for f in FAULTS])
def test_fault_is_worded_for_the_page(file_page, tmp_path, case, text, options, tool_words,
                                      page_words):
    if text is None or isinstance(text, Path):
        source = DATA / (text or "wfdb/100.atr")
        shutil.copy(source, tmp_path)
        path = tmp_path / source.name
    else:
        path = tmp_path / "input.txt"
        path.write_text(text)
    set_form(file_page, options)
    drop(file_page, [path])
    tool = run_tool(options + [path.name], tmp_path)
    assert tool.returncode != 0
    message = file_page.evaluate("document.getElementById('file-message').textContent")
    expected = tool.stderr.decode().strip().replace(PROGRAM_PREFIX, "").replace(" (see --help)", "")
    if tool_words:
        assert tool_words in expected
        expected = expected.replace(tool_words, page_words)
    assert message == expected
    assert "--" not in message and "stressanalyzer" not in message
    # Every field the message names is on the page, in sight.
    for label in field_labels(file_page):
        if page_words and label.split(" (")[0] in page_words:
            assert file_page.evaluate(f"""[...document.querySelectorAll('label')].find(
                (l) => l.firstChild.textContent.trim() === {json.dumps(label)}).offsetParent
                !== null""")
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
# A browser without Web Bluetooth of another make, and a page served over plain http from
# another host (not a secure context).
OTHER_BROWSER = MISSING + """Object.defineProperty(Navigator.prototype, 'userAgentData',
  {configurable: true, get: () => undefined});"""
INSECURE = MISSING + """Object.defineProperty(window, 'isSecureContext', {get: () => false});"""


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
        # Figures of a window not yet covered are marked provisional, with the coverage.
        marked = page.evaluate("""[document.getElementById('sliding-readout').classList
          .contains('provisional'), document.getElementById('provisional').textContent]""")
        assert marked[0] == (entry["figures"]["coverage"] < 1)
        if marked[0]:
            assert f"{entry['figures']['coverage'] * 100:.0f} % covered" in marked[1]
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
    ("switched_off", MISSING, "Web Bluetooth is switched off in this browser: turn on "
     "chrome://flags/#enable-web-bluetooth"),
    ("other_browser", OTHER_BROWSER, "This browser has no Web Bluetooth (Firefox and Safari"),
    ("insecure", INSECURE, "Web Bluetooth needs a secure context"),
    ("refused", REFUSED, "Bluetooth was refused"),
]


BLUETOOTH_CASES = [(button, *problem) for problem in BLUETOOTH_PROBLEMS
                   for button in ("connect", "connect-ecg")]


@pytest.mark.parametrize("button,case,script,words", BLUETOOTH_CASES,
                         ids=[f"{c[1]}-{c[0]}" for c in BLUETOOTH_CASES])
def test_bluetooth_missing_or_refused_is_said_plainly(browser, server, case, script, words,
                                                      button):
    page = open_page(browser, server, before_load=script)
    page.click(button)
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


# --- The page as a person uses it ------------------------------------------------------------------

def change_field(page, field, value):
    """Sets a field as typing or choosing does: the value, then its input and change events."""
    page.evaluate(f"""(() => {{ const field = document.getElementById('{field}');
      if (field.type === 'checkbox') field.checked = {json.dumps(bool(value))};
      else field.value = {json.dumps(value)};
      field.dispatchEvent(new Event('input', {{bubbles: true}}));
      field.dispatchEvent(new Event('change', {{bubbles: true}})); }})()""")


def wait_until_current(page):
    page.wait_for("!document.getElementById('file-result').classList.contains('stale') || "
                  "document.getElementById('file-message').classList.contains('error')")


def downloads_of(page):
    return {button: page.download(button)
            for button in ("download-json", "download-svg", "download-trace")}


def tools_outputs(args, name, cwd):
    svg = cwd / "tool.svg"
    return {"download-json": run_tool(args + ["--json", "--plot", str(svg), name], cwd).stdout,
            "download-svg": svg.read_bytes(),
            "download-trace": run_tool(args + ["--trace", name], cwd).stdout}


# Each change of the options, one after the other on one open file, and the tool's options after
# it.
OPTION_CHANGES = [
    ("age", "50", ["--age", "50"]),
    ("correct", True, ["--age", "50", "--correct"]),
    ("db", "heartmath", ["--age", "50", "--db", "heartmath", "--correct"]),
    ("segment", "5m", ["--age", "50", "--db", "heartmath", "--correct", "--segment", "5m"]),
]


def test_changed_options_apply_at_once_and_every_download_uses_them(file_page, tmp_path):
    name = "polar_s810_exercise_ectopic_40min.txt"
    shutil.copy(DATA / "rr" / name, tmp_path)
    set_form(file_page, [])
    drop(file_page, [tmp_path / name])
    for field, value, options in OPTION_CHANGES:
        change_field(file_page, field, value)
        # Until the new result is in, the old one is marked stale and cannot be downloaded.
        assert file_page.evaluate("document.getElementById('file-result').classList"
                                  ".contains('stale')"), field
        assert file_page.evaluate("document.getElementById('download-json').disabled"), field
        wait_until_current(file_page)
        assert downloads_of(file_page) == tools_outputs(options, name, tmp_path), field
        report = json.loads(file_page.download("download-json"))
        assert file_page.evaluate("document.getElementById('summary-score').textContent") == \
            f"{report['score']:.2f}".replace("-", "\u2212"), field
    # An option the tool refuses: its words, and no result left to download.
    change_field(file_page, "age", "old")
    file_page.wait_for("document.getElementById('file-message').classList.contains('error')")
    assert file_page.evaluate("document.getElementById('file-result').hidden")


# Tables and lists that need a reading option: the message (or note) names the field, and with
# the field set the page gives the tool's result with the option.
READING_CASES = [
    ("two_columns", "table.csv", "time;RR\n0;812\n1;790\n2;805\n3;799\n", [], True, "Column",
     [("column", "RR")], ["--column", "RR"]),
    ("two_columns_by_number", "table.csv", "time;RR\n0;812\n1;790\n2;805\n3;799\n", [], True,
     "Column", [("column", "2")], ["--column", "2"]),
    ("seconds_read_as_ms", "seconds.txt", "0.812\n0.790\n0.805\n0.799\n", [], False, 'Unit "ms"',
     [("unit", "ms")], ["--unit", "ms"]),
    ("comma_either_way", "comma.txt", "0,812\n0,790\n0,805\n0,799\n", ["--column", "1"], True,
     "Comma", [("comma", "decimal")], ["--column", "1", "--comma", "decimal"]),
]


@pytest.mark.parametrize("case,name,text,initial,fails,field_words,settings,options",
                         READING_CASES, ids=[c[0] for c in READING_CASES])
def test_reading_options_the_messages_name_are_offered(file_page, tmp_path, case, name, text,
                                                       initial, fails, field_words, settings,
                                                       options):
    (tmp_path / name).write_text(text)
    set_form(file_page, initial)
    drop(file_page, [tmp_path / name])
    message = file_page.evaluate("document.getElementById('file-message').textContent")
    assert file_page.evaluate("document.getElementById('file-message').classList"
                              ".contains('error')") == fails
    assert field_words in message and "--" not in message, message
    labels = field_labels(file_page)
    assert any(label.startswith(field_words.split(" ")[0].strip('"')) for label in labels)
    for field, value in settings:
        change_field(file_page, field, value)
    wait_until_current(file_page)
    file_page.wait_for("!document.getElementById('file-result').hidden")
    assert file_page.download("download-json") == \
        run_tool(options + ["--json", name], tmp_path).stdout


# Every kind of file the page analyses, with the options it needs, replayed.
REPLAY_CASES = [
    ("wfdb_fs_typed", ["wfdb/100.atr"], ["--fs", "360"]),
    ("wfdb_with_header", ["wfdb/100.atr", "wfdb/100.hea"], []),
    ("hrm", ["polar_hrm/noisy_rri.hrm"], []),
    ("list_in_seconds", None, []),
    ("table_column", None, ["--column", "RR"]),
    ("fit", ["fit/garmin-fenix-5-run.fit"], []),
    ("wfdb_signal_record", ["wfdb_signal/100.hea", "wfdb_signal/100.dat"], []),
]


def test_replay_plays_every_file_the_page_analyses(browser, server, tmp_path):
    (tmp_path / "seconds.txt").write_text("0.812\n0.790\n0.805\n0.799\n0.801\n")
    (tmp_path / "table.csv").write_text("time;RR\n0;812\n1;790\n2;805\n3;799\n")
    made = {"list_in_seconds": ["seconds.txt"], "table_column": ["table.csv"]}
    page = open_page(browser, server)
    page.evaluate("document.getElementById('speed').value = '0'")
    for case, files, options in REPLAY_CASES:
        if files:
            for name in files:
                shutil.copy(DATA / name, tmp_path)
        names = [Path(name).name for name in files] if files else made[case]
        set_form(page, options)
        drop(page, [tmp_path / name for name in names])
        assert page.evaluate("!document.getElementById('file-result').hidden"), case
        before = page.evaluate("window.kepPage.live.intervals.length")
        replays = page.evaluate("window.kepPage.live.replays")
        page.click("replay")
        page.wait_for(f"window.kepPage.live.replays > {replays} || "
                      "document.getElementById('live-message').classList.contains('error')",
                      timeout=120)
        message = page.evaluate("document.getElementById('live-message').textContent")
        assert message.startswith("Replaying"), (case, message)
        trace = csv.DictReader(io.StringIO(run_tool(options + ["--trace", names[0]], tmp_path)
                                           .stdout.decode()))
        played = page.evaluate("window.kepPage.live.intervals")[before:]
        assert played == [int(row["value_ms"]) for row in trace], case
    check_clean(page, server)
    page.close()


MODULE_HELD = """(() => {
  let create;
  window.releaseModule = null;
  Object.defineProperty(window, 'createKepModule', {configurable: true,
    get: () => (...args) => new Promise((resolve) => {
      window.releaseModule = () => resolve(create(...args));
    }),
    set: (value) => { create = value; }});
})();"""


def test_file_chosen_before_the_module_is_ready_is_analysed_when_it_is(browser, server,
                                                                        tmp_path):
    name = "polar_s810_seated_rest_6min.txt"
    shutil.copy(DATA / "rr" / name, tmp_path)
    page = Page(browser, before_load=MODULE_HELD)
    page.call("Page.navigate", url=server)
    page.wait_for("document.readyState === 'complete' && window.releaseModule")
    page.set_files([str(tmp_path / name)])
    page.wait_for("!document.getElementById('busy').hidden")
    assert "Loading" in page.evaluate("document.getElementById('busy').textContent")
    page.evaluate("window.releaseModule()")
    page.wait_for("window.kepPage.file && window.kepPage.file.dropToFigureMs !== undefined")
    assert page.download("download-json") == run_tool(["--json", name], tmp_path).stdout
    assert page.evaluate("document.getElementById('busy').hidden")
    check_clean(page, server)
    page.close()


# The longest the page's thread may be held while the day recording is analysed: a frame or two,
# where the analysis itself takes most of a second.
LONGEST_HOLD_MS = 150


def test_day_recording_is_analysed_off_the_pages_thread_with_a_busy_mark(browser, server,
                                                                         tmp_path):
    name = "nsr2db_nsr001.txt"
    shutil.copy(DATA / "rr" / name, tmp_path)
    page = open_page(browser, server)
    assert page.evaluate("window.kepPage.worker")
    page.evaluate("""window.holds = {longest: 0, busySeen: false};
      window.holds.timer = setInterval((() => { let last = performance.now(); return () => {
        const now = performance.now();
        window.holds.longest = Math.max(window.holds.longest, now - last);
        window.holds.busySeen ||= !document.getElementById('busy').hidden;
        last = now; }; })(), 5);""")
    drop(page, [tmp_path / name])
    holds = page.evaluate("clearInterval(window.holds.timer), window.holds")
    print(f"page's thread held at most {holds['longest']:.0f} ms while the day recording was "
          "analysed")
    assert holds["busySeen"]
    assert holds["longest"] <= LONGEST_HOLD_MS
    assert page.download("download-json") == run_tool(["--json", name], tmp_path).stdout
    check_clean(page, server)
    page.close()


def test_summary_comes_first_with_score_index_meaning_and_units(file_page, tmp_path):
    name = "supine_rest_15min.txt"
    shutil.copy(DATA / "rr" / name, tmp_path)
    set_form(file_page, [])
    drop(file_page, [tmp_path / name])
    report = json.loads(run_tool(["--json", name], tmp_path).stdout)
    shown = file_page.evaluate("""(() => {
      const text = (id) => document.getElementById(id).textContent;
      const top = (id) => document.getElementById(id).getBoundingClientRect().top;
      const size = (id) => parseFloat(getComputedStyle(document.getElementById(id)).fontSize);
      return {score: text('summary-score'), index: text('summary-index'),
              meaning: text('summary-meaning'), hrv: text('summary-hrv'),
              order: [top('summary'), top('figure'), top('report')],
              scoreSize: size('summary-score'), bodySize: parseFloat(
                getComputedStyle(document.body).fontSize)}; })()""")
    assert shown["score"] == f"{report['score']:.2f}".replace("-", "\u2212")
    assert shown["index"] == str(report["index"])
    assert f"index {report['index']} of 5" in shown["meaning"]
    assert "1 low to 5 high" in shown["meaning"]
    for figure, unit in (("mean_hr_bpm", "bpm"), ("rmssd_ms", "ms"), ("sdnn_ms", "ms")):
        assert f"{report['hrv'][figure]:.1f} {unit}" in shown["hrv"], figure
    assert shown["order"] == sorted(shown["order"])
    assert shown["scoreSize"] >= 2 * shown["bodySize"]
    file_page.screenshot(OUTPUT / "summary.png")


# The smallest text the page may show at a phone's width, in CSS pixels.
SMALLEST_TEXT_PX = 11


def test_figure_opens_full_size_and_zooms_and_text_is_readable_at_360_px(browser, server,
                                                                          tmp_path):
    name = "polar_s810_exercise_ectopic_40min.txt"
    shutil.copy(DATA / "rr" / name, tmp_path)
    page = open_page(browser, server, width=PHONE_WIDTH)
    change_field(page, "correct", True)
    drop(page, [tmp_path / name])
    sizes = page.evaluate("""(() => {
      const visible = (e) => e.getClientRects().length > 0 &&
                             getComputedStyle(e).visibility !== 'hidden';
      const small = [], overflowing = [];
      for (const e of document.querySelectorAll('body *')) {
        if (!visible(e) || e.closest('dialog')) continue;
        const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
        if (own && e.getBoundingClientRect().height > 0) {
          const px = parseFloat(getComputedStyle(e).fontSize) *
                     (e instanceof SVGElement ? e.getScreenCTM().a : 1);
          if (px < %d) small.push(e.tagName + ' ' + e.textContent.slice(0, 30) + ' ' + px);
        }
        const box = e.getBoundingClientRect();
        if (box.right > %d + 0.5 || e.scrollWidth > e.clientWidth + 1 && e.tagName !== 'svg' &&
            getComputedStyle(e).overflowX === 'visible')
          overflowing.push(e.tagName + '#' + e.id + ' ' + e.textContent.slice(0, 30));
      }
      return {small, overflowing, width: document.documentElement.scrollWidth,
              report: [document.getElementById('report').scrollWidth,
                       document.getElementById('report').clientWidth]}; })()""" %
                          (SMALLEST_TEXT_PX, PHONE_WIDTH))
    assert sizes["small"] == []
    assert sizes["overflowing"] == []
    assert sizes["width"] <= PHONE_WIDTH
    assert sizes["report"][0] <= sizes["report"][1]  # no report line cut
    page.screenshot(OUTPUT / "phone_result.png")
    # The figure, opened by keyboard: full size, then zoomed in, scrolled, closed with Escape.
    page.evaluate("document.getElementById('figure-open').focus()")
    press(page, "Enter", "Enter", 13, "\r")
    page.wait_for("document.getElementById('figure-dialog').open")
    width = "document.getElementById('figure-full').getBoundingClientRect().width"
    assert page.evaluate(width) == pytest.approx(1200)
    press(page, "+", "Equal", 187, "+")
    assert page.evaluate(width) == pytest.approx(1800)
    assert page.evaluate("(() => { const s = document.getElementById('figure-scroll');"
                         "return s.scrollWidth > s.clientWidth; })()")
    page.click("zoom-fit")
    assert page.evaluate(width) <= PHONE_WIDTH
    page.screenshot(OUTPUT / "phone_figure.png")
    press(page, "Escape", "Escape", 27)
    page.wait_for("!document.getElementById('figure-dialog').open")
    check_clean(page, server)
    page.close()


def test_page_at_a_desktops_width(browser, server, tmp_path):
    name = "polar_s810_exercise_ectopic_40min.txt"
    shutil.copy(DATA / "rr" / name, tmp_path)
    page = open_page(browser, server, width=1280)
    drop(page, [tmp_path / name])
    assert page.evaluate("document.documentElement.scrollWidth") <= 1280
    page.screenshot(OUTPUT / "desktop.png")
    check_clean(page, server)
    page.close()


# --- A chest strap's raw ECG ---------------------------------------------------------------------

STRAP_RECORDING = DATA / "polar_h10/polar_h10_ecg_first_3min.csv"
PENDING_BEATS_AT_MOST = 4  # beats of the stream's last seconds not yet final live
PMD_EPOCH_NS = 946_684_800 * 1_000_000_000
# A stand-in for navigator.bluetooth: a strap with the measurement service, which answers the ECG
# start on its control point and notifies the frames the test sends on its data characteristic.
STRAP_STAND_IN = """
(() => {
  const listeners = {control: [], data: []};
  const notify = (which, bytes) => {
    const value = new DataView(new Uint8Array(bytes).buffer);
    for (const listener of listeners[which]) listener({target: {value}});
  };
  const characteristic = (which) => ({
    addEventListener(type, listener, options) {
      if (type !== 'characteristicvaluechanged') return;
      const once = options && options.once;
      const wrapped = once ? (event) => {
        listeners[which].splice(listeners[which].indexOf(wrapped), 1); listener(event); }
                           : listener;
      listeners[which].push(wrapped);
    },
    async startNotifications() { return this; },
    async writeValueWithResponse(bytes) {
      window.standIn.written.push(Array.from(new Uint8Array(bytes.buffer || bytes)));
      setTimeout(() => notify('control', [0xf0, bytes[0], bytes[1] || 0, 0]), 0);
    },
  });
  const chars = {'fb005c81-02e7-f387-1cad-8acd2d8df0c8': characteristic('control'),
                 'fb005c82-02e7-f387-1cad-8acd2d8df0c8': characteristic('data')};
  const device = {
    name: 'Stand-in H10', addEventListener() {},
    gatt: {async connect() { return {async getPrimaryService(id) {
      if (id !== 'fb005c80-02e7-f387-1cad-8acd2d8df0c8')
        throw new DOMException('no such service', 'NotFoundError');
      return {async getCharacteristic(id) {
        if (!chars[id]) throw new DOMException('no such characteristic', 'NotFoundError');
        return chars[id]; }};
    }}; }},
  };
  window.standIn = {requested: null, written: [], frame(bytes) { notify('data', bytes); }};
  Object.defineProperty(Navigator.prototype, 'bluetooth', {configurable: true, get: () => ({
    async getAvailability() { return true; },
    async requestDevice(options) { window.standIn.requested = options; return device; },
  })});
})();
"""


def strap_samples():
    """The strap recording's samples: (time in ns since 1970, µV)."""
    rows = list(csv.DictReader(io.StringIO(STRAP_RECORDING.read_text())))
    return [(int(row["time"]), round(float(row["ecg"]) * 1000)) for row in rows]


def frame_of(samples):
    """The measurement frame a strap sends for these samples (type 0, uncompressed)."""
    stamp = samples[-1][0] - PMD_EPOCH_NS
    return bytes([0]) + stamp.to_bytes(8, "little") + bytes([0]) + b"".join(
        uv.to_bytes(3, "little", signed=True) for _, uv in samples)


def frames_of(samples, seed):
    """The samples as frames of random sizes (1 to 120 samples)."""
    generator = random.Random(seed)
    frames, first = [], 0
    while first < len(samples):
        count = generator.randint(1, 120)
        frames.append(frame_of(samples[first:first + count]))
        first += count
    return frames


def connect_strap(page):
    page.click("connect-ecg")
    page.wait_for("document.getElementById('live-message').textContent.startsWith('Connected')"
                  " || document.getElementById('live-message').classList.contains('error')")
    assert page.evaluate("document.getElementById('live-message').textContent").startswith(
        "Connected")
    assert page.evaluate("window.standIn.written[0]") == list(
        bytes.fromhex("02 00 00 01 82 00 01 01 0E 00"))


def send_frames(page, frames, batch=50):
    for first in range(0, len(frames), batch):
        page.evaluate(json.dumps([list(f) for f in frames[first:first + batch]]) +
                      ".forEach((frame) => window.standIn.frame(frame))")


def ecg_intervals(page):
    return page.evaluate("window.kepPage.live.log.filter((e) => e.fromEcg)")


def native_stream(frames, window_ms, tmp_path):
    """The native live stream's intervals over the frames (stream_replay), without the end of the
    stream: [{ms, figures}] in order."""
    listed = tmp_path / "frames.txt"
    listed.write_text("".join(frame.hex() + "\n" for frame in frames))
    out = subprocess.run([os.environ["KEP_STREAM_REPLAY"], str(listed), str(window_ms)],
                         capture_output=True, check=True, text=True).stdout
    updates = [json.loads(line) for line in out.splitlines()][:-1]
    return [interval for update in updates for interval in update["intervals"]]


NO_INDEX = -3  # the monitor's index without a score, as GetStressIndex gives it


def test_strap_ecg_gives_the_native_streams_beats_and_figures_and_saves_it(browser, server,
                                                                           tmp_path):
    samples = strap_samples()
    frames = frames_of(samples, seed=30)
    page = open_page(browser, server, before_load=STRAP_STAND_IN)
    connect_strap(page)
    send_frames(page, frames)
    entries = ecg_intervals(page)
    beats = page.evaluate("window.kepPage.live.ecg.beats")
    assert len(entries) > 150 and len(beats) == len(entries) + 1
    # The figures after every beat, as the native stream gives them over the same frames.
    native = native_stream(frames, 300000, tmp_path)
    assert [entry["ms"] for entry in entries] == [[interval["ms"]] for interval in native]
    for entry, interval in zip(entries, native):
        assert entry["figures"] == interval["figures"]
    # The trace drawn live with the beats of its last seconds marked, and no problem named.
    assert page.evaluate("document.querySelectorAll('#ecg-trace line.beat').length") >= 3
    assert page.evaluate("document.querySelectorAll('#ecg-trace polyline').length") == 1
    assert page.evaluate("document.getElementById('stream-problems').textContent") == ""
    page.screenshot(OUTPUT / "live_ecg.png")
    # Save: the raw stream, a row a sample with its µV.
    saved = page.download("save")
    lines = saved.decode().splitlines()
    assert lines[0] == "time,ecg,hr,rr" and len(lines) == len(samples) + 1
    assert [round(float(row.split(",")[1]) * 1000) for row in lines[1:]] == \
        [uv for _, uv in samples]
    # The saved stream, analysed by the tool, gives the intervals and figures the page gave live
    # (and then those of the beats the end of the stream decides).
    (tmp_path / "saved.csv").write_bytes(saved)
    rows = list(csv.DictReader(io.StringIO(
        run_tool(["--sliding", "5m", "saved.csv"], tmp_path).stdout.decode())))
    assert len(rows) >= len(entries)
    for row, entry in zip(rows, entries):
        assert [int(row["value_ms"])] == entry["ms"]
        for name, value in entry["figures"].items():
            if name == "time_ms":
                continue  # the rows give the time as time_s
            cell = row["window." + name]
            if name == "index" and value == NO_INDEX:
                value = None  # the monitor's sentinel, which the rows leave empty
            assert (None if cell == "" else float(cell)) == value, (row["annotation"], name)
    check_clean(page, server)
    page.close()


# Streams with a fault: frames lost (a gap), a time stamp going back. Each is named on the page
# and nothing is placed in it: no beat inside it, no interval across it.
INTERVAL_ROUNDING_MS = 1  # intervals are whole ms, beat times are not
STREAM_FAULTS = [
    ("frames_lost", "gap", "Samples lost between"),
    ("time_stamp_back", "backward", "A time stamp went back"),
]


@pytest.mark.parametrize("case,kind,words", STREAM_FAULTS, ids=[f[0] for f in STREAM_FAULTS])
def test_strap_stream_faults_are_named_and_nothing_is_invented(browser, server, case, kind,
                                                               words):
    samples = strap_samples()[:130 * 60]
    frames = [frame_of(samples[first:first + 73]) for first in range(0, len(samples), 73)]
    middle = len(frames) // 2
    if case == "frames_lost":
        del frames[middle:middle + 4]  # about 2.2 s of samples
    else:  # from the middle on, every time stamp 3 s earlier
        frames[middle:] = [frame[:1] + (int.from_bytes(frame[1:9], "little") - 3_000_000_000)
                           .to_bytes(8, "little") + frame[9:] for frame in frames[middle:]]
    page = open_page(browser, server, before_load=STRAP_STAND_IN)
    connect_strap(page)
    send_frames(page, frames)
    breaks = page.evaluate("window.kepPage.live.ecg.breaks")
    assert [b["kind"] for b in breaks] == [kind]
    problems = page.evaluate("document.getElementById('stream-problems').textContent")
    assert words in problems
    beats = page.evaluate("window.kepPage.live.ecg.beats")
    before = [b["timeMs"] for b in beats if b["sample"] < breaks[0]["sample"]]
    after = [b["timeMs"] for b in beats if b["sample"] >= breaks[0]["sample"]]
    assert len(before) > 20 and len(after) > 20
    if kind == "gap":  # no beat placed in the gap
        assert not [t for t in before + after if breaks[0]["beforeMs"] < t < breaks[0]["afterMs"]]
    # Every interval is the time between two beats on one side of the break.
    intervals = [entry["ms"][0] for entry in ecg_intervals(page)]
    spans = [b - a for side in (before, after) for a, b in zip(side, side[1:])]
    assert len(intervals) == len(spans)
    for interval, span in zip(intervals, spans):
        assert abs(interval - span) <= INTERVAL_ROUNDING_MS
    page.screenshot(OUTPUT / f"live_ecg_{case}.png")
    check_clean(page, server)
    page.close()


def test_ecg_replay_of_a_saved_stream_and_of_the_strap_recording_takes_the_same_path(
        browser, server, tmp_path):
    samples = strap_samples()[:130 * 90]
    page = open_page(browser, server, before_load=STRAP_STAND_IN)
    connect_strap(page)
    send_frames(page, frames_of(samples, seed=7))
    live = [entry["ms"][0] for entry in ecg_intervals(page)]
    (tmp_path / "ecg-stream.csv").write_bytes(page.download("save"))
    page.close()
    page = open_page(browser, server)
    page.evaluate("document.getElementById('speed').value = '0'")
    for source in ("saved", "bundled"):
        if source == "saved":
            drop(page, [tmp_path / "ecg-stream.csv"])
        else:
            page.evaluate("window.kepPage.file = null; "
                          "document.getElementById('replay-source').value = 'ecg'")
        replays = page.evaluate("window.kepPage.live.replays")
        page.click("replay")
        page.wait_for(f"window.kepPage.live.replays > {replays}", timeout=120)
        assert page.evaluate("document.getElementById('live-message').textContent").startswith(
            "Replaying")
        played = [entry["ms"][0] for entry in ecg_intervals(page)]
        assert page.evaluate("window.kepPage.live.ecg.breaks") == []
        if source == "saved":
            # The saved stream's frames are the strap's size, not the live ones': the samples'
            # times, and so the intervals, may differ in their rounding.
            assert len(live) <= len(played) <= len(live) + PENDING_BEATS_AT_MOST
            assert all(abs(a - b) <= INTERVAL_ROUNDING_MS for a, b in zip(live, played))
        else:
            assert len(played) > 150  # three minutes of beats
    page.screenshot(OUTPUT / "live_ecg_replay.png")
    check_clean(page, server)
    page.close()
