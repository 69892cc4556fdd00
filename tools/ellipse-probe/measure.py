#!/usr/bin/env python3
"""Measures Wine's Ellipse against the host GDI's.

Builds ellipse_probe.exe, shows each page of test ellipses under Wine on a
virtual X display of its own, takes a screenshot of it, and hands the
screenshots to the host tool `ellipse-compare`, which draws the same pages
with the host GDI and reports the differing pixels case by case.

  tools/ellipse-probe/measure.py [--build-dir build] [--pages 0,3,5] [--shots-only]

Screenshots and the host's pictures go to BUILD_DIR/ellipse-probe/. The exit
status is 1 when some page has a differing pixel more than one pixel from the
outline, or away from all the ellipses.

Everything it starts it stops again by PID; the Wine server is stopped with
`wineserver -k` under its own WINEPREFIX. Needs: x86_64-w64-mingw32-g++,
wine64, Xvfb, xdotool and ImageMagick's import.
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
import xservers  # noqa: E402
import xwindows  # noqa: E402

WINE64 = "/usr/lib/wine/wine64"
DISPLAYS = range(150, 200)
PAGES = 14


def log(message):
    print("[measure] " + message, flush=True)


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise RuntimeError("gave up waiting for " + what)


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def build_probe(out_dir):
    exe = os.path.join(out_dir, "ellipse_probe.exe")
    sources = [os.path.join(HERE, name) for name in ("ellipse_probe.cpp", "probe_cases.h")]
    if not os.path.exists(exe) or any(os.path.getmtime(s) > os.path.getmtime(exe) for s in sources):
        log("building " + exe)
        subprocess.run(["x86_64-w64-mingw32-g++", "-O2", "-static", "-mwindows", "-Wall", "-Wextra",
                        "-o", exe, sources[0]], check=True)
    return exe


def take_shots(exe, out_dir, pages):
    prefix = os.path.join(out_dir, "prefix")
    # The tests' own way to start a server: a free number, no reset when a
    # client leaves, and nothing left behind.
    xvfb = xservers.start_x_server(lambda d: ["Xvfb", d, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                   os.path.join(out_dir, "xvfb.log"), numbers=DISPLAYS)
    display = xvfb.number
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", DISPLAY=":%d" % display)
    shots = {}
    probe = None
    try:
        if not os.path.isdir(prefix):
            log("creating the Wine prefix")
            subprocess.run([WINE64, "wineboot", "-i"], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for page in pages:
            probe = subprocess.Popen([WINE64, exe, str(page)], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            wait_for(lambda: xwindows.pelcor_windows(xvfb.display, "Probe"), 120, "the probe's window")
            # The title changes once the page is painted; give Wine a moment
            # to put its window surface on the screen, then insist on two
            # identical screenshots in a row.
            path = os.path.join(out_dir, "wine-page-%d.ppm" % page)
            previous = None
            for _ in range(20):
                time.sleep(0.3)
                subprocess.run(["import", "-window", "root", "-display", ":%d" % display, "-depth", "8", path],
                               env=env, check=True)
                with open(path, "rb") as f:
                    data = f.read()
                if data == previous:
                    break
                previous = data
            else:
                raise RuntimeError("the screen of page %d kept changing" % page)
            shots[page] = path
            log("page %d: %s" % (page, path))
            subprocess.run(["xdotool", "key", "Escape"], env=env, check=True)
            try:
                probe.wait(30)
            except subprocess.TimeoutExpired:
                stop(probe)
            probe = None
    finally:
        stop(probe)
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xvfb.stop()
    return shots


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--pages", default=",".join(str(p) for p in range(PAGES)))
    parser.add_argument("--shots-only", action="store_true", help="take Wine's screenshots, compare nothing")
    args = parser.parse_args()
    pages = [int(p) for p in args.pages.split(",")]
    out_dir = os.path.join(args.build_dir, "ellipse-probe")
    os.makedirs(out_dir, exist_ok=True)
    shots = take_shots(build_probe(out_dir), out_dir, pages)
    if args.shots_only:
        return 0
    compare = os.path.join(args.build_dir, "host", "ellipse-compare")
    built = subprocess.run(["cmake", "--build", os.path.join(args.build_dir, "host"), "--target", "ellipse-compare"],
                           stdout=subprocess.DEVNULL)
    if built.returncode != 0 or not os.path.exists(compare):
        sys.exit("cannot build ellipse-compare: configure the host build (cmake --preset host), with "
                 "tools/ellipse-probe among the tools")
    status = 0
    for page in pages:
        host = os.path.join(out_dir, "host-page-%d.ppm" % page)
        result = subprocess.run([compare, str(page), shots[page], host])
        status = status or result.returncode
    return status


if __name__ == "__main__":
    sys.exit(main())
