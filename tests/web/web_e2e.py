#!/usr/bin/python3
"""End-to-end tests of the web page in real browsers: Debian's Chromium,
headless, through its DevTools protocol, and Firefox ESR through WebDriver
BiDi for what it can do.

  web_e2e.py list
  web_e2e.py run --page PAGE --render PELCOR_RENDER --work DIR SCENARIO
  web_e2e.py capture --page PAGE --out DIR

`run` plays one scenario and exits 0 when it passes; it works in
DIR/<scenario>, where a failure leaves the expected, actual and diff
images. Every capture is compared pixel for pixel with what pelcor-render
draws at 32 bits for the captured size, and its size with the size the
page must show. Device pixel ratios are always the browser's own
(--force-device-scale-factor, the screens' ratios, Firefox's
devPixelsPerPx), never emulated metrics, which scale the capture.
`capture` (used by `make run-web` where there is no display) saves what
the page shows on two screens as PNGs.
"""

import base64
import os
import shutil
import sys
import time
from collections import namedtuple
from functools import partial

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import chromium  # noqa: E402
import driver  # noqa: E402
import firefox  # noqa: E402
import images  # noqa: E402
import planted  # noqa: E402
import procs  # noqa: E402
from procs import log  # noqa: E402

# The window that a page opens in, in CSS pixels (--window-size is the
# outer window).
WINDOW = (800, 600)
WAIT_LIMIT = 20.0

# A screen in device pixels at its position, as --screen-info takes it.
Screen = namedtuple("Screen", "left top width height ratio")


def screen_info(screens):
    return "--screen-info=" + "".join(
        "{%d,%d %dx%d devicePixelRatio=%s}" % (s.left, s.top, s.width, s.height, s.ratio) for s in screens)


class Session:
    def __init__(self, args, name):
        self.args = args
        self.work_dir = os.path.join(args.work, name)
        shutil.rmtree(self.work_dir, ignore_errors=True)
        os.makedirs(self.work_dir)
        self.url = "file://" + os.path.abspath(args.page)
        self.browser = None
        self._expected = {}

    def path(self, name):
        return os.path.join(self.work_dir, name)

    def start_chromium(self, *flags):
        self.browser = chromium.Chromium(self.work_dir, flags)
        return self.browser

    def start_firefox(self, ratio):
        self.browser = firefox.Firefox(self.work_dir, ratio, *WINDOW)
        return self.browser

    def open_page(self):
        page = self.browser.new_page()
        page.navigate(self.url)
        return page

    def expected(self, width, height):
        """What pelcor-render draws for a width x height monitor at 32 bits."""
        if (width, height) not in self._expected:
            out = self.path("render-%dx%d.ppm" % (width, height))
            procs.run([self.args.render, "--size", "%dx%d" % (width, height), "--bpp", "32", "--out", out])
            self._expected[(width, height)] = images.read_ppm(out)
        return self._expected[(width, height)]

    def close(self):
        if self.browser is not None:
            self.browser.close()
            self.browser = None


def wait_until(what, probe, timeout=WAIT_LIMIT):
    """Polls probe() until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("%s: still not so after %.0f s" % (what, timeout))
        time.sleep(0.05)


STATE = """(() => {
  const c = document.querySelector("canvas");
  // The windows opened on the other screens have no status line.
  const s = document.querySelector('[role="status"]');
  const shown = s && !s.hidden;
  return {width: c.width, height: c.height, ratio: devicePixelRatio,
          fullscreen: Boolean(document.fullscreenElement), title: document.title,
          status: shown ? s.textContent.split("\\n") : null,
          statusTop: shown ? s.getBoundingClientRect().top : null,
          statusBottom: shown ? s.getBoundingClientRect().bottom : null,
          canvasBottom: c.getBoundingClientRect().bottom, viewHeight: innerHeight};
})()"""


def state(page):
    return page.evaluate(STATE)


def shown(page, size=None, fullscreen=None):
    """Waits until the page's canvas has been drawn (at `size`, when given,
    and in or out of full screen, when given), and returns the page's
    state once that is on the screen."""
    def ready():
        s = state(page)
        if s["width"] <= 0 or s["width"] == 300 and s["height"] == 150:
            return None
        if size is not None and (s["width"], s["height"]) != tuple(size):
            return None
        if fullscreen is not None and s["fullscreen"] != fullscreen:
            return None
        return s
    wait_until("the pattern at %s%s" % ("%dx%d" % tuple(size) if size else "the page's size",
                                        {None: "", True: ", full screen", False: ", not full screen"}[fullscreen]),
               ready)
    page.settle()
    return state(page)


def check_exact(session, page, label, size=None, fullscreen=None, converted=False):
    """The page shows, pixel for pixel, the pattern for the size it shows:
    the canvas is `size`, when given, and fills the capture, but for the
    status line below it where the page shows one (never in full screen),
    which covers nothing of it. `converted`: the screen's colour profile
    converts every colour on the way to the capture, so the canvas's own
    pixels are compared instead."""
    s = shown(page, size, fullscreen)
    capture = page.screenshot(session.path(label + ".png"))
    if s["status"] is None:
        if (capture.width, capture.height) != (s["width"], s["height"]):
            raise AssertionError("%s: the page shows %dx%d device pixels, its canvas is %dx%d"
                                 % (label, capture.width, capture.height, s["width"], s["height"]))
    else:
        if s["fullscreen"]:
            raise AssertionError("%s: a status line in full screen: %r" % (label, s["status"]))
        if capture.width != s["width"] or capture.height <= s["height"]:
            raise AssertionError("%s: the page shows %dx%d device pixels, its canvas is %dx%d above the status"
                                 % (label, capture.width, capture.height, s["width"], s["height"]))
        if s["statusTop"] < s["canvasBottom"] or s["statusBottom"] != s["viewHeight"]:
            raise AssertionError("%s: the status line (%s to %s) is not below the canvas (to %s) at the bottom (%s)"
                                 % (label, s["statusTop"], s["statusBottom"], s["canvasBottom"], s["viewHeight"]))
        capture = capture.crop((0, 0, s["width"], s["height"]))
    if converted:
        check_canvas_exact(session, page, label + "-canvas")
        return s
    images.assert_same_image(session.expected(capture.width, capture.height), capture, session.work_dir, label)
    log("%s: exact at %dx%d, ratio %s%s" % (label, capture.width, capture.height, s["ratio"],
                                           "" if s["status"] is None else ", above the status %r" % s["status"]))
    return s


# ---------------------------------------------------------------------------
# One screen


def at_ratio(ratio, session):
    """The page at a real device scale factor fills its window exactly, and
    says nothing: a ratio is no alteration, and the page is at scale 1 on
    an sRGB screen of 24 bits."""
    session.start_chromium("--force-device-scale-factor=%s" % ratio, "--window-size=%d,%d" % WINDOW)
    page = open_watched(session)
    s = check_exact(session, page, "ratio-%s" % ratio)
    if s["ratio"] != float(ratio):
        raise AssertionError("the page's ratio is %s, not %s" % (s["ratio"], ratio))
    check_said(page, s, [])


# What an older browser lacks that the page uses when it is there: bytes
# from base64 without a string, and compiling WebAssembly as it arrives.
WITHOUT_NEWER_LOADING = """(() => {
  delete Uint8Array.fromBase64;
  delete WebAssembly.compileStreaming;
})();"""


def older_engine(session):
    """A browser without the newer ways to load the module gets the same
    exact pattern by the older ones."""
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = session.browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": WITHOUT_NEWER_LOADING})
    page.navigate(session.url)
    check_exact(session, page, "older-engine")
    missing = page.evaluate("[typeof Uint8Array.fromBase64, typeof WebAssembly.compileStreaming].join()")
    if missing != "undefined,undefined":
        raise AssertionError("the page had the newer ways to load after all: %s" % missing)


def click_middle(page):
    width, height = page.evaluate("[innerWidth, innerHeight]")
    page.click(width // 2, height // 2)


ENTER = {"click": click_middle, "Enter": partial(chromium.press, name="Enter")}
LEAVE = {"click": click_middle, "Esc": partial(chromium.press, name="Escape")}


def full_screen(screen, enter, leave, session):
    """Full screen takes the screen's exact device size and ratio; Esc out
    of full screen changes nothing; `leave` leaves full screen again."""
    session.start_chromium(screen_info([screen]), "--window-size=%d,%d" % WINDOW)
    page = session.open_page()
    size = (screen.width, screen.height)
    before = check_exact(session, page, "window", fullscreen=False)
    chromium.press(page, "Escape")
    page.settle()
    if state(page) != before:
        raise AssertionError("Esc out of full screen changed the page: %s, then %s" % (before, state(page)))
    ENTER[enter](page)
    s = check_exact(session, page, "full-screen", size=size, fullscreen=True)
    if s["ratio"] != float(screen.ratio):
        raise AssertionError("full screen has ratio %s, the screen %s" % (s["ratio"], screen.ratio))
    LEAVE[leave](page)
    check_exact(session, page, "left-full-screen", fullscreen=False)


def resized(session):
    """A new window size, and a move to a screen of another ratio, draw the
    pattern again at the new device size."""
    screens = [Screen(0, 0, 1600, 900, 1), Screen(1600, 0, 2400, 1800, 2)]
    session.start_chromium(screen_info(screens), "--window-size=%d,%d" % WINDOW)
    page = session.open_page()
    window = page.send("Browser.getWindowForTarget")["windowId"]
    first = check_exact(session, page, "first", fullscreen=False)
    page.send("Browser.setWindowBounds", {"windowId": window, "bounds": {"width": 700, "height": 450}})
    second = wait_until("a new size", lambda: (lambda s: s if (s["width"], s["height"]) != (first["width"], first["height"])
                                                 else None)(state(page)))
    check_exact(session, page, "resized", size=(second["width"], second["height"]))
    page.send("Browser.setWindowBounds", {"windowId": window, "bounds": {"left": 1700, "top": 100}})
    wait_until("ratio 2 on the second screen", lambda: page.evaluate("devicePixelRatio") == 2)
    moved = check_exact(session, page, "moved")
    if (moved["width"], moved["height"]) == (second["width"], second["height"]):
        raise AssertionError("the canvas kept its size of %dx%d at twice the ratio" % (second["width"], second["height"]))


# How long the page is watched for requests after each step: long enough
# for one made from a timer some while after the step.
REQUEST_WATCH = 3.0


def requests_within(browser, seconds):
    """The URLs asked for in the next `seconds`, however late in them."""
    urls = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            event = browser.wait_event("Network.requestWillBeSent", timeout=deadline - time.monotonic())
        except procs.HarnessError:
            break
        urls.append(event["request"]["url"])
    return urls


def offline(session):
    """Opened from the disk with the network off, the page draws the
    pattern and asks for nothing but itself: once loaded, in full screen,
    and covering every screen."""
    session.start_chromium(screen_info(EVERY_SCREEN), "--window-size=%d,%d" % WINDOW, "--disable-popup-blocking")
    session.browser.grant(["windowManagement", "automaticFullscreen"])
    page = session.browser.new_page()
    page.send("Network.enable")
    page.send("Network.emulateNetworkConditions",
              {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    page.navigate(session.url)
    check_exact(session, page, "offline")
    requests = requests_within(session.browser, REQUEST_WATCH)
    if session.url not in requests:
        raise AssertionError("the page's own request was not seen: %s" % [url[:80] for url in requests])
    chromium.press(page, "Enter")
    check_exact(session, page, "offline-full-screen", size=(EVERY_SCREEN[0].width, EVERY_SCREEN[0].height),
                fullscreen=True)
    requests += requests_within(session.browser, REQUEST_WATCH)
    chromium.press(page, "Escape")
    shown(page, fullscreen=False)
    chromium.press(page, "a")
    wait_until("a window on each other screen", lambda: len(companion_pages(session, page)) == len(EVERY_SCREEN) - 1)
    requests += requests_within(session.browser, REQUEST_WATCH)
    # The module inlined in the page is read from a data: URL, which stays
    # in the page.
    outside = [url for url in requests if url != session.url and not url.startswith("data:")]
    if outside:
        raise AssertionError("the page asked for %s; only %s was expected"
                             % ([url[:80] for url in requests], session.url))


# ---------------------------------------------------------------------------
# The page's Content-Security-Policy: whatever is added to the page, no
# request leaves it, and the browser says what it refused.


def chromium_watched(session):
    """A Chromium tab that gathers the policy's violations from the start
    of each page."""
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = session.browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": planted.GATHER_VIOLATIONS})
    return page


def firefox_watched(session):
    """Firefox, gathering the policy's violations from the start of each
    page."""
    browser = session.start_firefox(1)
    browser.send("script.addPreloadScript", {"functionDeclaration": "() => {\n%s\n}" % planted.GATHER_VIOLATIONS})
    return browser


# How long after the planted page has loaded its script makes its requests,
# and how long the port is watched once every request has been reported:
# the policy holds for as long as the page shows, not only as it loads.
PLANTED_SCRIPT_AFTER_MS = 1500
PLANTED_WATCH_S = 3


def refuses_planted(open_watched, session):
    """The page draws exactly and breaks nothing of its own policy. A copy
    of it with requests planted in its markup, and made from script in it
    a while after it has loaded, each to a port on this machine, still
    draws exactly, has every one refused by its directive and reported, and
    the port hears nothing, then or for seconds after."""
    with planted.RequestTrap() as trap:
        page = open_watched(session)
        page.navigate(session.url)
        check_exact(session, page, "page")
        own = page.evaluate(planted.VIOLATIONS)
        if own:
            raise AssertionError("the page breaks its own policy: %s" % own)
        copy = session.path("planted.html")
        planted.write_planted_page(session.args.page, copy, trap)
        page.navigate("file://" + copy)
        page.evaluate(planted.planted_script(trap, PLANTED_SCRIPT_AFTER_MS))
        everything = planted.IN_MARKUP + planted.FROM_SCRIPT
        try:
            wait_until("every planted request refused and reported",
                       lambda: not planted.unreported(page.evaluate(planted.VIOLATIONS), everything, trap))
        except AssertionError:
            reported = page.evaluate(planted.VIOLATIONS)
            missing = planted.unreported(reported, everything, trap)
            raise AssertionError("not refused and reported: %s; requests that left: %s; the browser reported %s"
                                 % (["%s %s" % (p.directive, p.blocked) for p in missing], trap.requests(),
                                    reported)) from None
        check_exact(session, page, "planted")
        time.sleep(PLANTED_WATCH_S)
        # Chromium opens a connection as a frame or a form starts to
        # navigate, before the policy refuses it: no request is sent on it.
        if trap.requests():
            raise AssertionError("requests left the page: %s" % trap.requests())
        log("%d planted requests refused and reported, none left the page (%d connections opened, nothing sent)"
            % (len(everything), trap.connections()))


# ---------------------------------------------------------------------------
# Every screen

EVERY_SCREEN = [Screen(0, 0, 1600, 900, 1), Screen(1600, 0, 1200, 1920, 2), Screen(0, 900, 1920, 1080, 1.25)]


def companion_pages(session, main):
    return [t for t in session.browser.pages() if t["targetId"] != main.target and t["url"] == "about:blank"]


def every_screen(leave, session):
    """One action covers every screen, each with the pattern for its own
    device size; Esc, or a click on another screen, closes them all."""
    # The permissions a user gives the page, and pop-ups allowed for it.
    session.start_chromium(screen_info(EVERY_SCREEN), "--window-size=%d,%d" % WINDOW, "--disable-popup-blocking")
    session.browser.grant(["windowManagement", "automaticFullscreen"])
    page = session.open_page()
    check_exact(session, page, "window", fullscreen=False)
    if "A covers every screen" not in state(page)["title"]:
        raise AssertionError("the title does not say how to cover every screen: %r" % state(page)["title"])
    chromium.press(page, "a")
    others = wait_until("a window on each other screen",
                        lambda: (lambda found: found if len(found) == len(EVERY_SCREEN) - 1 else None)(
                            companion_pages(session, page)))
    views = [page] + [session.browser.attach(t["targetId"]) for t in others]
    wanted = sorted((s.width, s.height) for s in EVERY_SCREEN)
    got = []
    for i, view in enumerate(views):
        s = wait_until("window %d full screen" % i, lambda: (lambda s: s if s["fullscreen"] and s["width"] > 300
                                                             else None)(state(view)))
        check_exact(session, view, "screen-%d" % i, size=(s["width"], s["height"]), fullscreen=True)
        got.append((s["width"], s["height"]))
    if sorted(got) != wanted:
        raise AssertionError("the screens show %s; they are %s" % (sorted(got), wanted))
    # The ending comes from the last screen, not the one that started it,
    # whose window may close before the browser has answered the input.
    try:
        LEAVE[leave](views[-1])
    except chromium.TargetGone:
        pass
    wait_until("every other window closed", lambda: not companion_pages(session, page))
    check_exact(session, page, "after", fullscreen=False)


def every_screen_blocked(session):
    """Where the browser lets a page open only one window for one action,
    the page says what to allow; the screens it did cover are exact."""
    session.start_chromium(screen_info(EVERY_SCREEN), "--window-size=%d,%d" % WINDOW)
    session.browser.grant(["windowManagement", "automaticFullscreen"])
    page = session.open_page()
    shown(page)
    chromium.press(page, "a")
    wait_until("the title asks for pop-ups", lambda: "allow pop-ups" in state(page)["title"])
    check_exact(session, page, "this-screen", size=(1600, 900), fullscreen=True)


# ---------------------------------------------------------------------------
# Every screen, following the screens as they change. Headless Chromium adds,
# changes and removes screens through its DevTools protocol
# (Emulation.addScreen, updateScreen, removeScreen; sizes in device pixels).

# Counts the pictures put on this window's canvas, to show that a screen
# change that leaves this window's screen as it was draws nothing again.
COUNT_DRAWS = """(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  window.draws = 0;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    ++window.draws;
    return put.apply(this, args);
  };
})();"""


def cover_every_screen(session, screens):
    """The page covering every screen of a browser started with `screens`;
    returns the page."""
    session.start_chromium(screen_info(screens), "--window-size=%d,%d" % WINDOW, "--disable-popup-blocking")
    session.browser.grant(["windowManagement", "automaticFullscreen"])
    page = session.browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_DRAWS})
    page.navigate(session.url)
    shown(page)
    chromium.press(page, "a")
    check_covered(session, page, [(s.width, s.height) for s in screens], "start")
    return page


def screen_ids(session):
    """The browser's screens' ids, by position."""
    infos = session.browser.send("Emulation.getScreenInfos")["screenInfos"]
    return {(i["left"], i["top"]): i["id"] for i in infos}


def check_covered(session, page, sizes, label, ratios=None):
    """Exactly one full-screen window a screen, `sizes` in device pixels
    (or, when given instead, `ratios`), each showing exactly the pattern
    for its size, and no other window."""
    def covering():
        others = companion_pages(session, page)
        if len(others) != len(ratios or sizes) - 1:
            return None
        try:
            views = [page] + [session.browser.attach(t["targetId"]) for t in others]
            states = [s for s in map(state, views) if s["fullscreen"]]
        except chromium.CommandError:
            # A window closed between the list and the question.
            return None
        if ratios is not None:
            return views if sorted(s["ratio"] for s in states) == sorted(ratios) else None
        return views if sorted((s["width"], s["height"]) for s in states) == sorted(sizes) else None
    views = wait_until("%s: a full-screen window at each of %s" % (label, sorted(sizes) if ratios is None else
                                                                  "ratios %s" % sorted(ratios)), covering)
    for i, view in enumerate(views):
        s = state(view)
        check_exact(session, view, "%s-%d" % (label, i), size=(s["width"], s["height"]), fullscreen=True)
    # Nothing came or went while the pictures were compared.
    screens = len(ratios or sizes)
    if len(companion_pages(session, page)) != screens - 1:
        raise AssertionError("%s: %d other windows for %d screens" % (label, len(companion_pages(session, page)),
                                                                      screens))
    return views


def draws_stay(page, before, what):
    page.settle()
    after = page.evaluate("window.draws")
    if after != before:
        raise AssertionError("%s drew this window's unchanged picture again (%d times)" % (what, after - before))


FOLLOW_START = [Screen(0, 0, 1600, 900, 1), Screen(1600, 0, 1200, 1920, 2)]
ADDED = Screen(0, 900, 1920, 1080, 1.25)


def add_screen(session, screen):
    return session.browser.send("Emulation.addScreen", {
        "left": screen.left, "top": screen.top, "width": screen.width, "height": screen.height,
        "devicePixelRatio": screen.ratio})["screenInfo"]["id"]


def follow_added(session):
    """A screen added while every screen is covered gets its window and its
    picture; the other windows are not drawn again."""
    page = cover_every_screen(session, FOLLOW_START)
    draws = page.evaluate("window.draws")
    add_screen(session, ADDED)
    check_covered(session, page, [(s.width, s.height) for s in FOLLOW_START + [ADDED]], "added")
    draws_stay(page, draws, "adding a screen")


def follow_removed(session):
    """A removed screen's window closes, and the others stay as they were."""
    page = cover_every_screen(session, FOLLOW_START + [ADDED])
    draws = page.evaluate("window.draws")
    session.browser.send("Emulation.removeScreen", {"screenId": screen_ids(session)[(1600, 0)]})
    check_covered(session, page, [(1600, 900), (1920, 1080)], "removed")
    draws_stay(page, draws, "removing a screen")


def follow_own_screen_removed(session):
    """When the screen of the window that covered every screen goes, the
    browser moves that window to another screen, whose own window then
    closes, and the page's window is not ended: one window a screen, each exact for its device size. (Headless
    Chromium keeps the moved window at its CSS size, so its picture is the
    window's, not the screen's.) The primary screen cannot be removed, so
    another is made primary first."""
    page = cover_every_screen(session, FOLLOW_START + [ADDED])
    ids = screen_ids(session)
    session.browser.send("Emulation.setPrimaryScreen", {"screenId": ids[(1600, 0)]})
    session.browser.send("Emulation.removeScreen", {"screenId": ids[(0, 0)]})
    # Which screen the browser moves it to is the browser's choice.
    check_covered(session, page, None, "moved", ratios=[2, 1.25])


def follow_updated(session):
    """A screen's new ratio draws its window's picture again for the
    window's new device size, exactly, and no window comes or goes.
    Headless Chromium keeps a full-screen window at its CSS size when its
    screen changes, and refuses a new request for full screen without the
    user's action outside a change of the list of screens: the window
    stays at its old CSS size, so only the picture at the window's own
    device size can be checked here, not the screen's."""
    page = cover_every_screen(session, FOLLOW_START)
    draws = page.evaluate("window.draws")
    ids = screen_ids(session)
    # 1200x1920 at ratio 2 becomes 1800x1200 at 1.5.
    session.browser.send("Emulation.updateScreen", {"screenId": ids[(1600, 0)], "width": 1800, "height": 1200,
                                                    "devicePixelRatio": 1.5})
    views = check_covered(session, page, None, "ratio", ratios=[1, 1.5])
    draws_stay(page, draws, "changing another screen")
    sizes = [(s["width"], s["height"]) for s in map(state, views)]
    if sizes[1] == (1200, 1920):
        raise AssertionError("the window on the changed screen kept its picture of 1200x1920 at ratio 1.5")
    # A new size for this window's screen, at the same ratio: the window
    # keeps its size, and every window stays exact.
    session.browser.send("Emulation.updateScreen", {"screenId": ids[(0, 0)], "width": 1280, "height": 720})
    page.settle()
    check_covered(session, page, sizes, "size")


def follow_storm(session):
    """A storm of 24 changes of a screen's size and ratio, as fast as the
    browser takes them, then a screen added: every window ends exact at its
    device size, with one window a screen and no other, and the window on
    the unchanged screen is not drawn again."""
    page = cover_every_screen(session, FOLLOW_START)
    draws = page.evaluate("window.draws")
    second = screen_ids(session)[(1600, 0)]
    sizes = [(1200, 1920), (1800, 1200), (2400, 1600), (1600, 900)]
    ratios = [2, 1.5, 1.25, 1]
    changes = 24
    for i in range(changes):
        width, height = sizes[i % len(sizes)]
        session.browser.send("Emulation.updateScreen", {"screenId": second, "width": width, "height": height,
                                                        "devicePixelRatio": ratios[i % len(ratios)]})
    add_screen(session, ADDED)
    log("storm: %d changes of a screen, then one screen added" % changes)
    # The last change left the second screen at ratio 1.
    views = check_covered(session, page, None, "storm", ratios=[1, 1, 1.25])
    draws_stay(page, draws, "a storm on other screens")
    if sorted((s["width"], s["height"]) for s in map(state, views) if s["ratio"] == 1.25) != [(1920, 1080)]:
        raise AssertionError("the added screen's window is not at its size: %s" % [state(v) for v in views])


# ---------------------------------------------------------------------------
# Firefox: one screen only. It has no getScreenDetails, and headless it
# refuses every request for full screen.


def firefox_at_ratio(ratio, session):
    """The page at Firefox's own device pixel ratio fills its window
    exactly, says that every screen needs a Chromium-based browser, and
    stays exact when full screen is refused."""
    browser = session.start_firefox(ratio)
    browser.navigate(session.url)
    s = check_exact(session, browser, "firefox-ratio-%s" % ratio)
    if s["ratio"] != float(ratio):
        raise AssertionError("the page's ratio is %s, not %s" % (s["ratio"], ratio))
    if "needs a Chromium-based browser" not in s["title"]:
        raise AssertionError("the title does not say where every screen works: %r" % s["title"])
    # It gives device sizes, on a screen of 24 bits in sRGB: nothing said.
    if s["status"] is not None:
        raise AssertionError("the status line shows %r" % s["status"])
    click_middle(browser)
    check_exact(session, browser, "after-click", size=(s["width"], s["height"]), fullscreen=False)


# ---------------------------------------------------------------------------
# What the page says when the browser or the system alters what it shows.

# console.warn's lines, gathered from the start of the page.
GATHER_WARNINGS = """(() => {
  window.pelcorWarned = [];
  const warn = console.warn.bind(console);
  console.warn = (...args) => { window.pelcorWarned.push(args.join(" ")); warn(...args); };
})();"""
ZOOM_SAID = ("Pelcor: the page is pinch-zoomed (\u00d7%s): the browser scales the pattern, so its one-pixel lines "
             "are not the screen's pixels")
ZOOM_ENDED = "Pelcor: the page is no longer pinch-zoomed: the pattern is the screen's pixels again"
P3_SAID = ("Pelcor: the screen has a wide colour gamut (Display P3): the system converts the pattern's sRGB colours "
           "for it, so the panel does not show them at its own levels")
HDR_SAID = ("Pelcor: the screen is in high dynamic range: the system maps the pattern's whites and greys onto its "
            "HDR levels, not the panel's own steps")
SIXTEEN_BITS_SAID = "Pelcor: the screen has 16 bits a pixel: the ramps show its steps, not the panel's"
# What Chromium on Xvfb reports of a 16-bit screen, which headless Chromium
# cannot be given: its screen.colorDepth.
SIXTEEN_BIT_SCREEN = """Object.defineProperty(Screen.prototype, "colorDepth", {get: () => 16});"""


def open_watched(session, *at_start):
    """The page, with console.warn gathered from its start, and the
    scripts `at_start` run before its own."""
    page = session.browser.new_page()
    for source in (GATHER_WARNINGS,) + at_start:
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})
    page.navigate(session.url)
    return page


def check_said(page, s, status, warned=None):
    """The status line shows `status` (None: hidden), and console.warn has
    said `warned` (the status's lines unless given), in their order."""
    if s["status"] != status and not (status == [] and s["status"] is None):
        raise AssertionError("the status line shows %r, not %r" % (s["status"], status))
    warned = status if warned is None else warned
    got = page.evaluate("window.pelcorWarned")
    if got != warned:
        raise AssertionError("console.warn said %r, not %r" % (got, warned))
    log("said: %r" % warned)


def wait_for_status(page, status):
    wait_until("the status line showing %r" % status, lambda: state(page)["status"] == status)
    page.settle()
    return state(page)


def check_canvas_exact(session, page, label):
    """The canvas holds, pixel for pixel, the pattern for its size: what it
    shows where the browser scales it on the screen."""
    data = page.evaluate('document.querySelector("canvas").toDataURL("image/png")')
    path = session.path(label + ".png")
    with open(path, "wb") as f:
        f.write(base64.b64decode(data.partition(",")[2]))
    canvas = chromium.read_png(path)
    images.assert_same_image(session.expected(canvas.width, canvas.height), canvas, session.work_dir, label)
    log("%s: the canvas holds the pattern for %dx%d" % (label, canvas.width, canvas.height))


def set_page_scale(page, scale):
    page.send("Emulation.setPageScaleFactor", {"pageScaleFactor": scale})
    wait_until("visualViewport.scale %s" % scale, lambda: page.evaluate("visualViewport.scale") == scale)


def pinch_zoom(session):
    """A pinch zoom while the page shows: said when it comes, again when it
    changes and when it ends, in the status line and with console.warn.
    The canvas keeps the exact pattern throughout, and once back at scale 1
    the screen shows it exactly above the status."""
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = open_watched(session)
    before = check_exact(session, page, "scale-1", fullscreen=False)
    check_said(page, before, [])
    said = []
    # A zoom of 1.25 is said as it is: a rule that rounded the scale to a
    # whole or a half would pass at 2 and 3.5 alone.
    for scale, line in ((1.25, ZOOM_SAID % 1.25), (2, ZOOM_SAID % 2), (3.5, ZOOM_SAID % 3.5)):
        set_page_scale(page, scale)
        said.append(line)
        s = wait_for_status(page, [line])
        check_said(page, s, [line], said)
        check_canvas_exact(session, page, "scale-%s" % scale)
    set_page_scale(page, 1)
    said.append(ZOOM_ENDED)
    wait_for_status(page, [ZOOM_ENDED])
    s = check_exact(session, page, "scale-1-again", fullscreen=False)
    check_said(page, s, [ZOOM_ENDED], said)


def pinch_zoom_at_load(session):
    """A page loaded again while pinch-zoomed (the browser keeps the zoom):
    said once as it loads, with the canvas exact; said to end once the
    zoom goes."""
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = open_watched(session)
    shown(page)
    set_page_scale(page, 2)
    session.browser.forget_events()
    page.send("Page.reload")
    session.browser.wait_event("Page.loadEventFired", session=page.session)
    wait_until("the zoom kept through the load", lambda: page.evaluate("visualViewport.scale") == 2)
    s = wait_for_status(page, [ZOOM_SAID % 2])
    check_said(page, s, [ZOOM_SAID % 2])
    check_canvas_exact(session, page, "loaded-at-scale-2")
    set_page_scale(page, 1)
    wait_for_status(page, [ZOOM_ENDED])
    s = check_exact(session, page, "scale-1", fullscreen=False)
    check_said(page, s, [ZOOM_ENDED], [ZOOM_SAID % 2, ZOOM_ENDED])


P3_SAID_REC2020 = P3_SAID.replace("Display P3", "Rec. 2020")
GAMUT_ENDED = "Pelcor: the screen's colour gamut is sRGB again"


def gamut_while_running(session):
    """The screen's gamut as the browser's media queries answer it (through
    the protocol's emulated media, which converts no colour), changing while
    the page shows: Display P3, then Rec. 2020, then sRGB again, each said
    once as it comes, and the pattern exact above the status at each."""
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = open_watched(session)
    s = check_exact(session, page, "srgb", fullscreen=False)
    check_said(page, s, [])
    said = []
    for value, line in (("p3", P3_SAID), ("rec2020", P3_SAID_REC2020), (None, GAMUT_ENDED)):
        features = [{"name": "color-gamut", "value": value}] if value else []
        page.send("Emulation.setEmulatedMedia", {"features": features})
        said.append(line)
        wait_for_status(page, [line])
        s = check_exact(session, page, "gamut-%s" % (value or "srgb-again"), fullscreen=False)
        check_said(page, s, [line], said)


HDR_ENDED = "Pelcor: the screen is in standard dynamic range again"
# The browser's answer to the dynamic-range query, which the protocol cannot
# emulate in headless Chromium (it can only be forced for the whole run),
# turned by window.pelcorSetHdr(on) while the page shows, with the change
# event a browser sends as its screen goes in or out of HDR.
SWITCHED_HDR = """(() => {
  const query = "(dynamic-range: high)";
  const ownMatchMedia = window.matchMedia.bind(window);
  const listeners = [];
  let high = false;
  window.pelcorSetHdr = (on) => {
    high = on;
    for (const listener of listeners) listener({matches: on, media: query});
  };
  window.matchMedia = (asked) => asked !== query ? ownMatchMedia(asked) : {
    get matches() { return high; },
    media: query,
    addEventListener: (type, listener) => { if (type === "change") listeners.push(listener); },
    removeEventListener: () => {},
  };
})();"""


def hdr_while_running(session):
    """The screen going into high dynamic range and out of it again while
    the page shows: each said once as it comes, and the pattern exact above
    the status at each."""
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = open_watched(session, SWITCHED_HDR)
    s = check_exact(session, page, "standard", fullscreen=False)
    check_said(page, s, [])
    said = []
    for on, line in ((True, HDR_SAID), (False, HDR_ENDED)):
        page.evaluate("window.pelcorSetHdr(%s)" % ("true" if on else "false"))
        said.append(line)
        wait_for_status(page, [line])
        s = check_exact(session, page, "dynamic-range-%s" % ("high" if on else "standard"), fullscreen=False)
        check_said(page, s, [line], said)


def screen_altered(flags, at_start, lines, converted, session):
    """A screen that alters the pattern's colours or steps, there from the
    start: said once as the page loads, shown below the exact pattern in a
    window, and not at all over the full-screen pattern; back in a window,
    shown again without being said again. `converted`: as for
    check_exact."""
    session.start_chromium("--window-size=%d,%d" % WINDOW, *flags)
    page = open_watched(session, *at_start)
    s = wait_for_status(page, lines)
    check_exact(session, page, "window", fullscreen=False, converted=converted)
    chromium.press(page, "Enter")
    s = check_exact(session, page, "full-screen", fullscreen=True, converted=converted)
    if s["status"] is not None:
        raise AssertionError("a status line over the full-screen pattern: %r" % s["status"])
    chromium.press(page, "Escape")
    s = check_exact(session, page, "window-again", fullscreen=False, converted=converted)
    check_said(page, s, lines)


# axe-core, pinned by tests/web/axe/package-lock.json, installed once into
# the work folder by `npm ci`.
AXE_LOCK_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "axe")


def axe_source(session):
    """axe-core's script, installed from its lock file where it is not yet."""
    target = os.path.join(session.args.work, "axe")
    script = os.path.join(target, "node_modules", "axe-core", "axe.min.js")
    if not os.path.exists(script):
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        for name in ("package.json", "package-lock.json"):
            shutil.copy(os.path.join(AXE_LOCK_DIR, name), target)
        procs.run(["npm", "ci", "--no-audit", "--no-fund", "--ignore-scripts"], cwd=target)
    with open(script, encoding="utf-8") as f:
        return f.read()


def check_accessible(page, source, label):
    """axe-core finds nothing wrong with the page as it is now. It is put in
    through DevTools: the page's own policy refuses any script but its own."""
    if not page.evaluate("typeof window.axe === 'object'"):
        page.evaluate(source + "\n;undefined")
    violations = page.evaluate(
        "axe.run(document).then(r => r.violations.map(v => ({id: v.id, help: v.help, "
        "nodes: v.nodes.map(n => n.html)})))")
    if violations:
        raise AssertionError("axe-core finds %s: %s" % (label, violations))
    log("%s: axe-core finds no violation" % label)


def accessible(session):
    """axe-core, pinned, finds no violation in the page in a window with
    the status line empty, in a window while it says something (a pinch
    zoom), and in full screen."""
    source = axe_source(session)
    session.start_chromium("--window-size=%d,%d" % WINDOW)
    page = open_watched(session)
    s = check_exact(session, page, "window", fullscreen=False)
    check_said(page, s, [])
    check_accessible(page, source, "in a window")
    set_page_scale(page, 1.25)
    wait_for_status(page, [ZOOM_SAID % 1.25])
    check_accessible(page, source, "while the status line speaks")
    set_page_scale(page, 1)
    wait_for_status(page, [ZOOM_ENDED])
    ENTER["Enter"](page)
    wait_until("full screen", lambda: state(page)["fullscreen"])
    page.settle()
    check_accessible(page, source, "in full screen")


SCENARIOS = {}
for _ratio in ("1", "1.25", "1.5", "2"):
    SCENARIOS["chromium-ratio-" + _ratio] = partial(at_ratio, _ratio)
for _screen, _enter, _leave in [
    (Screen(0, 0, 1600, 900, 1), "click", "Esc"),
    (Screen(0, 0, 1920, 1080, 1.25), "Enter", "click"),
    # Headless Chromium sizes a full-screen window in whole CSS pixels:
    # at 2560x1440 and ratio 1.5 it is 1708 wide, 2562 device pixels, one
    # pixel beyond the screen on each side. A screen of whole CSS pixels.
    (Screen(0, 0, 2880, 1620, 1.5), "click", "click"),
    (Screen(0, 0, 1200, 1920, 2), "Enter", "Esc"),
]:
    SCENARIOS["chromium-fullscreen-%dx%d-%s" % (_screen.width, _screen.height, _screen.ratio)] = partial(
        full_screen, _screen, _enter, _leave)
SCENARIOS["chromium-resize-and-ratio"] = resized
SCENARIOS["chromium-offline"] = offline
SCENARIOS["chromium-older-engine"] = older_engine
SCENARIOS["chromium-policy-refuses-planted"] = partial(refuses_planted, chromium_watched)
SCENARIOS["chromium-every-screen-esc"] = partial(every_screen, "Esc")
SCENARIOS["chromium-every-screen-click"] = partial(every_screen, "click")
SCENARIOS["chromium-every-screen-popups-blocked"] = every_screen_blocked
SCENARIOS["chromium-every-screen-follow-added"] = follow_added
SCENARIOS["chromium-every-screen-follow-removed"] = follow_removed
SCENARIOS["chromium-every-screen-follow-own-screen-removed"] = follow_own_screen_removed
SCENARIOS["chromium-every-screen-follow-updated"] = follow_updated
SCENARIOS["chromium-every-screen-follow-storm"] = follow_storm
SCENARIOS["chromium-accessible"] = accessible
SCENARIOS["chromium-said-pinch-zoom"] = pinch_zoom
SCENARIOS["chromium-said-pinch-zoom-at-load"] = pinch_zoom_at_load
SCENARIOS["chromium-said-gamut-while-running"] = gamut_while_running
SCENARIOS["chromium-said-hdr-while-running"] = hdr_while_running
# Display P3 converts the capture's colours; hdr10 leaves them as they are
# in headless Chromium.
SCENARIOS["chromium-said-wide-gamut"] = partial(screen_altered, ["--force-color-profile=display-p3-d65"], (),
                                                [P3_SAID], True)
SCENARIOS["chromium-said-hdr"] = partial(screen_altered, ["--force-color-profile=hdr10"], (), [P3_SAID, HDR_SAID],
                                         False)
SCENARIOS["chromium-said-sixteen-bits"] = partial(screen_altered, [], (SIXTEEN_BIT_SCREEN,), [SIXTEEN_BITS_SAID],
                                                  False)
# At 1.25 Firefox's screenshot cuts the viewport's last, fractional CSS
# pixel (514.4 CSS pixels tall, 643 device pixels, captured as 642): the
# canvas is exact there too, but the capture cannot show all of it.
for _ratio in ("1", "1.5", "2"):
    SCENARIOS["firefox-ratio-" + _ratio] = partial(firefox_at_ratio, _ratio)
SCENARIOS["firefox-policy-refuses-planted"] = partial(refuses_planted, firefox_watched)


def run_scenario(args):
    driver.play(Session(args, args.scenario), SCENARIOS[args.scenario], args.scenario)


def capture(args):
    """The page in a window and full screen on two screens, one PNG each."""
    os.makedirs(args.out, exist_ok=True)
    args.work = args.out
    session = Session(args, "web-run")
    try:
        for screen in (Screen(0, 0, 1920, 1080, 1), Screen(0, 0, 1200, 1920, 2)):
            session.start_chromium(screen_info([screen]), "--window-size=%d,%d" % WINDOW)
            page = session.open_page()
            click_middle(page)
            s = shown(page, size=(screen.width, screen.height), fullscreen=True)
            path = os.path.join(args.out, "web-%dx%d-ratio-%s.png" % (s["width"], s["height"], screen.ratio))
            page.screenshot(path)
            print(path)
            session.close()
    finally:
        session.close()
        shutil.rmtree(session.work_dir, ignore_errors=True)


def run_arguments(parser):
    parser.add_argument("--page", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--work", required=True)


def capture_arguments(parser):
    parser.add_argument("--page", required=True)
    parser.add_argument("--out", required=True)


def main(argv):
    return driver.main(argv, __doc__, SCENARIOS, {"run": driver.Command(run_scenario, run_arguments),
                                                  "capture": driver.Command(capture, capture_arguments)},
                       errors=(chromium.CommandError,))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
