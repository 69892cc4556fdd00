#!/usr/bin/python3
"""Checks, in a configured host build, that every source compiled into a
shipped native program is compiled with the hardening flags, and that each
such program is linked with them. A program's code is what its link line
takes from this build: its own objects and the build's static libraries.

usage: check-hardening.py BUILD_DIR
"""

import json
import os
import re
import shlex
import sys

# Built with the Unix Makefiles generator, as the presets are.
PROGRAMS = {
    "pelcor": "native/CMakeFiles/pelcor.dir/link.txt",
    "pelcor-render": "render/CMakeFiles/pelcor-render.dir/link.txt",
}
COMPILE_FLAGS = ["-fstack-protector-strong", "-D_FORTIFY_SOURCE=2", "-Wformat", "-Werror=format-security"]
LINK_FLAGS = ["-Wl,-z,relro", "-Wl,-z,now"]


def shipped_targets(build):
    """The CMake targets each program links from the build, by name, and
    what its link line lacks."""
    targets = set()
    problems = []
    for program, link_file in PROGRAMS.items():
        with open(os.path.join(build, link_file)) as f:
            words = shlex.split(f.read())
        missing = [flag for flag in LINK_FLAGS if flag not in words]
        if missing:
            problems.append("%s is linked without %s" % (program, " ".join(missing)))
        targets.add(program)
        for word in words:
            library = re.fullmatch(r"(?:\.\./)*(?:[\w-]+/)*lib([\w-]+)\.a", word)
            if library:
                targets.add(library.group(1))
    return targets, problems


def main(argv):
    build = argv[0]
    targets, problems = shipped_targets(build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    checked = set()
    for entry in commands:
        words = shlex.split(entry["command"])
        output = words[words.index("-o") + 1]
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", output).group(1)
        if target not in targets:
            continue
        checked.add(target)
        missing = [flag for flag in COMPILE_FLAGS if flag not in words]
        if missing:
            problems.append("%s (%s) is compiled without %s" % (entry["file"], target, " ".join(missing)))
    unseen = targets - checked
    if unseen:
        problems.append("no compile command for %s" % sorted(unseen))
    for problem in problems:
        print("hardening: %s" % problem, file=sys.stderr)
    if not problems:
        print("hardening: %d targets, every source and link hardened" % len(targets))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
