"""The command line that every end-to-end driver shares:

  DRIVER list                      the scenario names, one a line (CMake
                                   makes a test of each)
  DRIVER run [OPTIONS] SCENARIO    plays one scenario; exit 0 when it passes
  DRIVER capture [OPTIONS]         where a driver has it: screenshots for
                                   `make run`, `make run-native`, `make run-web`

and any command of a driver's own. A failure of the program, or of the
machinery, is one line and exit status 1; SIGTERM (ctest's timeout) still
runs the clean-up on its way out.
"""

import argparse
import os
import sys
from collections import namedtuple

from procs import HarnessError, log, terminate_on_sigterm

# play(args) does the command and returns its exit status, or None for 0;
# arguments(parser) adds the command's options; help is its line in --help.
Command = namedtuple("Command", "play arguments help", defaults=(None,))


def play(session, scenario, name):
    """Plays one scenario in its session, which is closed however the
    scenario ends."""
    try:
        scenario(session)
    finally:
        session.close()
    log("%s: passed" % name)


def report_failure(_args, error):
    print("FAILED: %s" % error, file=sys.stderr)


def main(argv, doc, scenarios, commands, errors=(), paths=(), failed=report_failure):
    """Runs a driver: `doc` is its docstring, `scenarios` the names that
    `run` takes, `commands` its Commands by name ("run" gets the scenario
    as its last argument). `errors`: exceptions besides AssertionError and
    HarnessError that mean a failure; `paths`: options made absolute, for
    programs that run in a folder of their own; failed(args, error) reports
    a failure."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("list", help="print the scenario names, one a line")
    for name, command in commands.items():
        command_parser = sub.add_parser(name, help=command.help)
        command.arguments(command_parser)
        if name == "run":
            command_parser.add_argument("scenario", choices=sorted(scenarios))
    args = parser.parse_args(argv)
    for name in paths:
        if getattr(args, name, None):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    if args.command == "list":
        print("\n".join(scenarios))
        return 0
    terminate_on_sigterm()
    try:
        return commands[args.command].play(args) or 0
    except (AssertionError, HarnessError) + tuple(errors) as error:
        failed(args, error)
        return 1
