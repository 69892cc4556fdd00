#!/usr/bin/python3
"""Runs the native program with each command line it answers without a
display, with no display to find: help and the version on standard output
and status 0, anything else one line of usage on standard error and status
2. None of them may look for a display, which would say so and end with 1,
nor load a front end. Looking for one loads only the front ends that may
apply, and a program whose modules are missing says so on one line.

usage: check_command_line.py --pelcor PROGRAM --version V
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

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


# The libraries of each front end that the others never load.
FRONT_END_LIBRARIES = {"Wayland": "libwayland-client.so", "X11": "libX11.so", "console": "libinput.so"}


def loaded_files(pelcor, arguments, env):
    """The status of a run and the files the loader opened for it."""
    with tempfile.TemporaryDirectory() as folder:
        traced = dict(env, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(folder, "loader"))
        result = subprocess.run([pelcor] + arguments, env=traced, capture_output=True, text=True, timeout=20,
                                stdin=subprocess.DEVNULL)
        opened = set()
        for name in os.listdir(folder):
            with open(os.path.join(folder, name)) as f:
                for line in f:
                    if "file=" in line:
                        opened.add(os.path.basename(line.split("file=")[1].split()[0]))
        return result, opened


def loaded_front_ends(opened):
    return sorted(name for name, library in FRONT_END_LIBRARIES.items()
                  if any(path.startswith(library) for path in opened)) + \
        sorted(path for path in opened if path.startswith("pelcor-"))


def check_loading(pelcor, env):
    """Help and the version load no front end; with no display named only
    the console's is loaded; without its modules the program says which
    one it could not load."""
    failures = []
    for arguments in (["--help"], ["--version"], ["--bogus"]):
        _, opened = loaded_files(pelcor, arguments, env)
        if loaded_front_ends(opened):
            failures.append("%r loaded %s" % (arguments, loaded_front_ends(opened)))
    if not glob.glob("/dev/dri/card[0-9]*"):
        _, opened = loaded_files(pelcor, [], env)
        if loaded_front_ends(opened) != ["console", "pelcor-console.so"]:
            failures.append("with no display named it loaded %s" % loaded_front_ends(opened))
        with tempfile.TemporaryDirectory() as folder:
            alone = os.path.join(folder, "bin", "pelcor")
            os.makedirs(os.path.dirname(alone))
            shutil.copy(pelcor, alone)
            result = subprocess.run([alone], env=env, capture_output=True, text=True, timeout=20,
                                    stdin=subprocess.DEVNULL)
            # The module is looked for relative to the program's own file.
            expected = re.compile(r"pelcor: cannot load the console front end: %s/bin/\.\./\S+/pelcor-console\.so: "
                                  r"cannot open shared object file: No such file or directory\n\Z"
                                  % re.escape(os.path.realpath(folder)))
            if result.returncode != 1 or not expected.match(result.stderr):
                failures.append("without its modules: status %d, stderr %r" % (result.returncode, result.stderr))
    return failures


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
    return failures + check_loading(pelcor, env)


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
