#!/usr/bin/python3
"""tools/check-layers.sh fails on every include against the direction,
whether git tracks the file or not and inside a checkout or out of one,
and fails loudly when it cannot read the tree.

usage: test_check_layers.py
"""
import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-layers.sh")
FOLDERS = ["app", "window", "pattern", "softgdi", "core", "linux_common", "render", "x11", "wayland", "native",
           "web", "tools", "bench", "tests"]
# A tree that keeps every rule: each layer includes only what lies below it.
CLEAN = {
    "app/main.cpp": '#include "window/pattern_window.h"\n#include "pattern/pattern.h"\n',
    "window/pattern_window.h": '#include "pattern/canvas.h"\n#include <windows.h>\n',
    "pattern/canvas.h": "#include <windows.h>\n",
    "softgdi/src/gdi.cpp": '#include "state.h"\n',
    "core/render_pattern.cpp": '#include "pattern/pattern.h"\n#include "softgdi/softgdi.h"\n',
    "linux_common/pattern_fill.cpp": '#include "linux_common/pattern_fill.h"\n#include "core/render_pattern.h"\n'
                                     '#include <sys/socket.h>\n',
    "x11/main.cpp": '#include "core/render_pattern.h"\n#include "linux_common/notice_board.h"\n',
    "wayland/shm_picture.cpp": '#include "core/render_pattern.h"\n#include "linux_common/pattern_fill.h"\n',
    "native/front_ends.cpp": '#include "native/front_ends.h"\n#include "linux_common/front_end_module.h"\n',
    "web/page_pixels.cpp": '#include "web/page_pixels.h"\n#include "core/render_pattern.h"\n',
    "bench/bench.cpp": '#include "core/render_pattern.h"\n',
}


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.root, "tools"))
        shutil.copy(SCRIPT, os.path.join(self.root, "tools", "check-layers.sh"))
        for folder in FOLDERS:
            os.makedirs(os.path.join(self.root, folder), exist_ok=True)
        for path, text in CLEAN.items():
            self.write(path, text)

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)

    def check(self):
        return subprocess.run([os.path.join(self.root, "tools", "check-layers.sh")], capture_output=True, text=True)

    def git(self, *args):
        subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", "-C", self.root] + list(args),
                       check=True, capture_output=True)

    def test_a_clean_tree_passes_outside_a_checkout(self):
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("breach", result.stdout)

    def test_each_breach_fails_outside_a_checkout(self):
        cases = [
            ("pattern/steps.cpp", '#include "window/pattern_window.h"\n'),
            ("pattern/steps.cpp", '#include "app/monitor_windows.h"\n'),
            ("pattern/steps.cpp", '#include "../app/monitor_windows.h"\n'),
            ("pattern/steps.cpp", '#  include   "../window/canvas_cache.h"\n'),
            ("window/canvas_cache.cpp", '#include "app/monitor_windows.h"\n'),
            ("window/canvas_cache.cpp", '#include "../app/monitor_windows.h"\n'),
            ("softgdi/src/resources.cpp", 'const char* script = "pelcor.rc";\n'),
            ("softgdi/src/resources.cpp", '#include "pattern/colors.h"\n'),
            ("app/main.cpp", '#include "x11/monitor_image.h"\n'),
            ("core/render_pattern.cpp", '#include "window/canvas_cache.h"\n'),
            ("core/render_pattern.cpp", '#include "render/options.h"\n'),
            ("x11/main.cpp", '#include "pattern/pattern.h"\n'),
            ("render/main.cpp", '#include "window/pattern_window.h"\n'),
            ("x11/monitor_image.cpp", '#include "desktop/simulation.h"\n'),
            ("core/monitor_picture.cpp", '#include "softgdi/internals.h"\n'),
            ("bench/bench.cpp", '#include "tests/unit/simulated_desktop.h"\n'),
            ("wayland/pattern_window.cpp", '#include "pattern/canvas.h"\n'),
            ("wayland/seat_input.cpp", '#include "x11/x_display.h"\n'),
            ("x11/x11_program.cpp", '#include "wayland/outputs.h"\n'),
            ("x11/x11_program.cpp", '#include "native/ending_signals.h"\n'),
            ("core/render_pattern.cpp", '#include "wayland/shm_picture.h"\n'),
            ("native/main.cpp", '#include "app/monitor_windows.h"\n'),
            ("web/page_pixels.cpp", '#include "pattern/pattern.h"\n'),
            ("web/page_pixels.cpp", '#include "core/pixel_layout.h"\n'),
            ("web/page_pixels.cpp", '#include "softgdi/softgdi.h"\n'),
            ("web/page_pixels.cpp", '#include "../core/render_pattern.h"\n'),
            ("core/render_pattern.cpp", '#include "web/page_pixels.h"\n'),
            ("render/image_files.h", '#include "softgdi/softgdi.h"\n'),
            ("render/main.cpp", '#include <windows.h>\n'),
            ("render/main.cpp", '#include "core/monitor_picture.h"\n'),
            ("x11/monitor_image.cpp", '#include "softgdi/softgdi.h"\n'),
            ("wayland/shm_picture.cpp", '#include "core/pixel_layout.h"\n'),
            ("native/main.cpp", '#include "pattern/layout.h"\n'),
            ("native/main.cpp", '#include "softgdi/softgdi.h"\n'),
            # A front end added later is held to the same rules, and the
            # product knows nothing of it either.
            ("console/console_program.cpp", '#include "pattern/layout.h"\n'),
            ("console/console_program.cpp", '#include "softgdi/softgdi.h"\n'),
            ("console/console_program.cpp", '#include "../core/render_pattern.h"\n'),
            ("render/main.cpp", '#include "web/page_pixels.h"\n'),
            ("x11/x11_program.cpp", '#include "render/options.h"\n'),
            ("web/page_pixels.cpp", '#include "x11/monitors.h"\n'),
            ("native/main.cpp", '#include "render/options.h"\n'),
            # The program loads the Linux front ends as modules, by their
            # one entry, and knows nothing else of them.
            ("native/main.cpp", '#include "x11/x11_program.h"\n'),
            ("native/main.cpp", '#include "wayland/wayland_program.h"\n'),
            ("native/front_ends.cpp", '#include "linux_common/notice_board.h"\n'),
            ("console/console_program.cpp", '#include "wayland/outputs.h"\n'),
            # The shared room of the Linux front ends: below them, above the
            # core, and theirs alone.
            ("linux_common/notice_board.cpp", '#include "x11/alterations.h"\n'),
            ("linux_common/notice_board.cpp", '#include "wayland/outputs.h"\n'),
            ("linux_common/notice_board.cpp", '#include <X11/Xlib.h>\n'),
            ("linux_common/notice_board.cpp", '#include <wayland-client.h>\n'),
            ("linux_common/notice_board.cpp", '#include <xf86drmMode.h>\n'),
            ("linux_common/notice_board.cpp", '#include "pattern/layout.h"\n'),
            ("linux_common/notice_board.cpp", '#include "core/pixel_layout.h"\n'),
            ("linux_common/notice_board.cpp", '#include <windows.h>\n'),
            ("linux_common/notice_board.cpp", '#include "../core/render_pattern.h"\n'),
            ("linux_common/notice_board.cpp", '#include "desktop/simulation.h"\n'),
            ("core/render_pattern.cpp", '#include "linux_common/notice_board.h"\n'),
            ("pattern/steps.cpp", '#include "linux_common/notice_board.h"\n'),
            ("web/page_pixels.cpp", '#include "linux_common/pattern_fill.h"\n'),
            ("render/main.cpp", '#include "linux_common/notice_board.h"\n'),
            ("x11/x_alterations.cpp", '#include "core/gamma_ramp.h"\n'),
        ]
        for path, line in cases:
            with self.subTest(path=path, line=line.strip()):
                self.tearDown()
                self.setUp()
                self.write(path, line)
                result = self.check()
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(path, result.stdout)

    def test_a_new_front_end_may_take_the_cores_two_headers(self):
        self.write("console/console_program.cpp",
                   '#include "core/render_pattern.h"\n#include "core/pattern_layout.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_the_linux_front_ends_share_linux_common(self):
        for path in ["x11/x11_program.cpp", "wayland/wayland_program.cpp", "console/console_program.cpp"]:
            self.write(path, '#include "linux_common/one_copy_guard.h"\n#include "core/render_pattern.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_front_end_added_later_does_not_reach_linux_common(self):
        self.write("kiosk/kiosk_program.cpp", '#include "linux_common/notice_board.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("kiosk/kiosk_program.cpp", result.stdout)

    def test_the_product_knows_nothing_of_a_new_front_end(self):
        self.write("console/console_program.cpp", '#include "core/render_pattern.h"\n')
        self.write("core/render_pattern.cpp", '#include "console/console_program.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("core/render_pattern.cpp", result.stdout)

    def test_an_untracked_file_in_a_checkout_is_checked(self):
        self.git("init", "-q")
        self.git("add", "-A")
        self.git("commit", "-q", "-m", "clean")
        self.assertEqual(self.check().returncode, 0)
        self.write("pattern/new_step.cpp", '#include "window/pattern_window.h"\n')
        result = self.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("pattern/new_step.cpp", result.stdout)

    def test_a_missing_folder_is_an_error_not_a_pass(self):
        shutil.rmtree(os.path.join(self.root, "pattern"))
        result = self.check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("pattern", result.stderr)


if __name__ == "__main__":
    unittest.main()
