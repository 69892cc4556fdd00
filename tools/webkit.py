"""Debian's WebKitGTK, the engine of Safari, in a window of this process on an
X display, for the web page's tests. It has no automation protocol like the
other browsers': the page is driven from here through the WebKit2 API
(python3-gi), and input comes as real X events through xdotool, so that
the page sees the user's own action that full screen needs.

GTK reads the display and its scale (GDK_SCALE) once, when it is first
imported: one process holds one engine, for one display and one scale.
"""

import json
import os
import time

import images
import procs
import xwindows


class ScriptError(Exception):
    pass


class WebKit:
    """One WebKitGTK view filling a window of width x height logical pixels
    on `display`, at GDK_SCALE `scale` (its devicePixelRatio). What the
    engine writes to the disk goes under work_dir, not the user's home."""

    def __init__(self, work_dir, display, scale, width, height):
        for variable, folder in (("XDG_CACHE_HOME", "cache"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config")):
            os.environ[variable] = os.path.join(work_dir, "webkit-profile", folder)
            os.makedirs(os.environ[variable], exist_ok=True)
        os.environ["DISPLAY"] = display
        os.environ["GDK_SCALE"] = str(scale)
        # No accessibility bus to look for on a bare X server.
        os.environ["NO_AT_BRIDGE"] = "1"
        import gi

        gi.require_version("Gtk", "3.0")
        gi.require_version("WebKit2", "4.1")
        from gi.repository import GLib, Gtk, WebKit2

        self._context = GLib.MainContext.default()
        self._webkit = WebKit2
        self.display = display
        self.scale = scale
        self.window = Gtk.Window(title="webkit")
        self.window.set_default_size(width, height)
        # No cache, no cookies: each run starts afresh.
        self.view = WebKit2.WebView(is_ephemeral=True)
        self.window.add(self.view)
        self.window.show_all()
        self.wait("the window on the screen", lambda: self.view.get_window() is not None and self.view.get_mapped())

    def wait(self, what, probe, timeout=20.0):
        """Runs GTK's main loop until probe() is true."""
        deadline = time.monotonic() + timeout
        while not probe():
            if time.monotonic() > deadline:
                raise procs.HarnessError("WebKit: %s: not so after %.0f s" % (what, timeout))
            if not self._context.iteration(False):
                time.sleep(0.005)

    def run_for(self, seconds):
        deadline = time.monotonic() + seconds
        self.wait("time to pass", lambda: time.monotonic() > deadline, seconds + 1)

    def navigate(self, url):
        done = []
        handler = self.view.connect("load-changed", lambda _view, event: done.append(event))
        self.view.load_uri(url)
        self.wait("%s loaded" % url, lambda: self._webkit.LoadEvent.FINISHED in done)
        self.view.disconnect(handler)

    def run_at_start(self, source):
        """Runs `source` in every page loaded from now on, before anything
        of the page's own."""
        script = self._webkit.UserScript.new(source, self._webkit.UserContentInjectedFrames.TOP_FRAME,
                                             self._webkit.UserScriptInjectionTime.START, None, None)
        self.view.get_user_content_manager().add_script(script)

    def _call(self, body):
        """The value of a JavaScript function body, after any promise it
        returns has settled."""
        results = []
        self.view.call_async_javascript_function(body, -1, None, None, None, None,
                                                 lambda _view, result: results.append(result))
        self.wait("the answer to %s" % body[:60], lambda: results)
        try:
            return self.view.call_async_javascript_function_finish(results[0])
        except Exception as error:  # GLib.Error, whose class gi makes on the fly
            raise ScriptError("%s: %s" % (body[:200], error)) from None

    def evaluate(self, expression):
        """The value of a JavaScript expression whose value JSON can hold."""
        return json.loads(self._call("return JSON.stringify(await (%s));" % expression).to_string())

    def settle(self):
        """Two frames drawn, so that what the page last drew is on the screen."""
        self._call("return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1))));")
        self.run_for(0.05)

    def screenshot(self, png_path):
        """What the view shows, in device pixels, as an images.Image; also
        saved as a PNG."""
        results = []
        self.view.get_snapshot(self._webkit.SnapshotRegion.VISIBLE, self._webkit.SnapshotOptions.NONE, None,
                               lambda _view, result: results.append(result))
        self.wait("a snapshot", lambda: results)
        surface = self.view.get_snapshot_finish(results[0])
        surface.flush()
        width, height, stride = surface.get_width(), surface.get_height(), surface.get_stride()
        data = bytes(surface.get_data())
        # Cairo's ARGB32 is a native 32-bit word a pixel: B, G, R, A in
        # memory here. The page is opaque, so no alpha is undone.
        rows = b"".join(data[y * stride : y * stride + width * 4] for y in range(height))
        pixels = bytearray(width * height * 3)
        pixels[0::3] = rows[2::4]
        pixels[1::3] = rows[1::4]
        pixels[2::3] = rows[0::4]
        image = images.Image(width, height, pixels)
        images.write_png(image, png_path)
        return image

    def set_zoom(self, level):
        self.view.set_zoom_level(level)

    def _centre(self):
        """The view's middle on the screen, in device pixels."""
        _, x, y = self.view.get_window().get_origin()
        allocation = self.view.get_allocation()
        return ((x + allocation.width // 2) * self.scale, (y + allocation.height // 2) * self.scale)

    def press(self, key):
        """A key (xdotool's name) pressed with the pointer over the view,
        which then has the keyboard, with or without a window manager."""
        at = self._centre()
        xwindows.xdotool(self.display, "mousemove", at[0], at[1])
        self.run_for(0.05)
        xwindows.xdotool(self.display, "key", key)

    def click(self):
        """A click in the view's middle."""
        xwindows.click(self.display, self._centre())

    def close(self):
        self.window.destroy()
        self.run_for(0.1)
