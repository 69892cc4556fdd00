#!/usr/bin/python3
"""End-to-end tests of the native program's console front end: Debian's own
kernel under qemu with a virtio-gpu of several heads (tools/kmsrig.py), the
program started from the guest's serial shell as a remote terminal would
(standard input /dev/null, not a VT), every head read back and compared
pixel for pixel with pelcor-render.

  console_e2e.py list
  console_e2e.py run --pelcor PELCOR --render PELCOR_RENDER --floor FLOOR
                     --work DIR [--sanitized] SCENARIO

`run` plays one scenario from SCENARIOS in a VM of its own and exits 0 when
it passes; it works in DIR/<scenario>, where it leaves qemu's, the guest's
and the program's logs and, on failure, the images. The guests and the
unpacked kernel are cached in DIR/cache. --sanitized: PELCOR is the
sanitizer build, whose reports fail the scenario.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import driver  # noqa: E402
import images  # noqa: E402
import kmsrig  # noqa: E402
import procs  # noqa: E402
from procs import log  # noqa: E402

# How long a picture may take to show: the program draws under emulation,
# on a machine that may run another VM beside this one.
PICTURE_LIMIT = 60.0
# How long a second copy may take to give way, and the program to end once
# told to.
GONE_LIMIT = 20.0
NO_PERMISSION_LINE = ("pelcor: no permission to use the console's monitors: start it at a virtual terminal's "
                      "login, as root, or with seatd running")
# What the sanitizers say when they find a fault.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
SANITIZER_ENV = {"ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:exitcode=23",
                 "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1:exitcode=24"}
SEATD = "/usr/sbin/seatd"
# How long keys that must not reach the console are given to reach it all
# the same.
KEY_SETTLE = 1.0
# The share of a head's bytes that are black when it shows the text
# console (a line of text on black): the pattern is far from it.
CONSOLE_BLACK = 0.9


class Session:
    def __init__(self, args, name):
        self.args = args
        self.work_dir = os.path.join(args.work, name)
        self.cache_dir = os.path.join(args.work, "cache")
        shutil.rmtree(self.work_dir, ignore_errors=True)
        os.makedirs(self.work_dir)
        self.guest = None
        # The VT the program is started on, and that must be back after.
        self.vt = 1

    def path(self, name):
        return os.path.join(self.work_dir, name)

    def boot(self, heads, extra_files=(), kernel_args=(), second_card=None, vesa_mode=None, driver_later=False,
             efi=False, cpus=1):
        self.guest = kmsrig.Guest(self.work_dir, self.cache_dir,
                                  {"pelcor": self.args.pelcor, "console_floor": self.args.floor,
                                   "seatd": SEATD}, heads, extra_files=extra_files, kernel_args=kernel_args,
                                  second_card=second_card, vesa_mode=vesa_mode, driver_later=driver_later,
                                  efi=efi, cpus=cpus)
        return self.guest

    def pelcor(self, user=None, tag=None, env=None, own_vt=None):
        """The program, started from the serial shell; with `own_vt` (a
        number), from that VT instead, as after a login there: the VT is the
        user's and the program's controlling terminal."""
        env = dict(SANITIZER_ENV if self.args.sanitized else {}, **(env or {}))
        argv = ["/bin/pelcor"]
        if own_vt is not None:
            if user is not None:
                self.guest.shell("chown %s /dev/tty%d" % (user, own_vt))
            argv = ["sh", "-c", "exec setsid -c /bin/pelcor </dev/tty%d" % own_vt]
        return self.guest.start(argv, env=env, user=user, tag=tag)

    def close(self):
        if self.guest is not None:
            self.guest.save_logs()
            self.guest.stop()


# ---------------------------------------------------------------------------
# Checks


def render(session, width, height):
    """pelcor-render's picture of a size, made once a scenario."""
    path = session.path("render-%dx%d.ppm" % (width, height))
    if not os.path.exists(path):
        procs.run([session.args.render, "--size", "%dx%d" % (width, height), "--out", path])
    return images.read_ppm(path)


def wait_for_dump(guest, head, wanted, timeout=PICTURE_LIMIT, program=None, device=None):
    """Dumps the head (of `device`, the first card's unless given) until it
    shows `wanted` or `timeout` passes; gives the last dump. A picture still
    being set is waited out; what shows then is what gets judged."""
    deadline = time.monotonic() + timeout
    while True:
        got = guest.dump(head, device=device)
        if got == wanted or time.monotonic() > deadline:
            return got
        if program is not None and program.status() is not None:
            return got
        time.sleep(0.2)


def check_second_card(session, program, width, height):
    """The second card's one head shows exactly pelcor-render's picture for
    its size."""
    expected = render(session, width, height)
    got = wait_for_dump(session.guest, 0, expected, program=program, device="gpu1")
    result = images.assert_same_image(expected, got, session.work_dir, "card1")
    log("card1 (%dx%d): all %d pixels as pelcor-render draws them" % (width, height, result.compared))


def connected_heads(guest):
    return [k for k, (w, h) in enumerate(guest.heads) if w and h]


def check_pattern(session, program, heads=None, modes=None):
    """Each connected head (or each of `heads`) shows exactly
    pelcor-render's picture for its size (or the size `modes` gives it by
    head), every pixel compared."""
    guest = session.guest
    for head in connected_heads(guest) if heads is None else heads:
        width, height = (modes or {}).get(head, guest.heads[head])
        expected = render(session, width, height)
        got = wait_for_dump(guest, head, expected, program=program)
        if got != expected and program.status() is not None:
            raise AssertionError("the program exited with %s before head %d showed the pattern: %s"
                                 % (program.status(), head, program.error_lines()))
        result = images.assert_same_image(expected, got, session.work_dir, "head-%d" % head)
        assert result.compared == width * height, result
        log("head %d (%dx%d): all %d pixels as pelcor-render draws them" % (head, width, height, result.compared))


def program_framebuffers(guest, name="pelcor"):
    return [fb for fb in guest.framebuffers() if fb[1] == name]


def console_dumps(guest):
    """What each connected head shows before the program starts: the text
    console, which must come back as it was."""
    dumps = {head: guest.dump(head) for head in connected_heads(guest)}
    for head, dump in dumps.items():
        assert looks_like_console(dump), "head %d does not show the text console before the start" % head
    return dumps


def looks_like_console(image):
    return image.pixels.count(0) >= CONSOLE_BLACK * len(image.pixels) and image.pixels.count(0) < len(image.pixels)


def check_console_back(session, before, program=None, unchanged=None, timeout=GONE_LIMIT):
    """After the program has ended: each head shows the text console again.
    A head whose size did not change shows exactly what it showed before the
    start (`before`, console_dumps'); one that changed shows a console (a
    line of text on black), not the pattern. Then the console is live: a
    key typed on the keyboard reaches a reader of the VT the program was
    started on (session.vt) and its echo is drawn, so the VT is back in
    text mode with its keyboard on."""
    guest = session.guest
    tty = "tty%d" % session.vt
    heads = connected_heads(guest)
    for head in heads:
        width, height = guest.heads[head]
        old = before.get(head)
        if old is not None and (old.width, old.height) == (width, height) and (unchanged is None or head in unchanged):
            got = wait_for_dump(guest, head, old, timeout=timeout)
            images.assert_same_image(old, got, session.work_dir, "console-head-%d" % head)
        else:
            pattern = render(session, width, height)
            deadline = time.monotonic() + timeout
            got = guest.dump(head)
            while not looks_like_console(got) and time.monotonic() < deadline:
                time.sleep(0.2)
                got = guest.dump(head)
            assert got != pattern, "head %d still shows the pattern" % head
            if not looks_like_console(got):
                images.write_png(got, session.path("console-head-%d-actual.png" % head))
                raise AssertionError("head %d shows neither the console nor the pattern; saved in %s"
                                     % (head, session.work_dir))
    assert guest.active_vt() == tty, "the active VT is %s, not %s" % (guest.active_vt(), tty)
    # After a crash, the seat's backend may hold the card a moment longer
    # (the builtin one runs in a process of its own, which sees the program
    # gone and closes its copy).
    deadline = time.monotonic() + GONE_LIMIT
    left = program_framebuffers(guest)
    while left and time.monotonic() < deadline:
        time.sleep(0.2)
        left = program_framebuffers(guest)
    assert not left, "framebuffers left: %s" % left
    first = heads[0]
    shown = guest.dump(first)
    reader = guest.start(["dd", "if=/dev/" + tty, "bs=1", "count=1"], tag="typed")
    reader.wait_until_open("/dev/" + tty)
    for key in ("a", "ret"):
        guest.key(key)
    status = reader.wait(GONE_LIMIT)
    typed = guest.fetch("/tmp/typed.out")
    assert status == 0 and typed == "a", "a key typed on the console after the end reached %s as %r" % (tty, typed)
    echoed = guest.dump(first)
    deadline = time.monotonic() + GONE_LIMIT
    while echoed == shown and time.monotonic() < deadline:
        time.sleep(0.2)
        echoed = guest.dump(first)
    assert echoed != shown, "the key's echo was not drawn: the console is not in text mode"
    guest.reset_console(session.vt)
    log("the text console is back on %d head(s) and answers the keyboard" % len(heads))


def check_clean_end(session, program, before, status=0, unchanged=None):
    """The program exits with `status`, having said nothing (or, under the
    sanitizers, nothing they report), and the console is back."""
    code = program.wait(GONE_LIMIT)
    lines = program.error_lines()
    if session.args.sanitized:
        reports = [line for line in lines if any(r in line for r in SANITIZER_REPORTS)]
        assert not reports, "the sanitizers report: %s" % "\n".join(lines[-60:])
    assert code == status, "exit status %d, expected %d: %s" % (code, status, lines[-40:])
    if not session.args.sanitized:
        assert lines == [], "error output: %r" % lines
    check_console_back(session, before, program, unchanged)


def wait_for_input(session, program):
    """Waits until the program has every keyboard and pointer of the guest
    open, as it has before the first monitor lights."""
    wanted = session.guest.input_devices()
    deadline = time.monotonic() + PICTURE_LIMIT
    while not wanted <= program.open_devices():
        assert program.status() is None, "the program exited with %s: %s" % (program.status(), program.error_lines())
        assert time.monotonic() < deadline, "the program has %s open, not every one of %s" % (
            sorted(program.open_devices()), sorted(wanted))
        time.sleep(0.1)


def started(session, heads, vt=1, without_udevd=False, second_card=None, env=None, cpus=1):
    """A guest with `heads` (and a bochs-display of `second_card`'s size as
    a second card), VT `vt` the active one (udevd stopped and its database
    gone, with `without_udevd`), the console noted, and the program (with
    `env`) on every head, exact, with the keyboards and pointers open."""
    guest = session.boot(heads, second_card=second_card, cpus=cpus)
    if without_udevd:
        guest.shell("udevadm control --exit && rm -rf /run/udev")
    tty1 = guest.wait_for_console_text()
    if vt != 1:
        guest.chvt(vt)
        guest.reset_console(vt, stale=tty1)
        session.vt = vt
    before = console_dumps(guest)
    program = session.pelcor(env=env)
    check_pattern(session, program)
    wait_for_input(session, program)
    count = len(program_framebuffers(guest))
    assert count == len(heads), "%d framebuffers of the program's for %d heads" % (count, len(heads))
    return guest, program, before


# ---------------------------------------------------------------------------
# Endings


def end_with_escape(session, program):
    session.guest.key("esc")


def end_with_escape_unechoed(session, program):
    """Keys typed while the program runs reach neither the console nor
    anything reading it; then Esc."""
    guest = session.guest
    reader = guest.start(["dd", "if=/dev/tty1", "bs=1", "count=1"], tag="typed-while-running")
    reader.wait_until_open("/dev/tty1")
    for key in ("x", "ret"):
        guest.key(key)
    # The keys reach the guest's keyboard within milliseconds; a second is
    # given to them to reach the reader, were they let through.
    time.sleep(KEY_SETTLE)
    got = guest.fetch("/tmp/typed-while-running.out")
    assert program.status() is None, "a key other than Esc ended the program"
    assert got == "", "a key typed while the program ran reached tty1: %r" % got
    guest.key("esc")
    program.wait(GONE_LIMIT)
    # The reader got nothing; it is ended, so that the key of the console
    # check has one reader only.
    reader.signal("KILL")
    reader.wait(GONE_LIMIT)
    assert guest.fetch("/tmp/typed-while-running.out") == "", "the key typed while it ran reached tty1 later"


def end_with_click(session, program):
    session.guest.click((0.3, 0.6))


def end_with_left_button_only(session, program):
    """The right and the middle button end nothing; then the left one."""
    for button in ("right", "middle"):
        session.guest.click((0.3, 0.6), button=button)
    # The clicks reach the program within milliseconds; a second is given
    # to them, were they to end it.
    time.sleep(KEY_SETTLE)
    assert program.status() is None, "a button other than the left one ended the program: %s" % program.status()
    session.guest.click((0.3, 0.6))


def end_with_escape_pressed(session, program):
    """Esc only pressed, not released, ends it: the press, not the release,
    is what ends it. The release comes once it has ended."""
    session.guest.key_half("esc", True)
    try:
        program.wait(GONE_LIMIT)
    finally:
        session.guest.key_half("esc", False)


def signalled(name):
    def ending(session, program):
        program.signal(name)

    return ending


def pattern_then(heads, ending, status=0):
    """Every head exact, then `ending` ends the program with `status` and
    the console comes back."""
    def scenario(session):
        guest, program, before = started(session, heads)
        ending(session, program)
        check_clean_end(session, program, before, status)

    return scenario


# ---------------------------------------------------------------------------
# Scenarios


def escape_at_first_light(heads):
    """Esc pressed the moment the first head shows any of the pattern (the
    bottom-right corner of its frame, which the text console leaves dark):
    that one press ends the program, however many heads are still to be
    drawn. A key is never lost for coming before the program looks."""
    def scenario(session):
        guest = session.boot(heads)
        before = console_dumps(guest)
        width, height = guest.heads[0]
        corner = render(session, width, height).pixel(width - 1, height - 1)
        assert before[0].pixel(width - 1, height - 1) != corner, "the console lights the frame's corner too"
        program = session.pelcor()
        began = time.monotonic()
        while guest.dump(0).pixel(width - 1, height - 1) != corner:
            assert program.status() is None, "the program exited with %s: %s" % (
                program.status(), program.error_lines())
            assert time.monotonic() - began < PICTURE_LIMIT, "no pattern after %.0f s" % PICTURE_LIMIT
        guest.key("esc")
        log("Esc pressed as head 0 lit, %.2f s after the start" % (time.monotonic() - began))
        check_clean_end(session, program, before)

    return scenario


def started_on_tty3(env=None):
    """Started while tty3 is the active VT (from the serial shell, as
    always): the program finds that VT itself, takes it, and gives it back
    as it was; Esc ends it with 0. With LIBSEAT_BACKEND=noop in `env`, the
    program's own keeping of the VT is the only one."""
    def scenario(session):
        guest, program, before = started(session, [(1024, 768), (800, 600)], vt=3, env=env)
        end_with_escape(session, program)
        check_clean_end(session, program, before)

    return scenario


def without_udevd(ending):
    """No udevd, as in a small initramfs or under busybox's mdev: the
    program reads every keyboard and pointer by its path, follows a head
    resized through the kernel's own uevents, says nothing, and `ending`
    ends it."""
    def scenario(session):
        guest, program, before = started(session, [(1024, 768), (800, 600)], without_udevd=True)
        guest.set_head(0, 1280, 720)
        log("head 0 resized to 1280x720")
        check_pattern(session, program)
        ending(session, program)
        check_clean_end(session, program, before, unchanged=[1])

    return scenario


def two_cpus(ending, status=0):
    """Two vCPUs: the program draws its three heads side by side, each
    exact, and follows a resize as well; `ending` ends it (from a crash's
    handler too) with the console back."""
    def scenario(session):
        guest, program, before = started(session, [(1920, 1080), (1080, 1920), (800, 600)], cpus=2)
        threads = guest.shell("grep -h Cpus_allowed_list /proc/%d/status" % program.pid)
        log("the program may run on %s" % threads.strip())
        guest.set_head(2, 1280, 720)
        check_pattern(session, program)
        ending(session, program)
        check_clean_end(session, program, before, status, unchanged=[0, 1])

    return scenario


def second_card(session):
    """Two cards, a virtio-gpu of two heads and a bochs-display: every
    monitor of both is covered exactly, and Esc ends it."""
    guest, program, before = started(session, [(1024, 768), (800, 600)], second_card=(1280, 720))
    check_second_card(session, program, 1280, 720)
    end_with_escape(session, program)
    check_clean_end(session, program, before)


HELD_LINE = ("pelcor: another program has the display of card0 (a desktop, or another program on the console): its "
             "monitors are left as they are")


def left_as_found(ending, status=0):
    """Two cards, a virtio-gpu whose two heads show the text console and a
    bochs-display lit by the kernel's framebuffer of its own (as the kernel
    leaves a card once the last program that had it open closes it), and
    another program that keeps both open (as a desktop on another VT does),
    so that the kernel sets no mode again as the program closes them: after
    `ending` every CRTC of both cards is as it was before the start, its
    mode, framebuffer, place and connectors. (Turning the VT back to text
    sets the console's own card again, whatever the program does: the
    second card is the one only the program puts back.)"""
    def scenario(session):
        guest = session.boot([(1024, 768), (800, 600)], second_card=(1280, 720))
        guest.shell(": < /dev/dri/card1")
        found = {card: guest.crtc_states(card) for card in (0, 1)}
        assert found[0]["crtc-0"][0] and found[1]["crtc-0"][0], "not the state expected at boot: %s" % found
        before = console_dumps(guest)
        program = session.pelcor()
        check_pattern(session, program)
        check_second_card(session, program, 1280, 720)
        wait_for_input(session, program)
        holder = guest.start(["sh", "-c", "exec 3</dev/dri/card0 4</dev/dri/card1; exec sleep 600"], tag="holder")
        holder.wait_until_open("/dev/dri/card1")
        ending(session, program)
        check_clean_end(session, program, before, status)
        after = {card: guest.crtc_states(card) for card in (0, 1)}
        holder.signal("KILL")
        assert after == found, "the CRTCs before the start:\n%s\nand after its end:\n%s" % (found, after)
        log("every CRTC of both cards as it was found: %s" % after)

    return scenario


# udev's rules that give the second card and the tablet to seat1, as a
# machine split into two seats has them.
SEAT1_RULES = """SUBSYSTEM=="drm", KERNEL=="card1", ENV{ID_SEAT}="seat1"
SUBSYSTEM=="input", KERNEL=="event*", ATTRS{name}=="QEMU Virtio Tablet", ENV{ID_SEAT}="seat1"
"""


def typed_on_console(session):
    """A key typed on tty1 reaches a reader there, and its echo is drawn."""
    guest = session.guest
    shown = guest.dump(0)
    reader = guest.start(["dd", "if=/dev/tty1", "bs=1", "count=2"], tag="typed-on-seat0")
    reader.wait_until_open("/dev/tty1")
    for key in ("a", "ret"):
        guest.key(key)
    status = reader.wait(GONE_LIMIT)
    typed = guest.fetch("/tmp/typed-on-seat0.out")
    assert status == 0 and typed == "a\n", "a key typed on tty1 reached it as %r" % typed
    deadline = time.monotonic() + GONE_LIMIT
    while guest.dump(0) == shown and time.monotonic() < deadline:
        time.sleep(0.2)
    assert guest.dump(0) != shown, "the key's echo was not drawn: tty1 is not in text mode"
    guest.reset_console()


def two_seats(session):
    """The second card and the tablet given to seat1 by udev's rules. With
    XDG_SEAT=seat1 the program covers that card, exactly, reads that tablet
    alone and leaves seat0 as it is: its card's heads show the console as
    before and tty1 answers the keyboard while the program runs. A copy for
    seat0 then covers seat0's card and neither seat1's card nor its tablet;
    Esc on seat0's keyboard ends that one only, and a click on seat1's
    tablet the other."""
    guest = session.boot([(1024, 768)], second_card=(800, 600))
    guest.shell("mkdir -p /etc/udev/rules.d && cat > /etc/udev/rules.d/72-seat1.rules <<'EOF'\n%sEOF\n"
                "udevadm control --reload && udevadm trigger --action=change --subsystem-match=drm "
                "--subsystem-match=input && udevadm settle" % SEAT1_RULES)
    tablet = guest.shell("for e in /sys/class/input/event*; do grep -q 'Virtio Tablet' $e/device/name && "
                         "echo /dev/input/${e##*/}; done").split()
    assert len(tablet) == 1, "the tablet's event device: %s" % tablet
    assert "ID_SEAT=seat1" in guest.shell("udevadm info -q property /dev/dri/card1"), "card1 is not seat1's"
    before = console_dumps(guest)
    seat1 = session.pelcor(env={"XDG_SEAT": "seat1"})
    check_second_card(session, seat1, 800, 600)
    seat1.wait_until_open(tablet[0])
    opened = seat1.open_devices()
    assert "/dev/dri/card0" not in opened and not (guest.input_devices() - set(tablet)) & opened, (
        "seat1's copy opened seat0's devices: %s" % sorted(opened))
    images.assert_same_image(before[0], guest.dump(0), session.work_dir, "seat0-while-seat1-runs")
    typed_on_console(session)
    before = console_dumps(guest)
    seat0 = session.pelcor(tag="seat0")
    check_pattern(session, seat0)
    for device in sorted(guest.input_devices() - set(tablet)):
        seat0.wait_until_open(device)
    opened = seat0.open_devices()
    assert "/dev/dri/card1" not in opened and tablet[0] not in opened, (
        "seat0's copy opened seat1's devices: %s" % sorted(opened))
    check_second_card(session, seat1, 800, 600)
    end_with_escape(session, seat0)
    check_clean_end(session, seat0, before)
    assert seat1.status() is None, "seat1's copy ended with %s: %s" % (seat1.status(), seat1.error_lines())
    end_with_click(session, seat1)
    code = seat1.wait(GONE_LIMIT)
    assert code == 0 and seat1.error_lines() == [], "seat1's copy: status %s, %s" % (code, seat1.error_lines())
    log("each seat's copy covered its own card and read its own devices alone")


def display_held(session):
    """Another program has the card's display (the floor, which takes it
    without a seat): the program says so in one line naming the card and
    ends with 1 within seconds, taking no monitor, and the other program
    goes on; once that one ends, the console comes back. (The seat's own
    backend puts its terminal back to text as it closes, which the kernel
    answers by showing its console: what the other program shows is not
    judged.)"""
    guest = session.boot([(1024, 768)])
    before = console_dumps(guest)
    floor = guest.start(["/bin/console_floor"], tag="holder")
    deadline = time.monotonic() + PICTURE_LIMIT
    while looks_like_console(guest.dump(0)) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert not looks_like_console(guest.dump(0)), "the floor shows nothing: %s" % floor.error_lines()
    program = session.pelcor()
    code = program.wait(GONE_LIMIT)
    assert code == 1, "exit status %s: %s" % (code, program.error_lines())
    assert said(session, program) == [HELD_LINE], "error output: %r" % said(session, program)
    assert not program_framebuffers(guest), "the program made framebuffers: %s" % program_framebuffers(guest)
    assert floor.status() is None, "the other program ended with %s" % floor.status()
    floor.signal("TERM")
    assert floor.wait(GONE_LIMIT) == 0, "the floor exited with %s" % floor.status()
    check_console_back(session, before)


def card_comes_and_goes(session):
    """A card whose driver comes while the program runs (the bochs-display
    unbound from its driver before the start, bound again after): covered,
    exactly; then unbound again: let go, the program running on with the
    first card's heads exact."""
    guest = session.boot([(1024, 768)], second_card=(800, 600))
    device = guest.shell("ls /sys/bus/pci/drivers/bochs-drm | grep '^0000:'").split()[0]
    guest.shell("echo %s > /sys/bus/pci/drivers/bochs-drm/unbind" % device)
    before = console_dumps(guest)
    program = session.pelcor()
    check_pattern(session, program)
    wait_for_input(session, program)
    guest.shell("echo %s > /sys/bus/pci/drivers/bochs-drm/bind" % device)
    log("the second card's driver bound")
    check_second_card(session, program, 800, 600)
    guest.shell("echo %s > /sys/bus/pci/drivers/bochs-drm/unbind" % device)
    log("the second card's driver unbound")
    deadline = time.monotonic() + GONE_LIMIT
    while "/dev/dri/card1" in program.open_devices() and time.monotonic() < deadline:
        time.sleep(0.2)
    assert "/dev/dri/card1" not in program.open_devices(), "the card that went is still open"
    assert program.status() is None, "the program ended with %s: %s" % (program.status(), program.error_lines())
    check_pattern(session, program)
    end_with_escape(session, program)
    check_clean_end(session, program, before)


def cut_to_565(image):
    """The image with each channel cut to the bits a 16-bit (5-6-5) pixel
    keeps: how a 16-bit mode's picture is compared, whatever way a reader
    widens those bits again."""
    data = bytearray(image.pixels)
    for i in range(0, len(data), 3):
        data[i] &= 0xF8
        data[i + 1] &= 0xFC
        data[i + 2] &= 0xF8
    return images.Image(image.width, image.height, bytes(data))


def render_at_8_bits(session, width, height):
    """pelcor-render's picture at 8 bits, and its approximate pixels: the
    few whose colour an 8-bit display chooses for itself."""
    path = session.path("render-%dx%d-8.ppm" % (width, height))
    approximate = session.path("render-%dx%d-8-approximate.ppm" % (width, height))
    if not os.path.exists(path):
        procs.run([session.args.render, "--size", "%dx%d" % (width, height), "--bpp", "8", "--out", path,
                   "--approximate", approximate])
    return images.read_ppm(path), images.read_ppm(approximate)


def wait_for_framebuffer(session, program, size, bits, name):
    """Waits until the firmware's framebuffer shows the pattern for `size`
    at `bits` bits, and checks it pixel for pixel (at 16 bits, each channel
    at the bits the mode keeps)."""
    guest = session.guest
    width, height = size
    approximate = None
    if bits == 8:
        expected, approximate = render_at_8_bits(session, width, height)
    else:
        expected = render(session, width, height)
    if bits == 16:
        expected = cut_to_565(expected)
    deadline = time.monotonic() + PICTURE_LIMIT
    got = guest.dump(0)
    while images.compare_images(expected, cut_to_565(got) if bits == 16 else got,
                                approximate=approximate)[0].differing and time.monotonic() < deadline:
        assert program.status() is None, "the program exited with %s: %s" % (
            program.status(), program.error_lines())
        time.sleep(0.2)
        got = guest.dump(0)
    result = images.assert_same_image(expected, cut_to_565(got) if bits == 16 else got, session.work_dir,
                                      name, approximate=approximate)
    log("%s %dx%d at %d bits: all %d pixels as pelcor-render draws them" % (name, width, height, bits,
                                                                          result.compared))


def firmware_framebuffer(mode, size, bits, crash=False, efi=False):
    """No DRM driver (nomodeset), only the firmware's framebuffer, vesafb in
    VESA mode `mode` (or with `efi`, efifb at `size` under UEFI): the
    program covers it at its mode with the pattern for its size, compared
    pixel for pixel (at 16 bits, each channel at the bits the mode keeps),
    says once that the mode is the firmware's, and Esc (or, with `crash`, a
    SIGSEGV) ends it with the console back exactly as it was. (The kernel's
    console sets its own sixteen colours again as it comes back, so the
    colormap put back past them is not seen here.)"""
    def scenario(session):
        guest = session.boot([size], vesa_mode=mode, efi=efi)
        before = console_dumps(guest)
        program = session.pelcor()
        wait_for_framebuffer(session, program, size, bits, "efifb" if efi else "vesafb")
        wait_for_input(session, program)
        if crash:
            program.signal("SEGV")
        else:
            end_with_escape(session, program)
        code = program.wait(GONE_LIMIT)
        assert code == (128 + 11 if crash else 0), "exit status %s: %s" % (code, program.error_lines())
        assert said(session, program) == [
            "pelcor: monitor fb0 (%s): the mode is the firmware's, %dx%d; the monitor's native size cannot "
            "be read" % (("EFI VGA" if efi else "VESA VGA",) + size)], "error output: %r" % said(session, program)
        check_console_back(session, before)

    return scenario


def takeover(session):
    """Started on vesafb (1024x768) with the VGA's DRM driver not yet
    loaded; then the driver loaded, which takes the hardware over: the
    framebuffer goes and card0 comes, whose connector prefers 1280x800. The
    program lets the framebuffer go at once and covers the card at that
    mode, exactly; Esc ends it and the console is back."""
    guest = session.boot([(1280, 800)], vesa_mode="0x318", driver_later=True)
    guest.heads = [(1024, 768)]
    before = console_dumps(guest)
    program = session.pelcor()
    wait_for_framebuffer(session, program, (1024, 768), 24, "vesafb")
    wait_for_input(session, program)
    guest.load_later()
    log("the VGA's DRM driver loaded")
    guest.heads = [(1280, 800)]
    check_pattern(session, program)
    opened = program.open_devices()
    assert "/dev/dri/card0" in opened, "card0 is not open: %s" % sorted(opened)
    deadline = time.monotonic() + GONE_LIMIT
    while any(d.startswith("/dev/fb") for d in program.open_devices()) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert not any(d.startswith("/dev/fb") for d in program.open_devices()), (
        "the framebuffer that went, or the driver's own, is open: %s" % sorted(program.open_devices()))
    end_with_escape(session, program)
    code = program.wait(GONE_LIMIT)
    assert code == 0, "exit status %s: %s" % (code, program.error_lines())
    assert said(session, program) == [
        "pelcor: monitor fb0 (VESA VGA): the mode is the firmware's, 1024x768; the monitor's native size cannot "
        "be read"], "error output: %r" % said(session, program)
    check_console_back(session, before, unchanged=[])


def second_copy(session):
    """A second copy exits 0 at once, takes no monitor, and leaves the first
    running with its pictures as they were."""
    guest, program, before = started(session, [(1024, 768), (800, 600)])
    framebuffers = program_framebuffers(guest)
    second = session.pelcor(tag="second")
    code = second.wait(GONE_LIMIT)
    assert code == 0, "the second copy exited with %d: %s" % (code, second.error_lines())
    assert second.error_lines() == [], "the second copy said %r" % second.error_lines()
    assert program.status() is None, "the first copy ended with %s" % program.status()
    assert program_framebuffers(guest) == framebuffers, "the framebuffers changed: %s, before %s" % (
        program_framebuffers(guest), framebuffers)
    check_pattern(session, program)
    program.signal("TERM")
    check_clean_end(session, program, before)


def follow(session):
    """While the program runs: a head resized, one unplugged, one plugged
    back in at another size. After each, every connected head exact and
    one framebuffer of the program's a connected head."""
    guest, program, before = started(session, [(1024, 768), (800, 600), (640, 480)])
    for head, width, height, what in ((0, 1280, 720, "resized"), (1, 0, 0, "unplugged"),
                                      (2, 0, 0, "unplugged"), (2, 720, 1280, "plugged in")):
        guest.set_head(head, width, height)
        log("head %d %s%s" % (head, what, " at %dx%d" % (width, height) if width else ""))
        check_pattern(session, program)
        wanted = len(connected_heads(guest))
        deadline = time.monotonic() + GONE_LIMIT
        while len(program_framebuffers(guest)) != wanted and time.monotonic() < deadline:
            time.sleep(0.2)
        found = program_framebuffers(guest)
        assert len(found) == wanted, "%d framebuffers for %d heads: %s" % (len(found), wanted, found)
        assert program.status() is None, "the program ended with %s" % program.status()
    guest.key("esc")
    check_clean_end(session, program, before, unchanged=[])


STORM_CHANGES = 20
# How long the guest is given to learn of the storm's last changes.
HEADS_SETTLE = 5.0


# The pauses between the storm's changes, in turn: none (a burst taken as
# one), and pauses that let the program follow a layout before the next.
STORM_PAUSES = (0, 0, 0.05, 0, 0.15, 0.3)


def storm(session):
    """20 head changes in a row (resizes, unplugs, plugs), some in bursts and
    some a moment apart, ending with the two heads' sizes swapped: the
    program runs on, with one framebuffer a head and no other, its memory
    as before, and every head exact."""
    heads = [(1024, 768), (800, 600)]
    guest, program, before = started(session, heads)
    framebuffers = len(program_framebuffers(guest))
    peak, resident = program.memory_kib()
    sizes = [(1280, 720), (0, 0), (640, 480), (1023, 767), (0, 0), (768, 1024)]
    changes = [(i % 2, sizes[i % len(sizes)]) for i in range(STORM_CHANGES - 2)]
    changes += [(0, heads[1]), (1, heads[0])]
    for i, (head, (width, height)) in enumerate(changes):
        guest.set_head(head, width, height)
        time.sleep(STORM_PAUSES[i % len(STORM_PAUSES)])
    log("%d changes made" % len(changes))
    settle_heads(guest)
    check_pattern(session, program)
    deadline = time.monotonic() + GONE_LIMIT
    while len(program_framebuffers(guest)) != framebuffers and time.monotonic() < deadline:
        time.sleep(0.2)
    after = program_framebuffers(guest)
    assert len(after) == framebuffers, "%d framebuffers after the storm, %d before: %s" % (
        len(after), framebuffers, after)
    after_peak, after_resident = program.memory_kib()
    log("VmRSS %d KiB before, %d KiB after (peak %d, then %d)" % (resident, after_resident, peak, after_peak))
    # The same pixels in all as before: a picture's worth of memory more
    # would be one kept (the smallest is 640x480).
    assert after_resident - resident < 640 * 480 * 4 // 1024, \
        "VmRSS %d KiB after the storm, %d KiB before" % (after_resident, resident)
    assert program.status() is None, "the program ended with %s" % program.status()
    guest.key("esc")
    check_clean_end(session, program, before, unchanged=[])


def settle_heads(guest, timeout=HEADS_SETTLE):
    """Waits until the guest's kernel knows every head as it was last set.
    In a stream of changes the virtual GPU now and then loses one (its
    event cleared together with the one before, with the old EDID kept):
    the kernel never learns of it and tells the program nothing. The
    program can only show what the kernel knows, so a head whose change
    was lost is judged at the size the kernel gives it, and said so."""
    deadline = time.monotonic() + timeout
    probed = guest.probed_heads()
    while probed != guest.heads and time.monotonic() < deadline:
        time.sleep(0.2)
        probed = guest.probed_heads()
    for head, (asked, known) in enumerate(zip(guest.heads, probed)):
        if asked != known:
            log("head %d: set to %dx%d, but the guest's kernel never learned of it and knows %dx%d"
                % ((head,) + asked + known))
            guest.heads[head] = known


def switch_with_chvt(guest, vt):
    guest.chvt(vt)


def switch_with_keys(guest, vt):
    """Ctrl+Alt+F<vt> from the keyboard, as at a desktop: to tty2 the program
    asks for the switch itself; back on tty1 the kernel's console does."""
    keys = ["ctrl", "alt", "f%d" % vt]
    for key in keys:
        guest.key_half(key, True)
    for key in reversed(keys):
        guest.key_half(key, False)
    deadline = time.monotonic() + GONE_LIMIT
    while guest.active_vt() != "tty%d" % vt and time.monotonic() < deadline:
        time.sleep(0.1)


def away_and_back(changes, switch=switch_with_chvt, env=None):
    """Another VT taken (chvt 2, or as `switch` makes it): the program gives
    up the display, which shows that VT's console; meanwhile `changes`
    (head, width, height) are made; back to tty1, every head exact again at
    its size now, with one framebuffer of the program's a head. With
    LIBSEAT_BACKEND=noop in `env`, the program handles the switches
    itself."""
    def scenario(session):
        guest, program, before = started(session, [(1024, 768), (1023, 767)], env=env)
        switch(guest, 2)
        assert guest.active_vt() == "tty2", "the active VT is %s" % guest.active_vt()
        for head in connected_heads(guest):
            pattern = render(session, *guest.heads[head])
            deadline = time.monotonic() + GONE_LIMIT
            got = guest.dump(head)
            while not looks_like_console(got) and time.monotonic() < deadline:
                time.sleep(0.2)
                got = guest.dump(head)
            assert got != pattern and looks_like_console(got), "head %d does not show tty2's console" % head
        log("on tty2 every head shows the console")
        for head, width, height in changes:
            guest.set_head(head, width, height)
            log("head %d now %dx%d" % (head, width, height))
        assert program.status() is None, "the program ended with %s" % program.status()
        switch(guest, 1)
        check_pattern(session, program)
        found = program_framebuffers(guest)
        assert len(found) == len(connected_heads(guest)), "framebuffers: %s" % found
        program.signal("TERM")
        check_clean_end(session, program, before, unchanged=[h for h in range(2) if h not in [c[0] for c in changes]])

    return scenario


def in_video_and_input(guest):
    """The unprivileged user put in the groups that may open the monitors
    and the input devices."""
    guest.shell("sed -i 's/^video:x:44:$/video:x:44:%s/; s/^input:x:101:$/input:x:101:%s/' /etc/group"
                % (kmsrig.USER_NAME, kmsrig.USER_NAME))


def direct_user_at_own_vt(session):
    """No seat manager, and the unprivileged user in video and input,
    started at tty1 as after a login there: the program opens the devices
    itself, covers every head exactly, and handles the terminal's switches
    itself: Ctrl+Alt+F2 shows tty2's console, Ctrl+Alt+F1 the pattern again,
    exact; Esc ends it and the console is back."""
    guest = session.boot([(1024, 768), (800, 600)])
    in_video_and_input(guest)
    before = console_dumps(guest)
    program = session.pelcor(user=kmsrig.USER_NAME, own_vt=1)
    check_pattern(session, program)
    wait_for_input(session, program)
    switch_with_keys(guest, 2)
    assert guest.active_vt() == "tty2", "the active VT is %s" % guest.active_vt()
    deadline = time.monotonic() + GONE_LIMIT
    while not looks_like_console(guest.dump(0)) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert looks_like_console(guest.dump(0)), "tty2 does not show its console"
    switch_with_keys(guest, 1)
    check_pattern(session, program)
    end_with_escape(session, program)
    check_clean_end(session, program, before)


def noop_backend(ending, status=0):
    """LIBSEAT_BACKEND=noop as root, a seat that opens the devices itself,
    never says it is enabled and leaves the virtual terminal alone: the
    program covers the monitors all the same, `ending` ends it, and the
    terminal comes back through the program's own keeping of its modes
    alone, from a crash's handler too."""
    def scenario(session):
        guest = session.boot([(1024, 768), (800, 600)])
        before = console_dumps(guest)
        program = session.pelcor(env={"LIBSEAT_BACKEND": "noop"})
        check_pattern(session, program)
        wait_for_input(session, program)
        ending(session, program)
        check_clean_end(session, program, before, status)

    return scenario


def refused(user, backend, line, prepare=None):
    """LIBSEAT_BACKEND=`backend` (unset: None) for `user` (None: root),
    where that cannot give the seat, after `prepare` (the guest): one line
    that fits who asks, status 1 within seconds, and the console as it
    was."""
    def scenario(session):
        guest = session.boot([(1024, 768)])
        if prepare is not None:
            prepare(guest)
        before = console_dumps(guest)
        program = session.pelcor(user=user, env={"LIBSEAT_BACKEND": backend} if backend else {})
        code = program.wait(GONE_LIMIT)
        assert code == 1, "exit status %s: %s" % (code, program.error_lines())
        assert said(session, program) == [line], "error output: %r" % said(session, program)
        check_console_back(session, before)

    return scenario


def no_permission(session):
    """The unprivileged user, in no group that may open the monitors and
    with no seatd: one clear line, status 1, and the console as it was."""
    guest = session.boot([(1024, 768)])
    before = console_dumps(guest)
    program = session.pelcor(user=kmsrig.USER_NAME)
    code = program.wait(GONE_LIMIT)
    lines = program.error_lines()
    assert code == 1, "exit status %d: %s" % (code, lines)
    if session.args.sanitized:
        lines = [line for line in lines if line.startswith("pelcor: ")]
    assert lines == [NO_PERMISSION_LINE], "error output: %r" % lines
    check_console_back(session, before)


NOT_NATIVE_LINE = ("pelcor: monitor card0 Virtual-1: the mode is 800x600, not the native 1024x768: the monitor "
                   "scales the pattern and smears its one-pixel lines")
BACK_AT_NATIVE_LINE = "pelcor: monitor card0 Virtual-1: back at the native mode 1280x1024"


def lit_mode_kept(session):
    """A monitor the console already shows at a mode other than its
    preferred one (the kernel told to light it at 800x600) keeps that mode:
    the pattern of 800x600 there, and one line that says the monitor is not
    at its native mode; the other monitor at its preferred mode, exact.
    Once a hotplug gives the monitor new modes it takes its new preferred
    one, and one line says it is back at its native mode."""
    guest = session.boot([(1024, 768), (1280, 720)], kernel_args=["video=Virtual-1:800x600"])
    before = console_dumps(guest)
    lit = before[0]
    assert (lit.width, lit.height) == (800, 600), "the console lit head 0 at %dx%d" % (lit.width, lit.height)
    program = session.pelcor()
    check_pattern(session, program, modes={0: (800, 600)})
    # Said once every monitor is set, a moment after the last one shows.
    lines = said_at_least(session, program, 1)
    assert lines == [NOT_NATIVE_LINE], "error output: %r" % lines
    guest.set_head(0, 1280, 1024)
    check_pattern(session, program)
    wait_for_input(session, program)
    end_with_escape(session, program)
    code = program.wait(GONE_LIMIT)
    assert code == 0, "exit status %d: %s" % (code, said(session, program))
    assert said(session, program) == [NOT_NATIVE_LINE, BACK_AT_NATIVE_LINE], \
        "error output: %r" % said(session, program)
    check_console_back(session, before)


def said(session, program):
    """What the program has said, without the sanitizers' own lines."""
    lines = program.error_lines()
    return [line for line in lines if line.startswith("pelcor: ")] if session.args.sanitized else lines


def said_at_least(session, program, count, timeout=GONE_LIMIT):
    """What the program has said, once it has said `count` lines or
    `timeout` has passed."""
    deadline = time.monotonic() + timeout
    lines = said(session, program)
    while len(lines) < count and time.monotonic() < deadline:
        time.sleep(0.1)
        lines = said(session, program)
    return lines


def started_capped(session, cap_of_peak):
    """The program run once uncapped on the guest's heads, every one
    covered and its input open, to read its peak address space; then again
    with its address space capped at cap_of_peak(that peak, in KiB)."""
    program = session.pelcor(tag="uncapped")
    check_pattern(session, program)
    wait_for_input(session, program)
    peak_kib = int(program.status_lines()["VmPeak"].split()[0])
    program.signal("TERM")
    assert program.wait(GONE_LIMIT) == 0, "the uncapped program: %s" % program.error_lines()
    cap_kib = cap_of_peak(peak_kib)
    log("the address space capped at %d KiB (the uncapped peak %d KiB)" % (cap_kib, peak_kib))
    return session.guest.start(["sh", "-c", "ulimit -v %d && exec /bin/pelcor" % cap_kib], tag="capped")


def buffer_refused(session):
    """A monitor whose picture cannot be had is named in one line and left
    as it is, while the other is covered exactly: the program's address
    space is capped below what its 4K picture needs, so that mapping that
    buffer fails. Later passes do not name it again while the trouble
    lasts. Esc still ends it with 0, and the console comes back."""
    guest = session.boot([(640, 480), (3840, 2160)])
    before = console_dumps(guest)
    # The cap: what the program reaches with both monitors covered and its
    # input open, less the 4K picture, with some room to spare.
    picture_kib = 3840 * 2160 * 4 // 1024
    program = started_capped(session, lambda peak_kib: peak_kib - picture_kib + picture_kib // 4)
    check_pattern(session, program, heads=[0])
    lines = said_at_least(session, program, 1)
    assert len(lines) == 1 and lines[0].startswith("pelcor: card0 Virtual-2 at 3840x2160: "), \
        "error output: %r" % lines
    got = guest.dump(1)
    assert got == before[1], "the monitor without a picture does not show what it showed before"
    # A hotplug of the other monitor: it gets its new picture, and the one
    # that still cannot have one is tried again but not named again.
    guest.set_head(0, 800, 600)
    check_pattern(session, program, heads=[0])
    wait_for_input(session, program)
    end_with_escape(session, program)
    code = program.wait(GONE_LIMIT)
    assert code == 0, "exit status %d: %s" % (code, program.error_lines())
    assert program.error_lines() == lines, "error output: %r" % program.error_lines()
    check_console_back(session, before)


def resized_under_cap(session):
    """A monitor resized while the program's address space has room for its
    picture and half another, not for two: its old picture goes before the
    new one is made, so the new one is drawn, exactly, and nothing is said."""
    guest = session.boot([(3840, 2160)])
    before = console_dumps(guest)
    picture_kib = 3840 * 2160 * 4 // 1024
    program = started_capped(session, lambda peak_kib: peak_kib + picture_kib // 2)
    check_pattern(session, program)
    wait_for_input(session, program)
    guest.set_head(0, 3200, 1800)
    log("head 0 resized to 3200x1800 under the cap")
    check_pattern(session, program)
    end_with_escape(session, program)
    code = program.wait(GONE_LIMIT)
    assert code == 0, "exit status %d: %s" % (code, program.error_lines())
    assert said(session, program) == [], "error output: %r" % said(session, program)
    check_console_back(session, before, unchanged=[])


def no_card(session):
    """No DRM card to be found (the guest's one hidden from /dev/dri): one
    line that says so, status 1, and the console as it was."""
    guest = session.boot([(1024, 768)])
    before = console_dumps(guest)
    guest.shell("mv /dev/dri/card0 /dev/dri/hidden")
    program = session.pelcor()
    code = program.wait(GONE_LIMIT)
    lines = program.error_lines()
    assert code == 1, "exit status %d: %s" % (code, lines)
    if session.args.sanitized:
        lines = [line for line in lines if line.startswith("pelcor: ")]
    assert len(lines) == 1 and lines[0].startswith("pelcor: ") and "no DRM card" in lines[0], \
        "error output: %r" % lines
    guest.shell("mv /dev/dri/hidden /dev/dri/card0")
    check_console_back(session, before)


def seatd_user(session):
    """The unprivileged user with seatd running (its socket the user's
    group's): the program gets the monitors and the keyboard through it,
    shows the pattern, Esc ends it with 0 and the console comes back."""
    guest = session.boot([(1024, 768), (768, 1024)])
    seatd = guest.start(["/bin/seatd", "-g", kmsrig.USER_NAME], tag="seatd")
    deadline = time.monotonic() + GONE_LIMIT
    while guest.run("test -S /run/seatd.sock")[0] != 0:
        assert seatd.status() is None, "seatd exited with %s: %s" % (seatd.status(), seatd.error_lines())
        assert time.monotonic() < deadline, "seatd made no socket in %.0f s" % GONE_LIMIT
        time.sleep(0.1)
    before = console_dumps(guest)
    program = session.pelcor(user=kmsrig.USER_NAME)
    check_pattern(session, program)
    wait_for_input(session, program)
    end_with_escape(session, program)
    check_clean_end(session, program, before)
    assert seatd.status() is None, "seatd exited with %s" % seatd.status()


def rig_catches_faults(session):
    """The rig itself, with the floor as a stand-in that shows a given
    picture: an exact one passes on a head of odd width (whose dumps carry
    padding) and on another; a picture one pixel off fails; the floor's
    plain grey is not the console, and once it ends the console checks
    pass."""
    heads = [(1023, 767), (800, 600)]
    pictures = []
    for width, height in heads:
        expected = render(session, width, height)
        shifted = images.Image(width, height, expected.pixels[3:] + expected.pixels[:3])
        for label, picture in (("exact", expected), ("shifted", shifted)):
            path = session.path("%s-%dx%d.ppm" % (label, width, height))
            images.write_ppm(picture, path)
            pictures.append((path, "/pictures/" + os.path.basename(path)))
    guest = session.boot(heads, extra_files=pictures)
    before = console_dumps(guest)
    for label, exact in (("exact", True), ("shifted", False)):
        argv = ["/bin/console_floor"]
        for width, height in heads:
            argv += ["--picture", "/pictures/%s-%dx%d.ppm" % (label, width, height)]
        floor = guest.start(argv, tag="floor-" + label)
        for head, (width, height) in enumerate(heads):
            shown = images.read_ppm(session.path("%s-%dx%d.ppm" % (label, width, height)))
            got = wait_for_dump(guest, head, shown, program=floor)
            assert got == shown, "head %d: the floor's %s picture did not show: %s" % (
                head, label, floor.error_lines())
            try:
                images.assert_same_image(render(session, width, height), got, session.work_dir,
                                         "head-%d-%s" % (head, label))
                caught = None
            except AssertionError as error:
                caught = str(error)
            if exact:
                assert caught is None, "head %d: an exact picture failed: %s" % (head, caught)
            else:
                assert caught and "pixels differ" in caught, "head %d: a 1-px shift passed: %s" % (head, caught)
            log("head %d (%dx%d): %s picture %s" % (head, width, height, label, "passed" if exact else "caught"))
        # While a picture shows, the console checks fail.
        try:
            check_console_back(session, before, timeout=2)
            caught = None
        except AssertionError as error:
            caught = str(error)
        assert caught, "the console checks passed while the floor's picture showed"
        floor.signal("TERM")
        assert floor.wait(GONE_LIMIT) == 0, "the floor exited with %s" % floor.status()
        check_console_back(session, before)
        log("%s: while shown, the console checks failed; after the end, they passed" % label)


ENDINGS = {
    # name: (heads, ending[, exit status])
    "odd-sizes-escape": ([(1366, 768), (1023, 767), (768, 1024)], end_with_escape_unechoed),
    "click": ([(1280, 800), (800, 1280)], end_with_click),
    "left-button-only": ([(1024, 768)], end_with_left_button_only),
    "escape-pressed-only": ([(1024, 768)], end_with_escape_pressed),
    "4k-sigterm": ([(3840, 2160)], signalled("TERM")),
    "sixteen-sigint": ([(640, 480), (800, 600), (1024, 768), (1023, 767)] * 4, signalled("INT")),
    "sighup": ([(1024, 768)], signalled("HUP")),
    # A crash: the program dies of the signal, as the shell reports it
    # (128 + 11), and the console comes back all the same.
    "crash-sigsegv": ([(1024, 768), (800, 600)], signalled("SEGV"), 128 + 11),
    "crash-sigabrt": ([(1024, 768)], signalled("ABRT"), 128 + 6),
}

SCENARIOS = dict({name: pattern_then(*case) for name, case in ENDINGS.items()}, **{
    "started-on-tty3": started_on_tty3(),
    "started-on-tty3-noop-backend": started_on_tty3({"LIBSEAT_BACKEND": "noop"}),
    "without-udevd-escape": without_udevd(end_with_escape),
    "without-udevd-click": without_udevd(end_with_click),
    "escape-at-first-light-one-head": escape_at_first_light([(1920, 1080)]),
    "escape-at-first-light-two-heads": escape_at_first_light([(1920, 1080), (1080, 1920)]),
    "second-copy": second_copy,
    "second-card": second_card,
    "two-cpus": two_cpus(end_with_escape),
    "two-cpus-crash-sigsegv": two_cpus(signalled("SEGV"), 128 + 11),
    "two-seats": two_seats,
    "left-as-found": left_as_found(end_with_escape),
    "left-as-found-crash-sigsegv": left_as_found(signalled("SEGV"), 128 + 11),
    "vesafb-24-bits": firmware_framebuffer("0x318", (1024, 768), 24),
    "vesafb-16-bits": firmware_framebuffer("0x317", (1024, 768), 16),
    "vesafb-8-bits": firmware_framebuffer("0x305", (1024, 768), 8),
    "efifb": firmware_framebuffer(None, (1152, 864), 32, efi=True),
    "takeover": takeover,
    # A crash on a framebuffer leaves the console as it was.
    "vesafb-8-bits-crash-sigsegv": firmware_framebuffer("0x305", (1024, 768), 8, crash=True),
    "card-comes-and-goes": card_comes_and_goes,
    "display-held": display_held,
    "follow": follow,
    "storm": storm,
    "vt-switch": away_and_back([]),
    "vt-switch-keys": away_and_back([], switch_with_keys),
    # A monitor resized while another VT has the display.
    "vt-switch-resized-away": away_and_back([(1, 1280, 720)]),
    "no-permission": no_permission,
    "video-input-user-at-own-vt": direct_user_at_own_vt,
    "video-input-user-from-serial": refused(
        kmsrig.USER_NAME, None,
        "pelcor: no seat manager runs, and without one the console's monitors are the user's only from a virtual "
        "terminal of their own: start it at a virtual terminal's login, as root, or with seatd running",
        prepare=in_video_and_input),
    "noop-backend-vt-switch-keys": away_and_back([], switch_with_keys, env={"LIBSEAT_BACKEND": "noop"}),
    "noop-backend": noop_backend(end_with_escape),
    "noop-backend-crash-sigsegv": noop_backend(signalled("SEGV"), 128 + 11),
    "noop-backend-crash-sigabrt": noop_backend(signalled("ABRT"), 128 + 6),
    "builtin-backend-as-user": refused(
        kmsrig.USER_NAME, "builtin",
        "pelcor: LIBSEAT_BACKEND=builtin runs a seat of the program's own, which only root may: start it as root, or "
        "with seatd or logind and LIBSEAT_BACKEND unset"),
    "logind-backend-as-root-without-logind": refused(
        None, "logind",
        "pelcor: cannot take the console's seat through LIBSEAT_BACKEND=logind (is it running?); unset "
        "LIBSEAT_BACKEND to take it as root"),
    "no-card": no_card,
    "buffer-refused": buffer_refused,
    "resized-under-cap": resized_under_cap,
    "lit-mode-kept": lit_mode_kept,
    "seatd-user": seatd_user,
    "rig-catches-faults": rig_catches_faults,
})


def run_scenario(args):
    driver.play(Session(args, args.scenario), SCENARIOS[args.scenario], args.scenario)


def run_arguments(parser):
    parser.add_argument("--pelcor", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="PELCOR is the sanitizer build: its reports fail the scenario")


def main(argv):
    return driver.main(argv, __doc__, SCENARIOS, {"run": driver.Command(run_scenario, run_arguments)},
                       paths=("pelcor", "render", "floor", "work"))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
