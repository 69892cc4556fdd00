#!/usr/bin/python3
"""Checks, in a configured host build, that every source compiled into a
shipped native program is compiled with the hardening flags, and that each
such program is linked with them. A program's code is what its link line
takes from this build: its own objects and the build's static libraries.

With --sanitizers, for the host-sanitize build: the same sources, and the
Windows program's layers that only the tests run natively (the window and
start-up libraries), are also compiled under AddressSanitizer and
UndefinedBehaviorSanitizer, the programs are linked with them, and the
pattern, window and start-up libraries hold the sanitizers' calls, as a
library built without them would not.

usage: check-hardening.py [--sanitizers] BUILD_DIR
"""

import json
import os
import re
import shlex
import subprocess
import sys

# Built with the Unix Makefiles generator, as the presets are.
PROGRAMS = {
    "pelcor": "native/CMakeFiles/pelcor.dir/link.txt",
    "pelcor-render": "render/CMakeFiles/pelcor-render.dir/link.txt",
}
COMPILE_FLAGS = ["-fstack-protector-strong", "-D_FORTIFY_SOURCE=2", "-Wformat", "-Werror=format-security"]
LINK_FLAGS = ["-Wl,-z,relro", "-Wl,-z,now"]
SANITIZER_FLAG = "-fsanitize=address,undefined"
# Built for the tests only on Linux, but shipped in the Windows program.
TESTED_LAYERS = ["pelcor_window", "pelcor_app"]
INSTRUMENTED_LIBRARIES = ["pelcor_pattern", "pelcor_window", "pelcor_app"]


def sanitizer_calls(library):
    """How many of the library's undefined symbols are the sanitizers' own
    entry points."""
    listing = subprocess.run(["nm", "--undefined-only", library], check=True, capture_output=True,
                             text=True).stdout
    return len(re.findall(r"\b__(?:asan|ubsan)_\w+", listing))


def shipped_targets(build, link_flags):
    """The CMake targets each program links from the build, by name, and
    what its link line lacks."""
    targets = set()
    problems = []
    for program, link_file in PROGRAMS.items():
        with open(os.path.join(build, link_file)) as f:
            words = shlex.split(f.read())
        missing = [flag for flag in link_flags if flag not in words]
        if missing:
            problems.append("%s is linked without %s" % (program, " ".join(missing)))
        targets.add(program)
        for word in words:
            library = re.fullmatch(r"(?:\.\./)*(?:[\w-]+/)*lib([\w-]+)\.a", word)
            if library:
                targets.add(library.group(1))
    return targets, problems


def main(argv):
    sanitizers = argv[:1] == ["--sanitizers"]
    build = argv[1] if sanitizers else argv[0]
    compile_flags = COMPILE_FLAGS + ([SANITIZER_FLAG] if sanitizers else [])
    link_flags = LINK_FLAGS + ([SANITIZER_FLAG] if sanitizers else [])
    targets, problems = shipped_targets(build, link_flags)
    compiled_for_tests = set(TESTED_LAYERS) if sanitizers else set()
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    checked = set()
    for entry in commands:
        words = shlex.split(entry["command"])
        output = words[words.index("-o") + 1]
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", output).group(1)
        if target in compiled_for_tests:
            checked.add(target)
            if SANITIZER_FLAG not in words:
                problems.append("%s (%s) is compiled without %s" % (entry["file"], target, SANITIZER_FLAG))
            continue
        if target not in targets:
            continue
        checked.add(target)
        missing = [flag for flag in compile_flags if flag not in words]
        if missing:
            problems.append("%s (%s) is compiled without %s" % (entry["file"], target, " ".join(missing)))
    unseen = (targets | compiled_for_tests) - checked
    if unseen:
        problems.append("no compile command for %s" % sorted(unseen))
    if sanitizers:
        for name in INSTRUMENTED_LIBRARIES:
            library = os.path.join(build, "lib%s.a" % name)
            if not os.path.exists(library):
                problems.append("no %s" % library)
            elif sanitizer_calls(library) == 0:
                problems.append("%s holds no sanitizer call: it was built uninstrumented" % library)
    for problem in problems:
        print("hardening: %s" % problem, file=sys.stderr)
    if not problems:
        what = "hardened and sanitized" if sanitizers else "hardened"
        print("hardening: %d targets, every source and link %s" % (len(targets | compiled_for_tests), what))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
