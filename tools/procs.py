"""Processes for the end-to-end tests and benchmarks: started here, each
with its output in a log file, and stopped by its PID only.
Only the Python standard library is used (Debian's python3, no pip).
"""

import ctypes
import signal
import subprocess
import time


class HarnessError(Exception):
    """The test machinery itself could not do its part (not a program fault)."""


def log(message):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), message), flush=True)


def _die_with_parent():
    # If the driver is killed outright, its X servers and Wine go with it.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def spawn(argv, env=None, log_path=None, cwd=None, pass_fds=(), stdout=None):
    """Starts a process with its output in log_path (or nowhere); given
    `stdout` (a file), its standard output goes there and only its error
    output to log_path."""
    out = open(log_path, "ab") if log_path else subprocess.DEVNULL
    try:
        return subprocess.Popen(
            argv,
            env=env,
            cwd=cwd,
            stdin=subprocess.DEVNULL,
            stdout=stdout if stdout is not None else out,
            stderr=out if stdout is not None else subprocess.STDOUT,
            pass_fds=pass_fds,
            preexec_fn=_die_with_parent,
        )
    finally:
        if log_path:
            out.close()


def stop_process(proc, grace=10):
    """Ends one process that we started, by its PID: SIGTERM, then SIGKILL."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run(argv, env=None, timeout=60, check=True, show_output=False, cwd=None):
    """Runs a command to its end (in `cwd`, if given). With check, a non-zero exit raises
    HarnessError with the command's error output, or with show_output the
    end of both its output and its error output."""
    result = subprocess.run(
        argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout
    )
    if check and result.returncode != 0:
        if show_output:
            detail = "\n%s%s" % (result.stdout.decode(errors="replace")[-3000:],
                                 result.stderr.decode(errors="replace")[-3000:])
        else:
            detail = " " + result.stderr.decode(errors="replace").strip()
        raise HarnessError("%s failed with %d:%s" % (" ".join(argv), result.returncode, detail))
    return result


def terminate_on_sigterm():
    """Turns SIGTERM (ctest's timeout, a user's kill) into SystemExit so the
    finally blocks that clean up still run."""

    def handler(signum, _frame):
        raise SystemExit("stopped by signal %d" % signum)

    signal.signal(signal.SIGTERM, handler)


def tail(path, lines=30):
    try:
        with open(path, "rb") as f:
            text = f.read().decode(errors="replace")
    except OSError:
        return ""
    return "\n".join(text.splitlines()[-lines:])


def wait_for_exit(program, timeout=30):
    try:
        return program.wait(timeout)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program was still running %d s later" % timeout) from None

