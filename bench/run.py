#!/usr/bin/python3
"""`make bench`: Pelcor's speed and memory, each against a floor measured
side by side in the same run, printed as tables.

  bench/run.py [--only paint,startup,memory,host,native-startup,native-memory,wayland-startup,wayland-memory,web,
                      x11-follow,wayland-follow,web-follow,wine-follow,console]
               [--quick]

1. paint    The first paint of a pattern window under Wine's GDI against the
            floor (one FillRect of the whole canvas and one BitBlt, the
            canvas made the same way), at 1920x1080, 3840x2160 and 7680x4320,
            one process a paint (bench/first_paint_bench.cpp says why).
            The X display is 7680x4320, so every window is whole on it and
            the BitBlt goes to a real window of the full size.
            Goal: at most 2x the floor at 3840x2160.
2. startup  From launch until every window is mapped on a two-monitor display
            (1920x1080 and 1080x1920 beside it), pelcor.exe against
            floor_app.exe, which opens the same windows and paints them black.
            Goal: a median at most 1.1x the floor's.
3. memory   Peak resident memory (VmHWM in /proc/PID/status) of the process
            that runs each exe on one 3840x2160 monitor; pelcor.exe minus the
            floor, against the canvas (3840*2160*4 bytes).
            Goal: at most 1.1x the canvas.
4. host     The drawing core's picture (pelcor::RenderPattern, what
            pelcor-render and the native program draw) against a plain fill
            of the same canvas on the software GDI, per megapixel, one
            process a run; also the pelcor-render command writing a PPM.
5. native-startup
            From launch until every window is mapped on the same two-monitor
            display, the native build/host/bin/pelcor against native_floor
            (bench/native_floor.cpp), which finds the monitors the same way,
            fills one image of each monitor's size and shows it with one
            XPutImage. Each run is ended with SIGTERM and waited for.
            Goal: a median at most 1.1x the floor's, a 90th percentile at
            most 1.2x the floor's.
6. native-memory
            Peak resident memory (VmHWM) of build/host/bin/pelcor on one
            3840x2160 monitor (24-bit Xvfb) minus native_floor's, against
            the image (3840*2160*4 bytes). VmHWM counts the pages of the
            MIT-SHM segment that the program has touched as well as its own
            heap; the floor's image is ordinary heap.
            Goal: at most 1.1x the image.
7. wayland-startup
            From launch until every window shows its first picture on a
            headless sway with two outputs of the same sizes (the second
            one rotated), build/host/bin/pelcor against wayland_floor
            (bench/wayland_floor.cpp: one wl_shm buffer an output, one
            fill, the same fullscreen toplevels). sway maps a window at its
            first buffer and says so at once ("new" window event); the last
            of those is the end of the start-up.
            Goal: a median at most 1.2x the floor's, a 90th percentile at
            most 1.3x the floor's.
8. wayland-memory
            Peak resident memory (VmHWM) of build/host/bin/pelcor on one
            3840x2160 output of a headless sway minus wayland_floor's,
            against the buffer (3840*2160*4 bytes); the wl_shm pages count
            once written.
            Goal: at most 1.1x the buffer.
9. web     From navigation until the first frame that shows the whole
            picture, the web page (build/web/pelcor.html) against
            web_floor.html (bench/web_floor.html), which fills a canvas of
            the same size from WebAssembly, in headless Chromium on one
            screen, the page's viewport filling it: 3840x2160 at device
            pixel ratio 2, then 1920x1080 at ratio 1, each in a new tab of
            its own browser, page and floor in turns. The first round also
            checks that the page shows the pattern exactly.
            Goals: median at most 1.2x the floor's, 90th percentile at most
            1.3x the floor's, at each size.
10. web-follow
            The web page covering every screen when a screen is added,
            against covering every screen of the new layout afresh
            (WebFollow in bench/web.py says how). Goal: at most 1.0x.
11. x11-follow
            The native program on X11 following a mode change, against its
            own start-up on the new layout (X11Follow in bench/x11.py says
            how). Goal: at most 1.0x.
12. wayland-follow
            The native program on Wayland following a mode change of both
            outputs, against its own start-up on the new layout
            (WaylandFollow in bench/wayland.py says how). Goal: at most
            1.0x.
13. wine-follow
            pelcor.exe under Wine following a mode change, against its own
            start-up on the new layout, both until the screen shows the new
            picture (WineFollow in bench/wine.py says how). Goal: at most
            1.0x.
14. console (start-up)
            From the program's exec until the last CRTC shows a framebuffer
            that was not there before, on the bare console of Debian's own
            kernel under qemu (tools/kmsrig.py: virtio-gpu, two heads of
            1920x1080 and 1080x1920), build/host/bin/pelcor against
            console_floor (bench/console_floor.cpp: one dumb buffer a
            connector, one fill, one drmModeSetCrtc), 11 of each in turns in
            one guest, each started by console_watch
            (bench/console_watch.cpp), which polls every CRTC. The first,
            untimed round checks that the program's pictures are exact.
            Goals: a median at most 1.2x the floor's, a 90th percentile at
            most 1.3x the floor's.
15. console (memory)
            Peak resident memory (VmHWM) of the same runs, once every
            monitor is set and it has stopped growing, against the floor's
            plus the pictures (1920*1080*4 bytes a head). On virtio-gpu a
            dumb buffer's mapping is not counted in VmHWM (its pages are
            mapped as PFNs), so the pictures' share is headroom for
            either program's own copies of them.
            Goal: at most 1.1x the floor plus the pictures.
The native sections need only the host build (make build-host), and no
Wine; the Wayland ones also sway (tools/wlrig.py starts it); the web
section needs the web preset and Chromium.

Every start-up figure is the median and the 90th percentile of 21 runs of
each program, the program and its floor in turns, and the ratio of each.
The figures are only printed (and kept in build/bench/results.json); a goal
that is not met does not make the run fail. The exit status is non-zero only
when a benchmark could not run.

Everything started here is stopped again by its PID; the Wine server is
stopped with `wineserver -k` under our own WINEPREFIX, build/bench/prefix,
which a lock keeps to one run at a time. The X displays are numbered 200-249.
Only the Python standard library is used.

bench/measure.py holds what every benchmark shares (the figures, their
tables, the follow-up benchmarks' loop), bench/xdisplay.py the X displays;
bench/wine.py, host.py, x11.py, wayland.py and web.py each one platform's
benchmarks.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The helpers that start X servers, processes and Wine, shared with the
# end-to-end tests.
sys.path.insert(0, os.path.join(ROOT, "tools"))

import console  # noqa: E402
import host  # noqa: E402
import wayland  # noqa: E402
import web  # noqa: E402
import wine  # noqa: E402
import x11  # noqa: E402
from measure import (  # noqa: E402
    PELCOR_NATIVE,
    PELCOR_RENDER,
    WORK,
    BenchError,
    bench_program,
    follow_up,
    print_table,
    require,
    verdict,
)
from procs import HarnessError  # noqa: E402

# How many runs of each program a figure takes.
Repeats = namedtuple("Repeats", "paint steps startup memory native web web_first quick")


def repeats(quick):
    """The runs of a full benchmark, or a few with --quick, to try the
    machinery out."""
    return Repeats(
        paint=3 if quick else 15,
        steps=2 if quick else 5,
        # Every start-up figure gives its 90th percentile too: enough runs
        # that it is not just the slowest but one.
        startup=3 if quick else 21,
        memory=1 if quick else 3,
        # A native run takes a fraction of a second, and what its first
        # writes to fresh memory cost varies from run to run on a virtual
        # machine: more runs steady the median.
        native=3 if quick else 11,
        web=3 if quick else 9,
        # The first picture's tail is a goal of its own: enough runs for a
        # 90th percentile.
        web_first=3 if quick else 21,
        quick=quick,
    )


# measure(programs, prefix, repeats) runs a benchmark, in a Wine prefix
# where it needs one, and gives its figures; report(figures, repeats)
# prints their table and gives the goal lines.
Benchmark = namedtuple("Benchmark", "measure report")

# Every benchmark, in the order they run and are printed.
BENCHMARKS = {
    "paint": Benchmark(lambda p, prefix, n: wine.bench_paint(prefix, p["harness"], n.paint, n.steps),
                       lambda figures, n: [wine.report_paint(figures, n.paint)]),
    "startup": Benchmark(lambda p, prefix, n: wine.bench_startup(prefix, p["floor_exe"], n.startup),
                         lambda figures, n: wine.report_startup(figures)),
    "memory": Benchmark(lambda p, prefix, n: wine.bench_memory(prefix, p["floor_exe"], n.memory),
                        lambda figures, n: [wine.report_memory(figures, n.memory)]),
    "host": Benchmark(lambda p, prefix, n: host.bench_host(p["host_bench"], n.quick),
                      lambda figures, n: host.report_host(figures, n.quick) or []),
    "native-startup": Benchmark(lambda p, prefix, n: x11.bench_native_startup(p["native_floor"], n.startup),
                                lambda figures, n: x11.report_native_startup(figures)),
    "native-memory": Benchmark(lambda p, prefix, n: x11.bench_native_memory(p["native_floor"], n.memory),
                               lambda figures, n: [x11.report_native_memory(figures, n.memory)]),
    "wayland-startup": Benchmark(lambda p, prefix, n: wayland.bench_wayland_startup(p["wayland_floor"], n.startup),
                                 lambda figures, n: wayland.report_wayland_startup(figures)),
    "wayland-memory": Benchmark(lambda p, prefix, n: wayland.bench_wayland_memory(p["wayland_floor"], n.memory),
                                lambda figures, n: [wayland.report_wayland_memory(figures, n.memory)]),
    "web": Benchmark(lambda p, prefix, n: web.bench_web(n.web_first),
                     lambda figures, n: web.report_web(figures, n.web_first)),
    "x11-follow": Benchmark(lambda p, prefix, n: follow_up(x11.X11Follow(), n.native),
                            lambda figures, n: [x11.X11Follow.report(figures, n.native)]),
    "wayland-follow": Benchmark(lambda p, prefix, n: follow_up(wayland.WaylandFollow(), n.native),
                                lambda figures, n: [wayland.WaylandFollow.report(figures, n.native)]),
    "web-follow": Benchmark(lambda p, prefix, n: follow_up(web.WebFollow(), n.web),
                            lambda figures, n: [web.WebFollow.report(figures, n.web)]),
    "wine-follow": Benchmark(lambda p, prefix, n: follow_up(wine.WineFollow(prefix), n.native),
                             lambda figures, n: [wine.WineFollow.report(figures, n.native)]),
    "console": Benchmark(lambda p, prefix, n: console.bench_console(p["console_floor"], p["console_watch"], n.native),
                         lambda figures, n: console.report_console(figures)),
}
# Those that run pelcor.exe, in our Wine prefix.
UNDER_WINE = {"paint", "startup", "memory", "wine-follow"}


def programs(only):
    """Checks, before any benchmark runs, that what the chosen ones run is
    built; gives the benchmark programs by name."""
    found = {}
    if only & {"paint", "startup", "memory"}:
        require(wine.PELCOR_EXE, "build it with 'make build-win64'")
        found["floor_exe"] = bench_program("win64", "floor_app.exe")
        found["harness"] = bench_program("win64", "first_paint_bench.exe")
    if "host" in only:
        require(PELCOR_RENDER, "build it with 'make build-host'")
        found["host_bench"] = bench_program("host", "host_render_bench")
    if only & {"native-startup", "native-memory"}:
        require(PELCOR_NATIVE, "build it with 'make build-host'")
        found["native_floor"] = bench_program("host", "native_floor")
    if only & {"wayland-startup", "wayland-memory"}:
        require(PELCOR_NATIVE, "build it with 'make build-host'")
        found["wayland_floor"] = bench_program("host", "wayland_floor")
    if only & {"web", "web-follow"}:
        require(web.PELCOR_PAGE, "build it with 'make web'")
        require(web.WEB_FLOOR, "build it with 'make web'")
        require(PELCOR_RENDER, "build it with 'make build-host'")
    if only & {"x11-follow", "wayland-follow"}:
        require(PELCOR_NATIVE, "build it with 'make build-host'")
    if only & {"wayland-follow", "wine-follow"}:
        require(PELCOR_RENDER, "build it with 'make build-host'")
    if "console" in only:
        require(PELCOR_NATIVE, "build it with 'make build-host'")
        require(PELCOR_RENDER, "build it with 'make build-host'")
        found["console_floor"] = bench_program("host", "console_floor")
        found["console_watch"] = bench_program("host", "console_watch")
    if "wine-follow" in only:
        require(wine.PELCOR_EXE, "build it with 'make build-win64'")
        require(wine.CHANGE_TOOL, "build it with 'make build-win64'")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", default=",".join(BENCHMARKS),
                        help="comma-separated benchmarks to run (default: all)")
    parser.add_argument("--quick", action="store_true", help="few repetitions, to try the machinery out")
    args = parser.parse_args()
    only = set(args.only.split(","))
    unknown = only - set(BENCHMARKS)
    if unknown:
        parser.error("unknown benchmark(s): %s" % ", ".join(sorted(unknown)))
    chosen = [name for name in BENCHMARKS if name in only]
    n = repeats(args.quick)

    def on_sigterm(signum, _frame):
        raise SystemExit("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, on_sigterm)
    os.makedirs(WORK, exist_ok=True)
    began = time.monotonic()
    prefix = wine.Wine()
    results = {}
    try:
        found = programs(only)
        if only & UNDER_WINE:
            prefix.lock()
            results["wine"] = prefix.version()
        for name in chosen:
            results[name] = BENCHMARKS[name].measure(found, prefix, n)
    except (BenchError, HarnessError, subprocess.SubprocessError) as error:
        print("bench: %s" % error, file=sys.stderr)
        return 1
    finally:
        prefix.unlock()

    print()
    print("Pelcor benchmarks, %s; %s; %d CPUs, load average %.2f at the end; %.0f s"
          % (time.strftime("%Y-%m-%d %H:%M"), results.get("wine", "no Wine"), os.cpu_count(), os.getloadavg()[0],
             time.monotonic() - began))
    goals = []
    for name in chosen:
        goals.extend(BENCHMARKS[name].report(results[name], n))
    if goals:
        print()
        print("Goals")
        print_table(["goal", "measured", "result"], [[name, shown, verdict(ok)] for name, _, shown, ok in goals])
    results["goals"] = [{"goal": name, "measured": value, "met": ok} for name, value, _, ok in goals]
    with open(os.path.join(WORK, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    print()
    print("Raw figures: %s" % os.path.relpath(os.path.join(WORK, "results.json"), ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
