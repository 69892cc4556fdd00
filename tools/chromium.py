"""Debian's Chromium, headless, driven through its DevTools protocol, for the
web page's tests and benchmarks.

The browser is started here and stopped by its PID. One WebSocket to the
browser carries every page's commands, as flat sessions; events are kept
until something waits for them. Uses Debian's python3-websocket.
"""

import base64
import json
import os
import shutil
import subprocess
import time

import websocket

import images
import procs

CHROMIUM = "/usr/lib/chromium/chromium"


class HeadlessBrowser:
    """A browser process with a profile of its own under work_dir, and the
    WebSocket its automation protocol speaks on."""

    def __init__(self, argv, work_dir, name):
        self.profile = os.path.join(work_dir, name + "-profile")
        shutil.rmtree(self.profile, ignore_errors=True)
        os.makedirs(self.profile)
        self.log_path = os.path.join(work_dir, name + ".log")
        self.name = name
        self.argv = argv
        self.process = None
        self._socket = None

    def start(self, endpoint_file, endpoint, timeout):
        """Starts the browser and connects to the address that endpoint()
        reads from the file it writes into its profile once it listens."""
        self.process = procs.spawn(self.argv, log_path=self.log_path)
        path = os.path.join(self.profile, endpoint_file)
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise procs.HarnessError("%s exited with %s:\n%s" % (self.name, self.process.returncode,
                                                                    procs.tail(self.log_path)))
            try:
                with open(path) as f:
                    address = endpoint(f.read())
                if address:
                    break
            except (FileNotFoundError, ValueError, KeyError):
                pass
            if time.monotonic() > deadline:
                raise procs.HarnessError("%s did not open its automation port in %d s" % (self.name, timeout))
            time.sleep(0.05)
        self._socket = websocket.create_connection(address, timeout=timeout, suppress_origin=True)

    def receive(self, wanted, timeout, what, keep):
        """Reads messages until one is wanted, and returns it; each other
        goes to keep()."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise procs.HarnessError("no answer to %s from %s in %d s" % (what, self.name, timeout))
            self._socket.settimeout(left)
            try:
                message = json.loads(self._socket.recv())
            except websocket.WebSocketTimeoutException:
                continue
            if wanted(message):
                return message
            keep(message)

    def close(self):
        try:
            if self._socket is not None:
                self._socket.close()
        finally:
            procs.stop_process(self.process, grace=5)
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Chromium(HeadlessBrowser):
    """One headless Chromium, its DevTools protocol reached as flat sessions."""

    def __init__(self, work_dir, args=(), start_timeout=30):
        super().__init__([], work_dir, "chromium")
        self.argv = [CHROMIUM, "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
                     "--user-data-dir=" + self.profile, "--no-first-run", "--no-default-browser-check",
                     "--disable-gpu", "--hide-scrollbars", "--mute-audio"] + list(args)
        self._next_id = 0
        self._events = []
        try:
            self.start("DevToolsActivePort", self._endpoint, start_timeout)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _endpoint(text):
        # The port on the first line, the browser's path on the second.
        lines = text.split("\n")
        return "ws://127.0.0.1:%s%s" % (lines[0], lines[1]) if len(lines) >= 2 and lines[1] else None

    def send(self, method, params=None, session=None, timeout=60):
        """Runs one command and returns its result; a protocol error raises."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        self._socket.send(json.dumps(message))

        # A page that closes while it handles a command (a key or a click
        # that ends it) may never answer; its session's end answers then.
        def detached(m):
            return session is not None and m.get("method") == "Target.detachedFromTarget" \
                and m.get("params", {}).get("sessionId") == session

        reply = self._read_until(lambda m: m.get("id") == message["id"] or detached(m), timeout, method)
        if detached(reply) or "Session with given id not found" in reply.get("error", {}).get("message", ""):
            raise TargetGone("%s: the page closed" % method)
        if "error" in reply:
            raise CommandError("%s: %s" % (method, reply["error"].get("message")))
        return reply.get("result", {})

    def wait_event(self, method, session=None, timeout=30, matches=lambda params: True):
        """The params of the first event `method` (of `session`, when given)
        that matches, whether it came before this call or after."""
        def wanted(m):
            return m.get("method") == method and (session is None or m.get("sessionId") == session) \
                and matches(m.get("params", {}))
        for i, event in enumerate(self._events):
            if wanted(event):
                del self._events[i]
                return event.get("params", {})
        return self._read_until(wanted, timeout, method).get("params", {})

    def forget_events(self):
        self._events.clear()

    def _read_until(self, wanted, timeout, what):
        return self.receive(wanted, timeout, what, self._keep_event)

    def _keep_event(self, message):
        if "method" in message:
            self._events.append(message)

    def new_page(self, url="about:blank"):
        """A new tab, attached. The first tab of a headless browser shows an
        info bar over its top; a tab opened afterwards has none."""
        target = self.send("Target.createTarget", {"url": url})["targetId"]
        return self.attach(target)

    def attach(self, target):
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        page.send("Page.enable")
        page.send("Runtime.enable")
        return page

    def pages(self):
        return [t for t in self.send("Target.getTargets")["targetInfos"] if t["type"] == "page"]

    def grant(self, permissions, origin=None):
        params = {"permissions": permissions}
        if origin is not None:
            params["origin"] = origin
        self.send("Browser.grantPermissions", params)

class CommandError(Exception):
    """The browser refused a command."""


class TargetGone(CommandError):
    """The page a command went to closed before it answered."""


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def navigate(self, url, timeout=60):
        """Loads url and waits for its load event."""
        self.browser.forget_events()
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event("Page.loadEventFired", session=self.session, timeout=timeout)

    def evaluate(self, expression, gesture=False, timeout=60):
        """The value of a JavaScript expression, promises awaited. With
        gesture, it runs as if the user had just acted."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True, "userGesture": gesture}, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise CommandError("%s: %s" % (expression, text))
        return result["result"].get("value")

    def settle(self):
        """Headless Chromium draws on demand: two frames, and whatever the
        page did before them is on the screen."""
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))")

    def screenshot(self, png_path):
        """What the page shows, at device pixels, as an images.Image."""
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(png_path, "wb") as f:
            f.write(base64.b64decode(data))
        return read_png(png_path)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def press(self, key, code, key_code, text=None):
        down = {"type": "rawKeyDown" if text is None else "keyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code}
        if text is not None:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": key_code})


KEYS = {
    "Escape": ("Escape", "Escape", 27, None),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "a": ("a", "KeyA", 65, "a"),
}


def press(page, name):
    page.press(*KEYS[name])


def read_png(path):
    """A PNG as an images.Image, through ImageMagick (Python's standard
    library has no PNG decoder fast enough for a whole screen)."""
    ppm = path[: -len(".png")] + ".ppm" if path.endswith(".png") else path + ".ppm"
    procs.run(["convert", path, "-alpha", "off", "-depth", "8", "ppm:" + ppm], timeout=120)
    image = images.read_ppm(ppm)
    os.remove(ppm)
    return image


def browser_version():
    return subprocess.run([CHROMIUM, "--version"], capture_output=True, text=True).stdout.strip()
