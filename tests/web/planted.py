"""Requests planted in a copy of the web page, for the tests of its
Content-Security-Policy: a port on this machine that any request that got
out would reach, the requests an injection could add to the page's markup
or make from script, and the script that gathers the violations the
browser reports."""

import socket
import threading
from collections import namedtuple

# A planted request: the address the browser's report names, the directive
# that must refuse it, and how it is planted; {http} and {ws} stand for the
# trap's address. A report names a refused inline script "inline", and a
# refused frame by its origin alone.
Planted = namedtuple("Planted", "blocked directive code")

# Loaded by the markup an injection adds to the page, before any script.
IN_MARKUP = [
    Planted("{http}/img", "img-src", '<img src="{http}/img">'),
    Planted("{http}/stylesheet", "style-src-elem", '<link rel="stylesheet" href="{http}/stylesheet">'),
    Planted("{http}", "frame-src", '<iframe src="{http}/frame"></iframe>'),
    Planted("{http}/base/", "base-uri", '<base href="{http}/base/">'),
    # Refused as a whole: its own request never starts.
    Planted("inline", "script-src-elem", '<script>fetch("{http}/inline-script");</script>'),
]

# Made from script running in the page. The form comes last: had its
# submission been let through, the page would go.
FROM_SCRIPT = [
    Planted("{http}/fetch", "connect-src", 'fetch("{http}/fetch").catch(() => {{}})'),
    Planted("{http}/xhr", "connect-src", 'const xhr = new XMLHttpRequest(); xhr.open("GET", "{http}/xhr"); xhr.send()'),
    Planted("{ws}/websocket", "connect-src", 'new WebSocket("{ws}/websocket")'),
    Planted("{http}/beacon", "connect-src", 'navigator.sendBeacon("{http}/beacon", "planted")'),
    Planted("{http}/image", "img-src", 'new Image().src = "{http}/image"'),
    Planted("{http}/font", "font-src", 'new FontFace("planted", "url({http}/font)").load().catch(() => {{}})'),
    Planted("{http}/form", "form-action", 'const form = document.createElement("form"); form.method = "post"; '
            'form.action = "{http}/form"; document.body.appendChild(form); form.submit()'),
]

# Runs in the page before its own script: every violation the browser
# reports to the page, kept for the test to read.
GATHER_VIOLATIONS = """window.violations = [];
document.addEventListener("securitypolicyviolation", (event) => {
  window.violations.push({directive: event.effectiveDirective, blocked: event.blockedURI,
                          disposition: event.disposition});
});"""

VIOLATIONS = "window.violations"

NOT_FOUND = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"


class RequestTrap:
    """A port on 127.0.0.1 that keeps what comes on every connection made
    to it, in threads of its own. A request sends its first line at once;
    a browser may also open a connection ahead of a request, and send
    nothing on it."""

    def __init__(self):
        self._socket = socket.create_server(("127.0.0.1", 0))
        self._socket.settimeout(0.1)
        self.port = self._socket.getsockname()[1]
        self._lock = threading.Lock()
        self._received = []
        self._stop = threading.Event()
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _accept(self):
        while not self._stop.is_set():
            try:
                connection, _ = self._socket.accept()
            except socket.timeout:
                continue
            with self._lock:
                self._received.append(b"")
                index = len(self._received) - 1
            thread = threading.Thread(target=self._read, args=(connection, index), daemon=True)
            self._threads.append(thread)
            thread.start()

    def _read(self, connection, index):
        with connection:
            connection.settimeout(0.1)
            while not self._stop.is_set():
                try:
                    data = connection.recv(4096)
                except socket.timeout:
                    continue
                except OSError:
                    return
                if not data:
                    return
                with self._lock:
                    self._received[index] += data
                    asked = b"\r\n\r\n" in self._received[index]
                # An answer, so that a request let through ends at once
                # and the page goes on to show what else got out.
                if asked:
                    connection.sendall(NOT_FOUND)
                    return

    def requests(self):
        """The first line of each connection on which something was sent."""
        with self._lock:
            return [data.split(b"\r\n", 1)[0].decode("latin-1") for data in self._received if data]

    def connections(self):
        with self._lock:
            return len(self._received)

    def plant(self, code):
        return code.format(http="http://127.0.0.1:%d" % self.port, ws="ws://127.0.0.1:%d" % self.port)

    def close(self):
        self._stop.set()
        for thread in self._threads:
            thread.join()
        self._socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def write_planted_page(page_path, out_path, trap):
    """A copy of the page with IN_MARKUP's requests added at the end of its
    body, where an injection into the page's text would put them."""
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    if page.count("</body>") != 1:
        raise AssertionError("%s: no single </body> to plant before" % page_path)
    markup = "\n".join(trap.plant(p.code) for p in IN_MARKUP)
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(page.replace("</body>", markup + "\n</body>"))


def planted_script(trap, after_ms=0):
    """An expression that makes FROM_SCRIPT's requests `after_ms` after it
    is evaluated, each whatever the ones before it did (a refused WebSocket
    may throw)."""
    statements = "\n".join("    try { %s; } catch (refused) {}" % trap.plant(p.code) for p in FROM_SCRIPT)
    return "(() => {\n  setTimeout(() => {\n%s\n  }, %d);\n  return true;\n})()" % (statements, after_ms)


def unreported(violations, planted, trap):
    """The planted requests that no enforced violation of their directive
    reports."""
    def reported(p):
        return any(v["directive"] == p.directive and v["disposition"] == "enforce"
                   and v["blocked"] == trap.plant(p.blocked) for v in violations)
    return [p for p in planted if not reported(p)]
