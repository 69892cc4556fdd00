"""9 and 10: the web page in headless Chromium: its first picture against
web_floor.html, and its covering of a screen that is added."""

import os
import time

import chromium
import images
from measure import (
    BUILD,
    PELCOR_RENDER,
    WORK,
    BenchError,
    FollowUp,
    alternating,
    log,
    median,
    p90,
    print_table,
    size_name,
    spread,
)
from procs import run

PELCOR_PAGE = os.path.join(BUILD, "web", "pelcor.html")
WEB_FLOOR = os.path.join(BUILD, "web", "bench", "web_floor.html")
# The screens of the web page's first picture: size in device pixels, and
# device pixel ratio.
WEB_SCREENS = [((3840, 2160), 2), ((1920, 1080), 1)]
# Headless Chromium's window has this many CSS pixels above its viewport;
# its outer window is made that much taller than the screen, so that the
# viewport is the whole screen.
WEB_WINDOW_TOP = 87
WEB_GOAL = 1.1
WEB_TAIL_GOAL = 1.2


def first_picture_script(screen):
    """Run in each page before its own script: sets window.firstPicture to
    the time, from navigation, of the first frame after the first picture
    of the screen's size was put on a canvas."""
    return """(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    put.call(this, image, ...rest);
    if (image.width === %d && image.height === %d && window.firstPicture === undefined) {
      window.firstPicture = null;
      requestAnimationFrame(() => { window.firstPicture = performance.now(); });
    }
  };
})();""" % screen


def first_picture(browser, url, screen, timeout=60):
    """A new tab navigated to url: its page and the ms until its first
    picture of the screen's size was on the screen."""
    page = browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": first_picture_script(screen)})
    page.navigate(url)
    deadline = time.monotonic() + timeout
    while True:
        shown = page.evaluate("window.firstPicture")
        if isinstance(shown, (int, float)):
            return page, shown
        if time.monotonic() > deadline:
            raise BenchError("%s showed no %s picture in %d s" % (url, size_name(screen), timeout))
        time.sleep(0.02)


def check_web_pattern(page, screen):
    """The page's picture is the pattern, pixel for pixel."""
    page.settle()
    shot = page.screenshot(os.path.join(WORK, "web-page.png"))
    expected_path = os.path.join(WORK, "web-expected.ppm")
    run([PELCOR_RENDER, "--size", size_name(screen), "--out", expected_path])
    comparison, _ = images.compare_images(images.read_ppm(expected_path), shot)
    if comparison.differing or comparison.compared != screen[0] * screen[1]:
        raise BenchError("the page's %dx%d picture is not the %s pattern: %d pixels differ"
                         % (shot.width, shot.height, size_name(screen), comparison.differing))


def bench_web(repeats):
    """The first picture of the page and of the floor, in turns, on each of
    WEB_SCREENS: one browser a screen, one new tab a load."""
    urls = {"pelcor": "file://" + PELCOR_PAGE, "floor": "file://" + WEB_FLOOR}
    screens = []
    for screen, ratio in WEB_SCREENS:
        times = {"pelcor": [], "floor": []}
        window = (round(screen[0] / ratio), round(screen[1] / ratio) + WEB_WINDOW_TOP)
        flags = ["--screen-info={0,0 %dx%d devicePixelRatio=%s}" % (screen + (ratio,)),
                 "--window-size=%d,%d" % window]
        log("web page on one %s screen at ratio %s, %d of each" % (size_name(screen), ratio, repeats))
        with chromium.Chromium(WORK, flags) as browser:
            for r, name in alternating(repeats):
                page, shown = first_picture(browser, urls[name], screen)
                if r < 0 and name == "pelcor":
                    check_web_pattern(page, screen)
                if r >= 0:
                    times[name].append(shown)
                browser.send("Target.closeTarget", {"targetId": page.target})
        screens.append({"screen": size_name(screen), "ratio": ratio, "times": times})
    return {"screens": screens, "browser": chromium.browser_version(), "page_bytes": os.path.getsize(PELCOR_PAGE)}


def report_web(data, repeats):
    """The table of each screen, and its goal line: the median and the 90th
    percentile each against the floor's."""
    print()
    print("9. The web page's first picture, from navigation to the first frame of the whole picture")
    print("   (%s, headless; %d of each, alternating; ms; the page is %d bytes, %.1f KiB)"
          % (data["browser"], repeats, data["page_bytes"], data["page_bytes"] / 1024.0))
    goals = []
    for figure in data["screens"]:
        times = figure["times"]
        p, f = median(times["pelcor"]), median(times["floor"])
        p_tail, f_tail = p90(times["pelcor"]), p90(times["floor"])
        print()
        print("   One %s screen at ratio %s" % (figure["screen"], figure["ratio"]))
        print_table(["page", "median", "90th percentile", "range"],
                    [["pelcor.html", "%.0f" % p, "%.0f" % p_tail, spread(times["pelcor"], 1, "%.0f")],
                     ["web_floor.html", "%.0f" % f, "%.0f" % f_tail, spread(times["floor"], 1, "%.0f")],
                     ["ratio", "%.2fx" % (p / f), "%.2fx" % (p_tail / f_tail), ""]], indent="     ")
        ok = p / f <= WEB_GOAL and p_tail / f_tail <= WEB_TAIL_GOAL
        goals.append(("web first picture at %s@%s: median <= %.1fx, 90th percentile <= %.1fx the floor"
                      % (figure["screen"], figure["ratio"], WEB_GOAL, WEB_TAIL_GOAL),
                      [p / f, p_tail / f_tail], "%.2fx, %.2fx" % (p / f, p_tail / f_tail), ok))
    return goals


# The screens before one is added, and the one added, as --screen-info and
# Emulation.addScreen take them.
FOLLOW_BEFORE = [(0, 0, 1600, 900, 1), (1600, 0, 1200, 1920, 2)]
FOLLOW_ADDED = (0, 900, 1920, 1080, 1.25)
# Each window's frames after a picture was put on its canvas, by the
# picture's size, on this page's clock; windows the page opens too.
SHOWN_HOOK = """(() => {
  window.shownAt = {};
  const watch = (win) => {
    const proto = win.CanvasRenderingContext2D.prototype, put = proto.putImageData;
    proto.putImageData = function (image, ...rest) {
      put.call(this, image, ...rest);
      const key = image.width + "x" + image.height;
      win.requestAnimationFrame(() => { window.shownAt[key] = performance.now(); });
    };
  };
  watch(window);
  const open = window.open;
  window.open = function (...args) { const win = open.apply(this, args); if (win) watch(win); return win; };
})();"""


class WebFollow(FollowUp):
    """The web page covering every screen of headless Chromium (1600x900 at
    ratio 1 and 1200x1920 at 2) when a 1920x1080 screen at 1.25 is added
    through Emulation.addScreen: the ms from the call's return until every
    window shows its exact picture (the new window's first frame of the new
    screen's size), against the page's own covering of every screen on that
    same three-screen layout, from its A key until the last window's first
    frame. A new browser each run: headless Chromium lets a window opened
    for a second added screen of one page go full screen only every other
    time. The first round also checks the new window's picture exactly.
    Goal: at most 1.0x."""

    KINDS = ("follow", "start")
    DOING = "web page following an added screen, %d of each"
    SIZES = ["%dx%d" % s[2:4] for s in FOLLOW_BEFORE + [FOLLOW_ADDED]]

    def cover(self, screens):
        info = "--screen-info=" + "".join("{%d,%d %dx%d devicePixelRatio=%s}" % s for s in screens)
        browser = chromium.Chromium(WORK, [info, "--window-size=800,600", "--disable-popup-blocking"])
        browser.grant(["windowManagement", "automaticFullscreen"])
        page = browser.new_page()
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": SHOWN_HOOK})
        page.navigate("file://" + PELCOR_PAGE)
        self.wait_shown(page, [], time.monotonic())
        return browser, page

    @staticmethod
    def page_clock(page):
        # monotonic() minus the page's performance.now(), in seconds.
        start = time.monotonic()
        now = page.evaluate("performance.now()")
        return (start + time.monotonic()) / 2 - now / 1000.0

    @staticmethod
    def wait_shown(page, sizes, since, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            shown = page.evaluate("window.shownAt")
            if shown and all(size in shown for size in sizes):
                return max(shown[size] for size in sizes or shown)
            if time.monotonic() > deadline:
                raise BenchError("the web page showed %s, not %s, in %d s" % (sorted(shown), sizes, timeout))
            time.sleep(0.01)

    def follow(self, r):
        added = FOLLOW_ADDED
        browser, page = self.cover(FOLLOW_BEFORE)
        try:
            chromium.press(page, "a")
            self.wait_shown(page, self.SIZES[:2], time.monotonic())
            page.settle()
            page.evaluate("window.shownAt = {}")
            clock = self.page_clock(page)
            browser.send("Emulation.addScreen", {"left": added[0], "top": added[1], "width": added[2],
                                                 "height": added[3], "devicePixelRatio": added[4]})
            begun = (time.monotonic() - clock) * 1000.0
            took = self.wait_shown(page, self.SIZES[2:], begun) - begun
            if r < 0:
                self.check_added(browser)
        finally:
            browser.close()
        return {"follow": took}

    @staticmethod
    def check_added(browser):
        """The added screen's window shows the pattern exactly."""
        new = [t for t in browser.pages() if t["url"] == "about:blank"
               and browser.attach(t["targetId"]).evaluate("innerWidth") == 1536]
        if len(new) != 1:
            raise BenchError("the added screen has %d windows" % len(new))
        view = browser.attach(new[0]["targetId"])
        view.settle()
        shot = view.screenshot(os.path.join(WORK, "web-follow.png"))
        expected_path = os.path.join(WORK, "web-follow-expected.ppm")
        run([PELCOR_RENDER, "--size", "%dx%d" % FOLLOW_ADDED[2:4], "--out", expected_path])
        comparison, _ = images.compare_images(images.read_ppm(expected_path), shot)
        if comparison.differing:
            raise BenchError("the added screen's picture is not the pattern: %d pixels differ"
                             % comparison.differing)

    def start_up(self, _round):
        browser, page = self.cover(FOLLOW_BEFORE + [FOLLOW_ADDED])
        try:
            page.evaluate("window.shownAt = {}")
            clock = self.page_clock(page)
            chromium.press(page, "a")
            begun = (time.monotonic() - clock) * 1000.0
            took = self.wait_shown(page, self.SIZES, begun) - begun
        finally:
            browser.close()
        return {"start": took}

    def result(self, times):
        return {"times": times, "browser": chromium.browser_version()}

    @staticmethod
    def report(data, repeats):
        times = data["times"]
        f, s = median(times["follow"]), median(times["start"])
        print()
        print("10. The web page on every screen (1600x900@1, 1200x1920@2), a 1920x1080@1.25 screen added, until every")
        print("    window shows its exact picture, against covering every screen of that layout afresh from the A key")
        print("   (%s, headless; %d of each, alternating; ms)" % (data["browser"], repeats))
        print_table(["run", "median", "90th percentile", "range"],
                    [["follow the added screen", "%.0f" % f, "%.0f" % p90(times["follow"]),
                      spread(times["follow"], 1, "%.0f")],
                     ["cover every screen afresh", "%.0f" % s, "%.0f" % p90(times["start"]),
                      spread(times["start"], 1, "%.0f")],
                     ["ratio", "%.2fx" % (f / s), "%.2fx" % (p90(times["follow"]) / p90(times["start"])), ""]])
        return ("web page following a screen <= 1.0x covering afresh", f / s, "%.2fx" % (f / s), f / s <= 1.0)
