"""Headless Chromium driven through the DevTools protocol over a pipe (--remote-debugging-pipe),
with no client library: JSON messages separated by NUL bytes on file descriptors 3 and 4."""

import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time


class Browser:
    def __init__(self, chromium, downloads):
        self._profile = tempfile.mkdtemp(prefix="kep-web-profile-")
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def pipes():  # in the child: its ends on descriptors 3 and 4, whatever they were
            read_end, write_end = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        flags = ["--headless=new", "--remote-debugging-pipe", f"--user-data-dir={self._profile}",
                 "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-gpu", "--mute-audio", "about:blank"]
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")  # Chromium refuses its sandbox to root
        self._process = subprocess.Popen([chromium] + flags, preexec_fn=pipes,
                                         pass_fds=(3, 4),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._replies = {}
        self._lock = threading.Condition()
        self.events = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.downloads = downloads
        self.completed = []  # downloads finished, by guid (the file's name in `downloads`)
        self.call("Browser.setDownloadBehavior", behavior="allowAndName", downloadPath=downloads,
                  eventsEnabled=True)

    def _read(self):
        buffer = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                data = json.loads(message)
                if "id" in data:
                    with self._lock:
                        self._replies[data["id"]] = data
                        self._lock.notify_all()
                else:
                    self.events.put(data)

    def call(self, method, session=None, timeout=60, **params):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no reply to {method} in {timeout} s")
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply["result"]

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (OSError, RuntimeError, TimeoutError):
            pass
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self._profile, ignore_errors=True)


class Page:
    """One tab, its console errors and every request it made recorded."""

    def __init__(self, browser, width=1000, height=900, before_load=None):
        self.browser = browser
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        self.target = target
        self.session = browser.call("Target.attachToTarget", targetId=target,
                                    flatten=True)["sessionId"]
        self.errors = []
        self.requests = []
        for domain in ("Runtime", "Log", "Network", "Page", "DOM"):
            self.call(f"{domain}.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=width < 500)
        if before_load:
            self.call("Page.addScriptToEvaluateOnNewDocument", source=before_load)

    def call(self, method, **params):
        return self.browser.call(method, session=self.session, **params)

    def close(self):
        """Closes the tab, so that its work does not slow the next tab's."""
        self.browser.call("Target.closeTarget", targetId=self.target)

    def drain_events(self):
        """Sorts the events so far: console errors, exceptions and requests (of this tab)."""
        while True:
            try:
                event = self.browser.events.get_nowait()
            except queue.Empty:
                return
            if event.get("method") == "Browser.downloadProgress":
                if event["params"]["state"] == "completed":
                    self.browser.completed.append(event["params"]["guid"])
                continue
            if event.get("sessionId") != self.session:
                continue
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                self.errors.append(" ".join(str(a.get("value", a.get("description")))
                                            for a in params["args"]))
            elif method == "Runtime.exceptionThrown":
                self.errors.append(params["exceptionDetails"].get("exception", {}).get(
                    "description", params["exceptionDetails"]["text"]))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                self.errors.append(params["entry"]["text"])
            elif method == "Network.requestWillBeSent":
                self.requests.append(params["request"]["url"])

    def open(self, url):
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete' && window.kepPage !== undefined")
        self.evaluate("window.kepPage.ready")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(f"Boolean({expression})"):
                return
            time.sleep(0.02)
        raise TimeoutError(f"still false after {timeout} s: {expression}")

    def click(self, element_id):
        """Clicks as a user's click does: with the activation that lets a page start a download."""
        result = self.call("Runtime.evaluate", userGesture=True, returnByValue=True,
                           expression=f"document.getElementById('{element_id}').click()")
        if "exceptionDetails" in result:
            raise RuntimeError(f"click on {element_id}: {result['exceptionDetails']}")

    def set_files(self, paths):
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector="#files")["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=list(paths))

    def download(self, button_id, timeout=30, clicks=2):
        """Clicks the button and returns the bytes of the file it downloads. The browser has been
        seen to drop one download in many hundreds under load, with nothing on the page amiss: a
        click that starts none within the timeout is made once more before giving up."""
        for _ in range(clicks):
            done = len(self.browser.completed)
            self.click(button_id)
            deadline = time.monotonic() + timeout
            while len(self.browser.completed) == done and time.monotonic() < deadline:
                time.sleep(0.02)
                self.drain_events()
            if len(self.browser.completed) > done:
                path = os.path.join(self.browser.downloads, self.browser.completed[done])
                with open(path, "rb") as downloaded:
                    return downloaded.read()
        message = self.evaluate("(document.querySelector('.error') || {}).textContent || ''")
        raise TimeoutError(f"{button_id}: no download in {clicks} clicks of {timeout} s each; "
                           f"the page says: {message!r}")

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=True)
        with open(path, "wb") as picture:
            picture.write(base64.b64decode(data["data"]))
