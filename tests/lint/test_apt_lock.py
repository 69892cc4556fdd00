#!/usr/bin/python3
"""tools/apt-lock.sh waits while another process holds apt's lock, runs the
command once the lock is free, and gives up after its wait with one line
that names the process.

usage: test_apt_lock.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "apt-lock.sh")

# Holds an fcntl lock on argv[1], as apt does, for argv[2] seconds, and says
# so on stdout once it has it.
HOLDER = """
import fcntl, sys, time
with open(sys.argv[1], "w") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    print("locked", flush=True)
    time.sleep(float(sys.argv[2]))
"""


class AptLockTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.lock = os.path.join(self.folder, "lock")
        self.ran = os.path.join(self.folder, "ran")
        open(self.lock, "w").close()
        self.holder = None

    def tearDown(self):
        if self.holder is not None:
            self.holder.kill()
            self.holder.wait()
        subprocess.run(["rm", "-rf", self.folder], check=True)

    def hold(self, seconds):
        self.holder = subprocess.Popen([sys.executable, "-c", HOLDER, self.lock, str(seconds)],
                                       stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.holder.stdout.readline().strip(), "locked")

    def run_apt(self, wait, command):
        env = dict(os.environ, APT_LOCK_WAIT=str(wait), APT_LOCK_FILES=f"{self.folder}/absent {self.lock}")
        script = f'. "{LIBRARY}"; apt_run tester {command}'
        return subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True, timeout=60)

    def test_a_free_lock_runs_the_command_at_once_and_quietly(self):
        result = self.run_apt(30, f"touch {self.ran}")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertTrue(os.path.exists(self.ran))

    def test_a_failing_command_is_not_waited_for_again(self):
        result = self.run_apt(30, "false")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_the_command_runs_once_the_lock_is_let_go(self):
        self.hold(3)
        pid = self.holder.pid
        result = self.run_apt(60, f"touch {self.ran}")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(self.ran))
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("tester: waiting for another apt or dpkg to finish", lines[0])
        self.assertIn(f"process {pid}", lines[0])

    def test_a_lock_held_beyond_the_wait_fails_with_one_line_and_runs_nothing(self):
        self.hold(120)
        pid = self.holder.pid
        result = self.run_apt(3, f"touch {self.ran}")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertFalse(os.path.exists(self.ran))
        busy = [line for line in result.stderr.splitlines() if "still busy" in line]
        self.assertEqual(len(busy), 1, result.stderr)
        self.assertIn(f"process {pid}", busy[0])
        self.assertTrue(busy[0].startswith("tester: apt is still busy after 3 s"), busy[0])


if __name__ == "__main__":
    unittest.main()
