#!/usr/bin/python3
"""The README's map of the code names every source file that ships, so that
a file added, moved or renamed cannot leave the map behind; and it names no
file that is gone.

usage: test_readme_map.py
"""
import os
import re
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
# The folders whose sources ship in a program.
SHIPPED = ["app", "window", "pattern", "softgdi/src", "core", "linux_common", "native", "x11", "wayland",
           "console", "web", "render"]
SOURCE = re.compile(r"\.(cpp|c|html|py)$")


def map_of_the_code():
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    start = text.index("## Map of the code")
    return text[start:text.index("\n## ", start + 1)]


class ReadmeMapTest(unittest.TestCase):
    def test_every_shipped_source_is_named(self):
        named = set(re.findall(r"`([\w./-]+)`", map_of_the_code()))
        for folder in SHIPPED:
            for name in sorted(os.listdir(os.path.join(ROOT, folder))):
                if SOURCE.search(name):
                    with self.subTest(source="%s/%s" % (folder, name)):
                        self.assertTrue(name in named or "%s/%s" % (folder, name) in named,
                                        "README.md's map does not name %s/%s" % (folder, name))

    def test_every_named_source_exists(self):
        shipped = set()
        for folder in SHIPPED:
            shipped.update(name for name in os.listdir(os.path.join(ROOT, folder)) if SOURCE.search(name))
        for name in set(re.findall(r"`(?:[\w-]+/)*([\w-]+\.(?:cpp|c))`", map_of_the_code())):
            with self.subTest(source=name):
                self.assertIn(name, shipped, "README.md's map names %s, which is no shipped source" % name)


if __name__ == "__main__":
    unittest.main()
