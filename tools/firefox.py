"""Debian's Firefox ESR, headless, driven through WebDriver BiDi, for the web
page's tests. Firefox has no DevTools protocol; BiDi gives what the tests
need of it: navigation, script and screenshots.

The browser is started here and stopped by its PID, with a profile of its
own whose prefs set its device pixel ratio and keep it off the network.
"""

import base64
import json
import os

import chromium

FIREFOX = "/usr/bin/firefox-esr"

# What a fresh profile would otherwise reach the network for at start-up.
QUIET_PREFS = {
    "app.normandy.enabled": False,
    "app.update.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/",
}


class Firefox(chromium.HeadlessBrowser):
    """One headless Firefox at device pixel ratio `ratio`, its window
    width x height CSS pixels."""

    def __init__(self, work_dir, ratio, width, height, start_timeout=60):
        super().__init__([], work_dir, "firefox")
        self.argv = [FIREFOX, "--headless", "--no-remote", "--remote-debugging-port=0", "--profile", self.profile,
                     "--width", str(width), "--height", str(height), "about:blank"]
        prefs = dict(QUIET_PREFS)
        # A string: the pref is read as a decimal number.
        prefs["layout.css.devPixelsPerPx"] = str(ratio)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self._next_id = 0
        try:
            self.start("WebDriverBiDiServer.json", self._endpoint, start_timeout)
            self.send("session.new", {"capabilities": {}})
            self.context = self.send("browsingContext.getTree", {})["contexts"][0]["context"]
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _endpoint(text):
        server = json.loads(text)
        return "ws://%s:%d/session" % (server["ws_host"], server["ws_port"])

    def send(self, method, params, timeout=60):
        self._next_id += 1
        self._socket.send(json.dumps({"id": self._next_id, "method": method, "params": params}))
        # Events are not asked for, and any that come are dropped.
        reply = self.receive(lambda m: m.get("id") == self._next_id, timeout, method, lambda m: None)
        if reply.get("type") == "error":
            raise chromium.CommandError("%s: %s: %s" % (method, reply.get("error"), reply.get("message")))
        return reply["result"]
    def navigate(self, url):
        self.send("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def evaluate(self, expression):
        """The value of a JavaScript expression whose value JSON can hold."""
        result = self.send("script.evaluate", {"expression": "JSON.stringify(%s)" % expression,
                                               "target": {"context": self.context}, "awaitPromise": True})
        if result.get("type") != "success":
            raise chromium.CommandError("%s: %s" % (expression, result.get("exceptionDetails", {}).get("text")))
        return json.loads(result["result"]["value"])

    def settle(self):
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))")

    def screenshot(self, png_path):
        data = self.send("browsingContext.captureScreenshot", {"context": self.context})["data"]
        with open(png_path, "wb") as f:
            f.write(base64.b64decode(data))
        return chromium.read_png(png_path)

    def click(self, x, y):
        self.send("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "mouse", "actions": [
                {"type": "pointerMove", "x": x, "y": y},
                {"type": "pointerDown", "button": 0},
                {"type": "pointerUp", "button": 0}]}]})
