#!/usr/bin/python3
"""End-to-end tests of the web page in WebKitGTK, Safari's engine, on
Xvfb: in windows at GDK_SCALE 1 and 2, in full screen with and without a
window manager, and the rounding of the page's way to its device size
where the engine does not give it (devicePixelContentBoxSize), which is
this engine's way.

  webkit_e2e.py list
  webkit_e2e.py run --page PAGE --render PELCOR_RENDER --work DIR SCENARIO

As web_e2e.py, whose session and checks these scenarios share: every
capture, the view's snapshot in device pixels, is compared pixel for pixel
with what pelcor-render draws for its size. One scenario a process: GTK
takes its display and scale once.
"""

import argparse
import os
import sys
from collections import namedtuple
from functools import partial

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import planted  # noqa: E402
import web_e2e  # noqa: E402  (puts tools/ on the path)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import native_e2e  # noqa: E402
from web_e2e import check_exact, state  # noqa: E402

import driver  # noqa: E402
import images  # noqa: E402
import procs  # noqa: E402
import webkit  # noqa: E402
import xservers  # noqa: E402
from procs import log  # noqa: E402

# Display numbers of our own, apart from the other rigs'.
NUMBERS = range(600, 640)

# A screen in logical pixels at a GDK scale, and a window on it, in
# logical pixels too; the view is the window's size times the scale.
Setup = namedtuple("Setup", "scale screen window")


class Rig:
    """An Xvfb for the setup, a window manager on it when asked, and the
    engine's window on it; web_e2e.Session's browser, so that its checks
    apply."""

    def __init__(self, session, setup, window_manager=False):
        self.session = session
        self.setup = setup
        width, height = (n * setup.scale for n in setup.screen)
        self.server = xservers.start_x_server(
            lambda d: ["Xvfb", d, "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            session.path("xvfb.log"), numbers=NUMBERS)
        self.processes = []
        try:
            if window_manager:
                self._start_window_manager()
            session.browser = self
            self.engine = webkit.WebKit(session.work_dir, self.server.display, setup.scale, *setup.window)
            self.engine.navigate(session.url)
        except BaseException:
            self.close()
            raise

    def _start_window_manager(self):
        """Openbox, started as the native tests start it, with their
        configuration, reading nothing of the user's."""
        native = native_e2e.Session(argparse.Namespace(work=self.session.work_dir), "openbox", None)
        native.display = self.server.display
        try:
            native.start_window_manager(native_e2e.OPENBOX)
        finally:
            self.processes += native.programs

    def close(self):
        engine = getattr(self, "engine", None)
        if engine is not None:
            engine.close()
            self.engine = None
        for process in reversed(self.processes):
            procs.stop_process(process)
        self.server.stop()


# This engine gives no device sizes: in a window the page says so in its
# status line, below the canvas, which takes the rest of the window.
SIZES_SAID = "Pelcor: this browser does not give the page its size in device pixels: the pattern is exact only at 100 % zoom"


def exact(session, page, label, size, fullscreen):
    """web_e2e's check_exact, saying where the page was when it fails. In a
    window of `size` the canvas is the window less the status line, which
    says that the page is exact only at 100 % zoom; in full screen there is
    no status line."""
    try:
        if not fullscreen:
            s = web_e2e.wait_for_status(page, [SIZES_SAID])
            size = (size[0], size[1] - round((s["viewHeight"] - s["statusTop"]) * s["ratio"]))
        return check_exact(session, page, label, size=size, fullscreen=fullscreen)
    except AssertionError as error:
        raise AssertionError("%s; the page is at %s" % (error, state(page))) from None


def window_device_size(setup):
    return tuple(n * setup.scale for n in setup.window)


def screen_device_size(setup):
    return tuple(n * setup.scale for n in setup.screen)


def in_window(setup, resized_to, session):
    """The page fills a window of an odd size exactly at the window's
    device size, and again once the window takes another odd size."""
    rig = Rig(session, setup)
    page = rig.engine
    s = exact(session, page, "window", window_device_size(setup), fullscreen=False)
    if s["ratio"] != setup.scale:
        raise AssertionError("the page's ratio is %s, GDK_SCALE %s" % (s["ratio"], setup.scale))
    if "needs a Chromium-based browser" not in s["title"]:
        raise AssertionError("the title does not say where every screen works: %r" % s["title"])
    page.window.resize(*resized_to)
    exact(session, page, "resized", tuple(n * setup.scale for n in resized_to), fullscreen=False)


# The user's ways out of full screen: a key, or a click on the page. (In
# this engine on Xvfb a click that should enter full screen is now and then
# refused, with a fullscreenerror, so the way in is Enter.)
LEAVE = {"Esc": lambda page: page.press("Escape"), "click": lambda page: page.click()}


def full_screen(setup, window_manager, leave, session):
    """Enter puts the page in full screen, exact at the size full screen
    gives it: the screen's under a window manager, the window's own where
    nothing resizes the window (as where full screen leaves part of the
    screen to the system). Esc in a window changes nothing; `leave` leaves
    full screen, exact at the window's size again."""
    rig = Rig(session, setup, window_manager)
    page = rig.engine
    window = window_device_size(setup)
    before = exact(session, page, "window", window, fullscreen=False)
    page.press("Escape")
    page.settle()
    if state(page) != before:
        raise AssertionError("Esc out of full screen changed the page: %s, then %s" % (before, state(page)))
    page.press("Return")
    full = screen_device_size(setup) if window_manager else window
    exact(session, page, "full-screen", full, fullscreen=True)
    LEAVE[leave](page)
    exact(session, page, "left-full-screen", window, fullscreen=False)


def fallback_rounding(setup, boxes, session):
    """Where the engine gives no device size, the page reckons it from the
    canvas's CSS box and the ratio: for a box of a fractional CSS size and
    place it must land on the device pixels the engine paints the canvas
    on, or the picture is stretched by a pixel. Each row: the box in CSS
    pixels, and the device pixels the engine covers with it (x, y, width,
    height)."""
    rig = Rig(session, setup)
    page = rig.engine
    exact(session, page, "window", window_device_size(setup), False)
    view = dict(zip(("width", "height"), window_device_size(setup)))
    for (left, top, css_width, css_height), (x, y, width, height) in boxes:
        label = "box-%s,%s-%sx%s" % (left, top, css_width, css_height)
        page.evaluate("(() => { document.querySelector('canvas').style.cssText = "
                      "'left: %spx; top: %spx; width: %spx; height: %spx'; return 1; })()"
                      % (left, top, css_width, css_height))
        try:
            s = web_e2e.shown(page, size=(width, height))
        except AssertionError as error:
            raise AssertionError("%s: %s; the canvas is %s" % (label, error, state(page))) from None
        capture = page.screenshot(session.path(label + ".png"))
        if (capture.width, capture.height) != (view["width"], view["height"]):
            raise AssertionError("%s: the view is %dx%d device pixels, not %dx%d"
                                 % (label, capture.width, capture.height, view["width"], view["height"]))
        # The canvas shows its picture unscaled in its box, and nothing of
        # it lies on the ring of pixels around the box.
        images.assert_same_image(session.expected(width, height), capture.crop((x, y, width, height)),
                                 session.work_dir, label)
        ring = [(x - 1, row) for row in range(y, y + height)] + [(x + width, row) for row in range(y, y + height)]
        ring += [(column, y - 1) for column in range(x, x + width)]
        ring += [(column, y + height) for column in range(x, x + width)]
        painted = [at for at in ring if at[0] >= 0 and at[1] >= 0 and capture.pixel(*at) != (0, 0, 0)]
        if painted:
            raise AssertionError("%s: the canvas reaches beyond %dx%d at %d,%d, e.g. at %s"
                                 % (label, width, height, x, y, painted[0]))
        log("%s: canvas %dx%d, exact in its box" % (label, s["width"], s["height"]))


WINDOW_SCALE_1 = Setup(1, (1600, 900), (641, 479))
WINDOW_SCALE_2 = Setup(2, (1200, 900), (333, 251))


def webkit_watched(session):
    """The engine at scale 1, gathering the policy's violations from the
    start of each page."""
    engine = Rig(session, WINDOW_SCALE_1).engine
    engine.run_at_start(planted.GATHER_VIOLATIONS)
    return engine


SCENARIOS = {
    "webkit-window-scale-1": partial(in_window, WINDOW_SCALE_1, (503, 377)),
    "webkit-window-scale-2": partial(in_window, WINDOW_SCALE_2, (401, 299)),
    "webkit-fullscreen-wm-scale-1": partial(full_screen, WINDOW_SCALE_1, True, "Esc"),
    "webkit-fullscreen-wm-scale-2": partial(full_screen, WINDOW_SCALE_2, True, "click"),
    "webkit-fullscreen-not-whole-screen-scale-1": partial(full_screen, WINDOW_SCALE_1, False, "click"),
    "webkit-fullscreen-not-whole-screen-scale-2": partial(full_screen, WINDOW_SCALE_2, False, "Esc"),
    # Edges a quarter, a fifth and a half of a CSS pixel either side of
    # whole ones; the width alone, rounded, misses where both edges round
    # up.
    "webkit-fallback-rounding-scale-2": partial(fallback_rounding, WINDOW_SCALE_2, [
        ((0, 0, 200.25, 100.75), (0, 0, 400, 202)),
        ((0, 0, 200.2, 100.3), (0, 0, 400, 200)),
        ((0, 0, 150.5, 120.5), (0, 0, 302, 242)),
        ((0.5, 10.25, 200.5, 100.5), (2, 20, 400, 202)),
    ]),
    "webkit-fallback-rounding-scale-1": partial(fallback_rounding, WINDOW_SCALE_1, [
        ((0, 0, 300.4, 200.6), (0, 0, 300, 201)),
        ((0, 0, 300.5, 200.5), (0, 0, 301, 201)),
        ((0.5, 0.5, 300.5, 200.25), (1, 1, 300, 200)),
    ]),
    "webkit-policy-refuses-planted": partial(web_e2e.refuses_planted, webkit_watched),
}


def run_scenario(args):
    driver.play(web_e2e.Session(args, args.scenario), SCENARIOS[args.scenario], args.scenario)


def main(argv):
    return driver.main(argv, __doc__, SCENARIOS, {"run": driver.Command(run_scenario, web_e2e.run_arguments)},
                       errors=(webkit.ScriptError,))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
