#!/usr/bin/python3
"""Makes the Wine prefix that the end-to-end tests share, ahead of them.

`make test` runs this in the background while it builds: with Wine's
32-bit side, wineboot runs under emulation for minutes, which the first
Wine test would otherwise spend. It holds the prefix's lock meanwhile, as
a test does, so a test that comes first waits for the prefix rather than
making it again; if this fails, the first test makes it as before.

usage: make-wine-prefix.py PREFIX LOG
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import procs  # noqa: E402
import winerig  # noqa: E402
import xservers  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    prefix, log_path = sys.argv[1:]
    # wineboot runs as the tests run it, on a small X display of its own:
    # none of the user's, and never none at all.
    display = xservers.Arrangement("wineboot", [(0, 0, 640, 480)], 24)
    servers = []
    try:
        servers = display.start(os.path.dirname(os.path.abspath(log_path)))
        # It runs beside the builds, so it may take longer than a test
        # would wait for it.
        wine = winerig.Wine(prefix, servers[-1].display, boot_timeout=1800)
        try:
            wine.acquire(log_path)
        finally:
            # Nothing of a wineboot that failed outlives it, and a test
            # then makes the prefix anew.
            wine.release()
    except (procs.HarnessError, OSError) as error:
        print("make-wine-prefix: %s" % error, file=sys.stderr)
        sys.exit(1)
    finally:
        xservers.stop_servers(servers)


if __name__ == "__main__":
    main()
