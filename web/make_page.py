#!/usr/bin/python3
"""Writes the web page as one file: the page's HTML with the module's script
and its WebAssembly, gzipped and in base64, inlined. Gzipped, the module
built for speed fits the page's size; the page unpacks it with the
browser's own DecompressionStream.

The page's Content-Security-Policy lets nothing but what the file holds
run, and nothing reach the network: its inline script and style are
allowed by their SHA-256 hashes, taken here from the finished page, so that
anything added to the page afterwards is refused.

  make_page.py --shell PAGE.html --script MODULE.js --wasm MODULE.wasm --out OUT.html
"""
import argparse
import base64
import gzip
import hashlib
import os
import re
import sys

MAXIMUM_BYTES = 100 * 1024

# Where the page's policy lists what it allows to run.
# What the canvas shows, for a screen reader: what the pattern is and how to
# leave it.
CANVAS_LABEL = ("Pelcor's test pattern for adjusting this monitor: a frame and grid, circles, a band of "
                "one-pixel lines, grey steps, colour ramps and colour bars. Click or press Enter for full "
                "screen; Esc or a click leaves it.")
HASH_PLACEHOLDERS = {"script": "{{{ SCRIPT_HASHES }}}", "style": "{{{ STYLE_HASHES }}}"}


def content_hashes(page, element):
    """The CSP sources that allow each inline `element` of the page: the
    hash of its text as the browser reads it, between the tags."""
    if re.search(r"<%s\b(?!>)" % element, page, re.IGNORECASE):
        sys.exit("make_page: a <%s> with attributes would not be the inline one its hash allows" % element)
    texts = re.findall(r"<%s>(.*?)</%s>" % (element, element), page, re.DOTALL)
    if not texts:
        sys.exit("make_page: the page has no <%s> to allow" % element)
    return " ".join("'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")
                    for text in texts)


def allow_own_content(page):
    """The page with its policy's hash placeholders filled in. The browser
    reads a CR LF as LF before it hashes; the page has plain LFs, so that
    the hashes are of the text as written."""
    if "\r" in page:
        sys.exit("make_page: the page has a carriage return, which the browser would not hash as written")
    for element, placeholder in HASH_PLACEHOLDERS.items():
        if page.count(placeholder) != 1:
            sys.exit("make_page: %s must appear once in the page" % placeholder)
        page = page.replace(placeholder, content_hashes(page, element))
    return page


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name in ("shell", "script", "wasm", "license", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args(argv)
    with open(args.shell, encoding="utf-8") as f:
        page = f.read()
    with open(args.script, encoding="utf-8") as f:
        script = f.read()
    with open(args.wasm, "rb") as f:
        # No time stamp, so that the same module always makes the same page.
        packed = base64.b64encode(gzip.compress(f.read(), compresslevel=9, mtime=0)).decode("ascii")
    if "</script" in script.lower():
        sys.exit("make_page: the module's script would end its <script> element early")
    for placeholder in ("{{{ MODULE_GZIP_BASE64 }}}", "{{{ SCRIPT }}}"):
        if page.count(placeholder) != 1:
            sys.exit("make_page: %s must appear once in %s" % (placeholder, args.shell))
    page = page.replace("{{{ MODULE_GZIP_BASE64 }}}", packed)
    with open(args.license, encoding="utf-8") as f:
        licence = f.read().strip()
    if "--" in licence:
        sys.exit("make_page: the licence would end its comment early")
    page = page.replace("{{{ LICENSE }}}", licence)
    page = page.replace("{{{ CANVAS_LABEL }}}", CANVAS_LABEL)
    page = page.replace("{{{ SCRIPT }}}", "<script>\n%s\n</script>" % script.strip())
    page = allow_own_content(page)
    # One small file that loads at once from anywhere: a size past this
    # says that something large came in by mistake.
    if len(page.encode("utf-8")) > MAXIMUM_BYTES:
        sys.exit("make_page: the page is %d bytes, more than %d" % (len(page.encode("utf-8")), MAXIMUM_BYTES))
    # Written whole or not at all.
    with open(args.out + ".tmp", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(args.out + ".tmp", args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
