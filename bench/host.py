"""4: the drawing core on the software GDI, no Wine, against a plain fill
of the same canvas."""

import os
import time

from measure import PELCOR_RENDER, WORK, BenchError, log, median, ms, parse_lines, print_table, size_name, spread
from procs import run

HOST_SIZES = [(1920, 1080), (3840, 2160), (7680, 4320)]
# The drawing core against a plain fill of the same canvas, median, at every
# size: the pattern writes no pixel that a fill would not.
CORE_GOAL = 1.2


def host_repeats(size, quick):
    """21 runs of each at every size (a second's work at 8K), as the goal's
    median asks; 2 to try the machinery out."""
    return 2 if quick else 21


def bench_host(host_bench, quick):
    results = {}
    ppm = os.path.join(WORK, "render.ppm")
    try:
        # Untimed: the programs are read in once before the first figure.
        for kind in ("pattern", "floor"):
            run([host_bench, kind, "640x480"], timeout=300, show_output=True)
        run([PELCOR_RENDER, "--size", "640x480", "--out", ppm], timeout=300, show_output=True)
        for size in HOST_SIZES:
            repeats = host_repeats(size, quick)
            log("host renderer at %s, %d of each" % (size_name(size), repeats))
            entry = {"pattern": [], "floor": [], "command": []}
            for r in range(repeats):
                for kind in (("pattern", "floor", "command") if r % 2 == 0 else ("command", "floor", "pattern")):
                    if kind == "command":
                        start = time.monotonic()
                        run([PELCOR_RENDER, "--size", size_name(size), "--out", ppm], timeout=300, show_output=True)
                        us = (time.monotonic() - start) * 1e6
                    else:
                        out = run([host_bench, kind, size_name(size)], timeout=300, show_output=True).stdout.decode()
                        rows = parse_lines(out, "render")
                        if len(rows) != 1:
                            raise BenchError("host_render_bench %s %s printed no figure" % (kind, size_name(size)))
                        us = rows[0][3]
                    entry[kind].append(us)
            results[size_name(size)] = entry
    finally:
        if os.path.exists(ppm):
            os.remove(ppm)
    return results


def report_host(results, quick):
    print()
    print("4. Drawing core (our software GDI, no Wine), one process a run: median ms, and ms per megapixel")
    print("   pattern: RenderPattern, the picture pelcor-render and the native program draw")
    print("   floor:   the same canvas, only filled black with one FillRect")
    print("   command: the pelcor-render process, writing a PPM")
    rows = []
    for size in HOST_SIZES:
        r = results[size_name(size)]
        mp = size[0] * size[1] / 1e6
        p, f, c = median(r["pattern"]), median(r["floor"]), median(r["command"])
        rows.append([size_name(size), str(host_repeats(size, quick)), "%.1f" % ms(p), "%.1f" % (ms(p) / mp),
                     "%.1f" % ms(f), "%.1f" % (ms(f) / mp), "%.2fx" % (p / f), "%.1f" % ms(c), "%.1f" % (ms(c) / mp),
                     spread(r["pattern"], 1e-3, "%.0f"), spread(r["floor"], 1e-3, "%.0f")])
    print_table(["size", "runs", "pattern", "ms/MP", "floor", "ms/MP", "ratio", "command", "ms/MP",
                 "pattern range", "floor range"], rows)
    goals = []
    for size in HOST_SIZES:
        r = results[size_name(size)]
        ratio = median(r["pattern"]) / median(r["floor"])
        goals.append(("drawing core at %s, median <= %.1fx a fill" % (size_name(size), CORE_GOAL), ratio,
                      "%.2fx" % ratio, ratio <= CORE_GOAL))
    return goals
