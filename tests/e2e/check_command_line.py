#!/usr/bin/python3
"""Runs the native program with each command line it answers without a
display, with no display to find: help and the version on standard output
and status 0, anything else one line of usage on standard error and status
2. None of them may look for a display, which would say so and end with 1.

usage: check_command_line.py --pelcor PROGRAM --version V
"""

import argparse
import glob
import os
import subprocess
import sys

USAGE = "usage: pelcor [--help | --version]\n"
NO_DISPLAY_LINE = ("pelcor: no display: neither WAYLAND_DISPLAY nor DISPLAY names one that answers, and there is "
                   "no DRM card to show the pattern on\n")

# arguments, status, standard output (help: what it starts with), standard
# error
CASES = [
    (["--help"], 0, USAGE, ""),
    (["--version"], 0, "pelcor {version}\n", ""),
    (["--bogus"], 2, "", USAGE),
    (["-h"], 2, "", USAGE),
    (["help"], 2, "", USAGE),
    ([""], 2, "", USAGE),
    (["--help", "--version"], 2, "", USAGE),
    (["--version", "extra"], 2, "", USAGE),
    (["--", "--help"], 2, "", USAGE),
]


def no_display_environment():
    """The caller's environment without anything that names a display."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")}
    # An empty runtime folder, so that no compositor's socket could be found
    # there even by a default name.
    env["XDG_RUNTIME_DIR"] = "/nonexistent-pelcor-runtime"
    return env


def check(pelcor, version):
    failures = []
    env = no_display_environment()
    for arguments, status, expected_out, err in CASES:
        expected_out = expected_out.format(version=version)
        whole = arguments != ["--help"]
        result = subprocess.run([pelcor] + arguments, env=env, capture_output=True, text=True, timeout=20,
                                stdin=subprocess.DEVNULL)
        out_right = result.stdout.startswith(expected_out) if not whole else result.stdout == expected_out
        if result.returncode != status or not out_right or result.stderr != err:
            failures.append("%r: status %d, stdout %r, stderr %r" % (arguments, result.returncode, result.stdout,
                                                                     result.stderr))
    # With no arguments it does look for a display, and finds none: the
    # same environment shows that the cases above were answered before that.
    # Only on a machine without DRM cards, where the console has none either
    # (the console itself is tested under qemu).
    if not glob.glob("/dev/dri/card[0-9]*"):
        result = subprocess.run([pelcor], env=env, capture_output=True, text=True, timeout=20,
                                stdin=subprocess.DEVNULL)
        if result.returncode != 1 or result.stderr != NO_DISPLAY_LINE:
            failures.append("no arguments: status %d, stderr %r" % (result.returncode, result.stderr))
    return failures


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pelcor", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args(argv)
    failures = check(args.pelcor, args.version)
    for failure in failures:
        print("FAILED: %s" % failure, file=sys.stderr)
    if not failures:
        print("command line: %d cases passed" % (len(CASES) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
