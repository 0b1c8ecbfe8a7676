#!/usr/bin/env python3
"""End-to-end tests of the Linux program on a virtual X display.

Run by tests/e2e/linux/run, once with openbox (`--wm`) and once with no window
manager (`--no-wm`), each on its own Xvfb. Every case launches a fresh copy of
build/linux/Brimquell from a temporary folder, mostly through the X caller
fixture (build/linux/tests/bq-x-fixture), drives it with xdotool and looks at
the answer file, the fixture's report and the screen. Screenshots go to
build/artifacts/linux/. Standard library only.
"""
import contextlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.path.join(ROOT, "build", "linux")
PROGRAM = os.path.join(BUILD, "Brimquell")
FIXTURE = os.path.join(BUILD, "tests", "bq-x-fixture")
ARTIFACTS = os.path.join(ROOT, "build", "artifacts", "linux")

# The window as designed (96 ppi): where to click and what to look at.
WIDTH, HEIGHT = 286, 169
HEADER = (143, 12)
IMAGE = (3, 25, 280, 104)
EDIT = (92, 147)
REFRESH = (226, 147)
CONFIRM = (267, 147)
PANEL_RGB = (91, 123, 178)
CREAM_RGB = (255, 251, 240)
BACKGROUND = "uniform:c0c0c0"  # FLTK's button face, where no X resource says otherwise
SCREEN = (1280, 1024)

CASES = []


def case(group):
    def register(fn):
        CASES.append((group, fn))
        return fn
    return register


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- X helpers ----------------------------------------------------------------

def sh(*args, timeout=10, check_rc=True, **kw):
    out = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=timeout, **kw)
    if check_rc and out.returncode != 0:
        raise Failure("%s failed (%d): %s" % (args[0], out.returncode, out.stderr.decode(errors="replace")))
    return out


def xdotool(*args):
    return sh("xdotool", *[str(a) for a in args]).stdout.decode()


def wait_for(what, probe, timeout=5.0, step=0.02):
    until = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > until:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def windows_named(name, pid=None):
    args = ["xdotool", "search", "--all", "--onlyvisible"]
    if pid:
        args += ["--pid", str(pid)]
    args += ["--name", "^%s$" % name]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    return [int(w) for w in out.stdout.split()]


def geometry(window):
    """(x, y, width, height) of a window's client area on the root."""
    info = {}
    for line in sh("xwininfo", "-id", str(window)).stdout.decode().splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            info[k.strip()] = v.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def frame_geometry(window):
    """The geometry of the window manager's frame around a client window."""
    tree = sh("xwininfo", "-tree", "-id", str(window)).stdout.decode()
    parent = [l for l in tree.splitlines() if "Parent window id:" in l][0].split()[3]
    return geometry(int(parent, 16))


def focused_window():
    out = sh("xdotool", "getwindowfocus", check_rc=False).stdout.split()
    return int(out[0]) if out else 0


def window_pid(window):
    out = sh("xprop", "-id", str(window), "_NET_WM_PID").stdout.decode()
    check("=" in out, "the window has no _NET_WM_PID")
    return int(out.split("=")[1])


def root_property(name):
    return sh("xprop", "-root", name, check_rc=False).stdout.decode()


class Shot:
    """RGB pixels of a rectangle of the screen."""

    def __init__(self, x, y, w, h, save=None):
        self.w, self.h = w, h
        crop = "%dx%d+%d+%d" % (w, h, x, y)
        self.data = sh("import", "-window", "root", "-crop", crop, "+repage", "-depth", "8",
                       "rgb:-").stdout
        check(len(self.data) == w * h * 3, "screenshot of %s has the wrong size" % crop)
        if save:
            os.makedirs(ARTIFACTS, exist_ok=True)
            sh("import", "-window", "root", "-crop", crop, "+repage", os.path.join(ARTIFACTS, save))

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        return b"".join(self.data[((y + r) * self.w + x) * 3:((y + r) * self.w + x + w) * 3]
                        for r in range(h))

    def ink_right_edge(self):
        """Rightmost column of the image area that holds character ink.
        Characters and lines never have blue; the three lines share one pen
        colour, the most common blue-free colour, which is left out."""
        ix, iy, iw, ih = IMAGE
        blue_free = {}
        for y in range(ih):
            for x in range(iw):
                p = self.at(ix + x, iy + y)
                if p[2] == 0:
                    blue_free.setdefault(p, []).append(x)
        if not blue_free:
            return -1
        pen = max(blue_free, key=lambda p: len(blue_free[p]))
        columns = {}
        for p, xs in blue_free.items():
            if p != pen:
                for x in xs:
                    columns[x] = columns.get(x, 0) + 1
        # A noise dot is blue-free one time in 255: a column needs more than strays.
        inked = [x for x, n in columns.items() if n >= 3]
        return max(inked) if inked else -1


# --- one launch of the program --------------------------------------------------

class Launch:
    """A fresh copy of the program in its own folder, started by the caller
    fixture (or directly with caller=False). A context manager: leaving the
    block ends whatever is left of it and removes the folder."""

    def __init__(self, args=(), caller=True, geometry_spec="400x300+200+150", watch=False,
                 vanish=False, cwd=None, env=None, wrapper=(), folder=None, focus=True,
                 timeout=5.0):
        self.dir = folder or tempfile.mkdtemp(prefix="bq-e2e-")
        self.exe = os.path.join(self.dir, "Brimquell")
        self.answer = os.path.join(self.dir, "RESULT.txt")
        if not os.path.exists(self.exe):
            shutil.copy2(PROGRAM, self.exe)
        self.lines = []
        self.caller = None
        self.window = None
        command = list(wrapper) + [self.exe] + list(args)
        if caller:
            fixture = [FIXTURE, "caller", "--geometry", geometry_spec]
            if watch:
                fixture.append("--watch")
            if vanish:
                fixture.append("--vanish-on-usr1")
            self.proc = subprocess.Popen(fixture + ["--"] + command, stdout=subprocess.PIPE,
                                         cwd=cwd or self.dir, env=env)
            caller_line = self.read_line("caller ")
            parts = caller_line.split()
            self.caller = int(parts[1], 16)
            self.caller_rect = tuple(int(v) for v in parts[2:6])
            self.pid = int(self.read_line("spawned ").split()[1])
        else:
            self.proc = subprocess.Popen(command, cwd=cwd or self.dir, env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.pid = self.proc.pid
        # Through a wrapper that does not exec the program the pids differ:
        # the window names its own process.
        self.window = wait_for("the challenge window", lambda: (windows_named("Nolt") or [None])[0],
                               timeout)
        self.pid = window_pid(self.window)
        if focus:
            wait_for("the keyboard focus", lambda: focused_window() == self.window, timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def read_line(self, prefix, timeout=10):
        return self.read_lines(prefix, 1, timeout)[0]

    def read_lines(self, prefix, count, timeout=10):
        """The first `count` lines from the fixture that start with prefix."""
        def found():
            return [line for line in self.lines if line.startswith(prefix)]
        until = time.monotonic() + timeout
        while len(found()) < count and time.monotonic() < until:
            raw = self.proc.stdout.readline()
            if not raw:
                break
            self.lines.append(raw.decode(errors="replace").strip())
        if len(found()) < count:
            raise Failure("the fixture never said %r %d times (said %r)" % (prefix, count, self.lines))
        return found()[:count]

    def report(self, key):
        line = self.read_line(key + " ")
        return line[len(key) + 1:]

    def wait_exit(self, timeout=10):
        """The program's exit code (and, from the fixture, whether the caller is active again)."""
        if self.caller is None:
            return self.proc.wait(timeout=timeout), None
        code = self.read_line("exit ", timeout)
        active = self.read_line("active ", timeout) if "vanished" not in self.lines else None
        self.proc.wait(timeout=timeout)
        return int(code.split()[1]), (active == "active yes") if active else None

    def origin(self):
        return geometry(self.window)[:2]

    def click(self, point, button=1):
        xdotool("mousemove", "--window", self.window, point[0], point[1], "click", button)

    def type(self, text):
        xdotool("type", "--delay", "15", text)

    def shot(self, save=None):
        x, y = self.origin()
        return Shot(x, y, WIDTH, HEIGHT, save)

    def wait_challenge(self, timeout=5.0):
        """Waits until the image area shows a challenge: white ground, mostly."""
        def drawn():
            s = self.shot()
            image = s.region(*IMAGE)
            white = sum(1 for i in range(0, len(image), 3) if image[i:i + 3] == b"\xff\xff\xff")
            return s if white * 2 > IMAGE[2] * IMAGE[3] else None
        return wait_for("the first image", drawn, timeout)

    def result(self):
        if not os.path.exists(self.answer):
            return None
        with open(self.answer, "rb") as f:
            return f.read()

    def earlier_answer(self, data, read_only=False):
        """Leaves an answer file from an earlier run beside the program; its path."""
        with open(self.answer, "wb") as f:
            f.write(data)
        if read_only:
            os.chmod(self.answer, 0o444)
        return self.answer

    def listing(self):
        return sorted(os.listdir(self.dir))

    def close(self):
        for p in (self.proc,):
            if p.poll() is None:
                p.kill()
                p.wait()
        try:
            os.kill(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


def confirm_and_check(run, expected_answer, caller_active=True):
    run.click(CONFIRM)
    code, active = run.wait_exit()
    check(code == 0, "exit code %d" % code)
    if expected_answer is not None:
        check(run.result() == expected_answer,
              "answer file %r, expected %r" % (run.result(), expected_answer))
    if caller_active is not None and active is not None:
        check(active == caller_active, "caller active again: %s" % active)


def scratch_folder(prefix):
    """A temporary folder of the test's own, removed with all in it after the block."""
    return tempfile.TemporaryDirectory(prefix=prefix, ignore_cleanup_errors=True)


@contextlib.contextmanager
def on_the_clipboard(data):
    """The clipboard fixture offers `data` as the X selection while the block runs."""
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
    clip = subprocess.Popen([FIXTURE, "clipboard", f.name], stdout=subprocess.PIPE)
    try:
        check(clip.stdout.readline().strip() == b"ready", "clipboard fixture")
        yield
    finally:
        clip.kill()
        clip.wait()
        os.unlink(f.name)


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    # A zombie of ours counts as gone.
    with open("/proc/%d/stat" % pid) as f:
        return f.read().split()[2] == "Z"


# --- cases with a window manager ---------------------------------------------

@case("wm")
def opens_beside_the_caller_borderless_background_first_then_the_challenge():
    with Launch(watch=True) as run:
        # openbox put the caller's frame where it asked; the window goes 80/150 from it.
        check(run.caller_rect[:2] == (200, 150), "caller outer rect %r" % (run.caller_rect,))
        check(frame_geometry(run.caller)[:2] == (200, 150), "caller frame %r" % (frame_geometry(run.caller),))
        x, y, w, h = geometry(run.window)
        check((x, y) == (280, 300), "window at %r, expected (280, 300)" % ((x, y),))
        check((w, h) == (WIDTH, HEIGHT), "window size %r" % ((w, h),))
        check(frame_geometry(run.window) == (x, y, w, h), "the window has a frame")
        props = sh("xprop", "-id", str(run.window), "_NET_FRAME_EXTENTS", "WM_CLASS",
                   "_NET_WM_ICON").stdout.decode()
        check("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0" in props, "frame extents: " + props)
        check('"Brimquell"' in props and "Icon (16 x 16)" in props and "Icon (32 x 32)" in props,
              "class or icons: " + props[:300])
        states = run.report("image-states").split(",")
        print("    exec to first paint: %s ms; image states: %s" % (run.report("paint-ms"), states))
        check(states[0] == BACKGROUND, "before the tick the image area showed %s" % states[0])
        check(states[-1] == "challenge", "the challenge never appeared: %r" % states)
        s = run.shot("default.png")
        check(s.at(2, 2) == PANEL_RGB and s.at(1, 60) == PANEL_RGB and s.at(284, 60) == PANEL_RGB
              and s.at(2, 160) == PANEL_RGB, "panels are not 91,123,178")
        check(s.at(10, 143) == CREAM_RGB, "answer field is %r, not cream" % (s.at(10, 143),))
        check(s.at(4, 145) == (0, 0, 0) and s.at(179, 145) == (0, 0, 0), "answer field border")
        check(s.ink_right_edge() < 110, "the default challenge is wider than 2+9=")
        # Under the pointer a flat button shows a raised edge and, after a rest, its tooltip.
        x, y = run.origin()
        below = Shot(x, y + HEIGHT, WIDTH + 100, 40).data
        xdotool("mousemove", "--window", run.window, REFRESH[0], REFRESH[1])
        time.sleep(0.9)
        hover = Shot(x, y, WIDTH + 100, HEIGHT + 40, "tooltip.png")
        check(hover.at(210, 131) == (255, 255, 255), "no hover edge on the refresh button")
        check(hover.region(0, HEIGHT, WIDTH + 100, 40) != below, "no tooltip under the button")
        run.type(" 11 ")
        confirm_and_check(run, b"11\r\n")


@case("wm")
def without_a_caller_opens_in_the_middle_of_the_work_area():
    # openbox leaves _NET_ACTIVE_WINDOW naming the last caller after it is gone:
    # no window, or one that no longer exists, are both "no caller".
    active = root_property("_NET_ACTIVE_WINDOW").split()[-1]
    check(active == "0x0" or sh("xwininfo", "-id", active, check_rc=False).returncode != 0,
          "a window is active: " + active)
    with Launch(caller=False) as run:
        x, y, _, _ = geometry(run.window)
        expected = ((SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2)
        check((x, y) == expected, "window at %r, expected %r" % ((x, y), expected))
        sh("wmctrl", "-c", "Nolt")
        code, _ = run.wait_exit()
        check(code == 0 and run.result() is None, "closing wrote an answer or failed")


@case("wm")
def the_four_argument_cases():
    reference = None
    # (arguments, the header keeps its designed caption, the text reaches the right edge)
    table = [
        ([], True, False),
        (["W" * 24], True, True),
        (["1", "Введите код с картинки"], False, False),
        (["", "Введите код с картинки"], True, True),
    ]
    for args, default_header, wide in table:
        with Launch(args=args) as run:
            run.wait_challenge()
            s = run.shot("caption.png" if not default_header else None)
            header = s.region(0, 0, WIDTH, 25)
            if reference is None:
                reference = header
            check((header == reference) == default_header, "%r: header caption" % (args,))
            edge = s.ink_right_edge()
            check((edge > 250) == wide and (edge > 0), "%r: text reaches x=%d" % (args, edge))
            if not wide:
                check(edge < (50 if args else 110), "%r: text reaches x=%d" % (args, edge))
            confirm_and_check(run, b"\r\n")


@case("wm")
def answers_are_trimmed_utf8_and_replace_an_earlier_file():
    with Launch() as run:
        run.earlier_answer(b"an earlier answer that is much longer\r\nand has two lines\r\n")
        run.type(" 1 1 ")
        confirm_and_check(run, b"1 1\r\n")
        check(run.listing() == ["Brimquell", "RESULT.txt"], "files left: %r" % run.listing())
    # Tabs and non-ASCII text arrive by pasting.
    with on_the_clipboard("\t  Ответ: 42 \t ".encode()), Launch() as run:
        xdotool("key", "ctrl+v")
        confirm_and_check(run, "Ответ: 42".encode() + b"\r\n")


@case("wm")
def an_empty_answer_is_just_cr_lf():
    with Launch() as run:
        confirm_and_check(run, b"\r\n")


@case("wm")
def the_caller_is_active_again_after_another_window_had_the_focus():
    with Launch() as run:
        other = subprocess.Popen([FIXTURE, "window", "--geometry", "300x200+800+600", "bq-other"],
                                 stdout=subprocess.PIPE)
        try:
            other_id = int(other.stdout.readline().split()[1], 16)
            check("0x%x" % other_id in root_property("_NET_ACTIVE_WINDOW"),
                  "the other window is not active")
            run.click(EDIT)
            run.type("7")
            confirm_and_check(run, b"7\r\n", caller_active=True)
        finally:
            other.kill()
            other.wait()


@case("wm")
def refresh_draws_again_and_keeps_the_text_and_the_focus():
    with Launch() as run:
        run.wait_challenge()
        run.type("42")
        before = run.shot().region(*IMAGE)
        run.click(REFRESH)
        time.sleep(0.2)
        after = run.shot().region(*IMAGE)
        check(before != after, "refresh drew the same image")
        run.type("7")
        confirm_and_check(run, b"427\r\n")


@case("wm")
def enter_and_escape_do_nothing_and_a_close_writes_nothing():
    with Launch() as run:
        earlier = b"earlier\r\n"
        run.earlier_answer(earlier)
        run.type("5")
        xdotool("key", "Return")
        xdotool("key", "KP_Enter")
        xdotool("key", "Escape")
        time.sleep(0.3)
        check(windows_named("Nolt", run.pid), "a key closed the window")
        check(run.result() == earlier, "a key wrote the answer")
        sh("wmctrl", "-c", "Nolt")
        code, active = run.wait_exit()
        check(code == 0, "exit code %d" % code)
        check(run.result() == earlier, "closing changed the answer file")
        check(active, "the caller is not active after the close")


@case("wm")
def a_second_copy_ends_at_once_and_the_first_goes_on():
    with Launch() as run, scratch_folder("bq-e2e-") as second:
        shutil.copy2(PROGRAM, os.path.join(second, "Brimquell"))
        for exe in (run.exe, os.path.join(second, "Brimquell")):
            started = time.monotonic()
            out = subprocess.run([exe, "second"], timeout=5, stderr=subprocess.PIPE)
            check(out.returncode == 0, "second copy exit code %d" % out.returncode)
            check(time.monotonic() - started < 2, "the second copy did not end at once")
        check(len(windows_named("Nolt")) == 1, "more than one challenge window")
        check(not os.path.exists(os.path.join(second, "RESULT.txt")), "the second copy wrote")
        run.type("3")
        confirm_and_check(run, b"3\r\n")


@case("wm")
def fifty_launches_at_once_leave_one_window_and_the_others_end_at_once():
    n = 50
    with Launch(caller=False, wrapper=[FIXTURE, "race", str(n), "--"]) as run:
        # The 49 that lost the lock end while the one that took it is still up.
        exits = [line.split() for line in run.read_lines("exit ", n - 1)]
        print("    the others ended %s..%s ms after the release"
              % (min(int(e[3]) for e in exits), max(int(e[3]) for e in exits)))
        check(not [e for e in run.lines if e.startswith("signal ")], "killed: %r" % run.lines)
        check(all(e[2] == "0" for e in exits), "exit codes %r" % [e[2] for e in exits])
        check(all(int(e[3]) < 3000 for e in exits), "some copy did not end at once")
        check(str(run.pid) not in [e[1] for e in exits] and not gone(run.pid),
              "the window's process ended")
        check(windows_named("Nolt") == [run.window], "windows: %r" % windows_named("Nolt"))
        check(run.result() is None, "a copy wrote an answer")
        run.type("50")
        confirm_and_check(run, b"50\r\n")
        last = run.read_line("exit %d " % run.pid).split()
        check(last[2] == "0", "the window's process exit code %s" % last[2])


def drag(run, start, delta, button=1):
    x, y = start
    xdotool("mousemove", "--window", run.window, x, y, "mousedown", button, "sleep", "0.05",
            "mousemove_relative", "--", delta[0], delta[1], "sleep", "0.05", "mouseup", button)
    time.sleep(0.15)


@case("wm")
def the_header_moves_the_window_with_any_button_and_nothing_else_does():
    with Launch() as run:
        run.wait_challenge()
        x0, y0 = run.origin()
        drag(run, HEADER, (100, 50), 1)
        check(run.origin() == (x0 + 100, y0 + 50), "left drag: %r from %r" % (run.origin(), (x0, y0)))
        drag(run, HEADER, (-60, 40), 3)
        check(run.origin() == (x0 + 40, y0 + 90), "right drag: %r" % (run.origin(),))
        drag(run, (IMAGE[0] + 100, IMAGE[1] + 50), (50, 50), 1)
        check(run.origin() == (x0 + 40, y0 + 90), "a drag on the image moved the window")
        run.type("9")
        confirm_and_check(run, b"9\r\n")


@case("wm")
def the_answer_lands_beside_the_program_whatever_the_current_directory():
    with scratch_folder("bq-e2e-cwd-") as elsewhere, Launch(cwd=elsewhere) as run:
        run.type("8")
        confirm_and_check(run, b"8\r\n")
        check(os.listdir(elsewhere) == [], "something was written to the current directory")


# What each error text looks like in the error box, from the first case that
# showed it: every later box with the same text must look the same, and boxes
# with other texts must not (the boxes' text cannot be read back from X).
ERROR_TEXT_LOOKS = {}


def check_error_text(box, text):
    x, y, w, h = geometry(box)
    # Right of the icon and above the OK button: the text alone, not the focus.
    looks = Shot(x + 56, y + 12, w - 68, 32).data
    for other, seen in ERROR_TEXT_LOOKS.items():
        if other == text:
            check(seen == looks, "the box does not show %r as an earlier one did" % text)
        else:
            check(seen != looks, "the box for %r shows %r" % (text, other))
    ERROR_TEXT_LOOKS.setdefault(text, looks)


def error_dialog_then_retry(run, answer, make_writable, screenshot=None,
                            text="File access denied."):
    """Confirm fails: the error box shows its text, the window stays, nothing
    half-written; after dismissing it and making the place writable, confirm works."""
    run.click(CONFIRM)
    box = wait_for("the error dialog", lambda: (windows_named("Brimquell", run.pid) or [None])[0])
    time.sleep(0.2)
    if screenshot:
        x, y, w, h = geometry(box)
        Shot(max(x - 30, 0), max(y - 30, 0), w + 60, h + 60, screenshot)
    check_error_text(box, text)
    check(windows_named("Nolt", run.pid), "the challenge window went away")
    xdotool("key", "Return")
    wait_for("the dialog to close", lambda: not windows_named("Brimquell", run.pid))
    check(not gone(run.pid), "the program ended after the failure")
    make_writable()
    confirm_and_check(run, answer)


@case("wm")
def a_read_only_answer_file_fails_visibly_and_a_retry_works():
    with Launch() as run:
        path = run.earlier_answer(b"old\r\n", read_only=True)
        run.type("11")
        error_dialog_then_retry(run, b"11\r\n", lambda: (
            check(open(path, "rb").read() == b"old\r\n", "the read-only file was changed"),
            check(run.listing() == ["Brimquell", "RESULT.txt"], "left behind: %r" % run.listing()),
            os.chmod(path, 0o644)), screenshot="error.png")


@case("wm")
def a_write_protected_folder_fails_visibly_and_a_retry_works():
    # root writes anywhere: run the program as nobody for this one.
    wrapper = []
    if os.geteuid() == 0:
        wrapper = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
    folder = tempfile.mkdtemp(prefix="bq-e2e-ro-")
    os.chmod(folder, 0o755)
    shutil.copy2(PROGRAM, os.path.join(folder, "Brimquell"))
    os.chmod(folder, 0o555)
    with Launch(wrapper=wrapper, folder=folder) as run:
        try:
            run.type("12")

            def writable():
                check(run.listing() == ["Brimquell"], "left behind: %r" % run.listing())
                os.chmod(folder, 0o777)
            error_dialog_then_retry(run, b"12\r\n", writable)
        finally:
            # Back to a folder that can be removed.
            os.chmod(folder, 0o755)


@case("wm")
def a_full_disk_fails_visibly_leaves_no_partial_answer_and_a_retry_works():
    if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("    skipped: no mount namespace here")
        return
    folder = tempfile.mkdtemp(prefix="bq-e2e-full-")
    # The program's folder is a private 1 MB file system, filled up by a filler
    # file; the shell that mounted it copies the answer out once the program ends.
    # (No earlier answer here: deleting it would free the page the new one needs.)
    script = ('mount -t tmpfs -o size=1m tmpfs "$1" && cp "$2" "$1/Brimquell" && '
              '{ head -c 2000000 /dev/zero > "$1/filler" 2>/dev/null; true; } && '
              '"$1/Brimquell"; rc=$?; cat "$1/RESULT.txt" > "$3"; exit $rc')
    with scratch_folder("bq-e2e-out-") as outside:
        copied = os.path.join(outside, "answer-after-exit")
        with Launch(folder=folder, wrapper=["unshare", "-m", "--", "sh", "-c", script, "sh",
                                            folder, PROGRAM, copied]) as run:
            inside = "/proc/%d/root%s" % (run.pid, folder)
            check(sorted(os.listdir(inside)) == ["Brimquell", "filler"], "set-up")
            run.type("13")

            def free_space():
                # The half-written answer is gone again.
                names = sorted(os.listdir(inside))
                check(names == ["Brimquell", "filler"], "left on the full disk: %r" % names)
                os.unlink(os.path.join(inside, "filler"))
            error_dialog_then_retry(run, None, free_space, screenshot="error-disk-full.png",
                                    text="Disk full.")
            with open(copied, "rb") as f:
                check(f.read() == b"13\r\n", "the retry's answer")


@case("wm")
def a_directory_at_the_answer_path_fails_visibly_and_a_retry_works():
    # Empty, it must not be removed as if it were an old answer; with a file in
    # it, nothing inside may be lost.
    for inside in ([], ["keep.txt"]):
        with Launch() as run:
            path = run.answer
            os.mkdir(path)
            for name in inside:
                with open(os.path.join(path, name), "wb") as f:
                    f.write(b"kept")
            run.type("15")

            def remove_it():
                check(os.path.isdir(path) and sorted(os.listdir(path)) == inside,
                      "%r: the directory was changed: %r" % (inside, os.listdir(path)))
                for name in inside:
                    check(open(os.path.join(path, name), "rb").read() == b"kept",
                          "%r: a file in it was changed" % inside)
                check(run.listing() == ["Brimquell", "RESULT.txt"],
                      "%r: left behind: %r" % (inside, run.listing()))
                shutil.rmtree(path)
            error_dialog_then_retry(run, b"15\r\n", remove_it)


@case("wm")
def an_answer_file_held_open_and_locked_elsewhere_is_replaced_and_the_holder_reads_the_old():
    # Unlike Windows, an open file is no obstacle here: the new answer takes the
    # name and whoever holds the old one keeps reading the old bytes.
    with Launch() as run:
        path = run.earlier_answer(b"old answer\r\n")
        holder = subprocess.Popen(
            [sys.executable, "-c", "import fcntl, sys, time\n"
             "f = open(sys.argv[1], 'r+b'); fcntl.flock(f, fcntl.LOCK_EX)\n"
             "print('holding', flush=True); sys.stdin.readline()\n"
             "f.seek(0); sys.stdout.buffer.write(f.read())", path],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            check(holder.stdout.readline() == b"holding\n", "the holder did not start")
            run.type("16")
            confirm_and_check(run, b"16\r\n")
            check(run.listing() == ["Brimquell", "RESULT.txt"], "left behind: %r" % run.listing())
            old, _ = holder.communicate(b"\n", timeout=5)
            check(old == b"old answer\r\n", "the holder read %r" % old)
        finally:
            if holder.poll() is None:
                holder.kill()
                holder.wait()


@case("wm")
def temporary_files_left_by_a_crashed_run_do_not_disturb_the_write():
    with Launch() as run:
        # A half-written answer (no line end yet) and one that lost its write
        # bit, under names the program's own temporary files get.
        left = {".RESULT.txt.k3J9qZ": (b"1", 0o644), ".RESULT.txt.XXXXXX": (b"99\r", 0o444)}
        for name, (data, mode) in left.items():
            with open(os.path.join(run.dir, name), "wb") as f:
                f.write(data)
            os.chmod(os.path.join(run.dir, name), mode)
        run.type("17")
        confirm_and_check(run, b"17\r\n")
        check(run.listing() == sorted(["Brimquell", "RESULT.txt"] + list(left)),
              "files: %r" % run.listing())
        for name, (data, _) in left.items():
            check(open(os.path.join(run.dir, name), "rb").read() == data, name + " was changed")


@case("wm")
def a_caller_that_disappears_before_confirm():
    with Launch(vanish=True) as run:
        run.wait_challenge()
        os.kill(run.proc.pid, signal.SIGUSR1)
        run.read_line("vanished")
        time.sleep(0.1)
        run.click(EDIT)
        run.type("21")
        run.click(CONFIRM)
        code, _ = run.wait_exit(timeout=5)
        check(code == 0, "exit code %d" % code)
        check(run.result() == b"21\r\n", "answer %r" % run.result())


@case("wm")
def a_megabyte_of_command_line():
    # Linux takes at most 128 KiB in one argument (MAX_ARG_STRLEN); a megabyte
    # of command line is the two arguments at that size and more that are ignored.
    big = 128 * 1024 - 1
    text = ("Ж9+" * (big // 4 + 1)).encode()[:big].decode(errors="ignore")
    args = [text, "К" * (big // 2)] + ["x" * big] * 7
    check(sum(len(a.encode()) for a in args) > 1024 * 1024, "not a megabyte")
    with Launch(args=args) as run:
        run.wait_challenge()
        s = run.shot()
        check(s.ink_right_edge() > 250, "the long text is not drawn across")
        run.type("4")
        confirm_and_check(run, b"4\r\n")


# Bytes no caller should send: C0 and C1 controls, and UTF-8 that is not
# well-formed (stray continuations, overlongs, surrogates, past U+10FFFF, lead
# bytes that never occur, sequences cut short, also at the very end). A stray
# byte is a cell of its own, drawn as Latin-1; a control has no glyph but its box.
BAD_BYTES = [
    # (challenge text, its cells, caption, screenshot)
    (b"\x01\x07\x08\t\n\r\x1b[31m\x7f\xc2\x85\xc2\x9bW", 15,
     b"Line\none\ttab\x1b[31m\x07\x7f\xc2\x9b end", "bad-bytes.png"),
    (b"\x80\xbf\xc0\xaf\xe2\x82\xed\xa0\x80\xf4\x90\xfeW", 13,
     b"\xff\xfe caption \xc0\xaf\xed\xa0\x80 \xe2\x82", "bad-utf8.png"),
    (b"12\xe2\x82W\xf0\x9f\x98", 8, b"\xc3", None),
]


@case("wm")
def control_bytes_and_invalid_utf8_in_the_text_and_the_caption():
    for text, cells, caption, screenshot in BAD_BYTES:
        with Launch(args=[text, caption]) as run:
            run.wait_challenge()
            s = run.shot(screenshot)
            # The last cell starts at 15 * cells; no glyph is 50 pixels wide.
            edge = s.ink_right_edge()
            check(15 * cells <= edge < 15 * cells + 50, "%r: the drawing ends at x=%d" % (text, edge))
            # The caption is drawn, centred as it was measured.
            inked = [x for x in range(WIDTH) for y in range(25) if s.at(x, y) != PANEL_RGB]
            check(inked, "%r: no caption" % caption)
            middle = (min(inked) + max(inked)) / 2
            check(abs(middle - WIDTH / 2) < 8, "%r: the caption's middle is at %d" % (caption, middle))
            run.type("8")
            confirm_and_check(run, b"8\r\n")


@case("wm")
def a_megabyte_pasted_answer():
    body = ("answer ответ 12345 " * 60000).encode()[:1024 * 1024].decode(errors="ignore").strip()
    with on_the_clipboard(b" \t" + body.encode() + b"\t\n "), Launch() as run:
        xdotool("key", "ctrl+v")
        time.sleep(0.5)
        confirm_and_check(run, body.encode() + b"\r\n")


@case("wm")
def without_xdg_runtime_dir_the_lock_is_in_a_private_temp_folder():
    with scratch_folder("bq-e2e-tmp-") as tmp:
        env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
        env["TMPDIR"] = tmp
        with Launch(env=env) as run:
            lock_dir = os.path.join(tmp, "Brimquell-%d" % os.geteuid())
            st = os.lstat(lock_dir)
            check(stat.S_ISDIR(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o700, "lock folder mode")
            check(any(n.endswith(".lock") for n in os.listdir(lock_dir)), "no lock file")
            out = subprocess.run([run.exe], env=env, timeout=5)
            check(out.returncode == 0 and len(windows_named("Nolt")) == 1, "a second copy started")
            run.type("6")
            confirm_and_check(run, b"6\r\n")


@case("wm")
def without_a_display_one_line_and_exit_code_0():
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    out = subprocess.run([PROGRAM], env=env, timeout=5, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(out.returncode == 0, "exit code %d" % out.returncode)
    lines = out.stderr.decode().splitlines()
    check(len(lines) == 1 and "display" in lines[0].lower(), "stderr: %r" % lines)


@case("wm")
def one_scripted_run_under_valgrind_memcheck_loses_nothing_and_makes_no_error():
    # The slowest case by far: one run only. Any memcheck error or definitely
    # lost block turns the exit code into 99; the log stays with the artefacts.
    os.makedirs(ARTIFACTS, exist_ok=True)
    log = os.path.join(ARTIFACTS, "valgrind.log")
    memcheck = ["valgrind", "-s", "--leak-check=full", "--errors-for-leak-kinds=definite",
                "--error-exitcode=99", "--num-callers=50", "--log-file=" + log,
                "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "valgrind.supp")]
    with Launch(wrapper=memcheck, timeout=60) as run:
        first = run.wait_challenge(timeout=30).region(*IMAGE)
        run.type("4")
        run.click(REFRESH)
        wait_for("the new image", lambda: run.shot().region(*IMAGE) != first, timeout=30)
        run.type("2")
        run.click(CONFIRM)
        code, _ = run.wait_exit(timeout=60)
        with open(log) as f:
            report = f.read()
        summary = dict.fromkeys(l.split("== ", 1)[-1].strip() for l in report.splitlines()
                                if "definitely lost:" in l or "ERROR SUMMARY" in l)
        print("    " + "; ".join(summary))
        check(code == 0, "memcheck found errors (exit code %d), see %s" % (code, log))
        check(run.result() == b"42\r\n", "answer %r" % run.result())


# --- cases with no window manager ---------------------------------------------

@case("nowm")
def no_wm_focus_in_the_answer_field_and_the_caller_gets_it_back():
    with Launch() as run:
        x, y, w, h = geometry(run.window)
        check((x, y) == (280, 300) and (w, h) == (WIDTH, HEIGHT), "window %r" % ((x, y, w, h),))
        run.wait_challenge()
        # Keys must reach the field with the pointer far away from the window.
        xdotool("mousemove", 5, 5)
        run.type("12")
        confirm_and_check(run, b"12\r\n", caller_active=True)


@case("nowm")
def no_wm_the_header_drag_moves_the_window():
    with Launch() as run:
        run.wait_challenge()
        x0, y0 = run.origin()
        drag(run, HEADER, (100, 50), 1)
        check(run.origin() == (x0 + 100, y0 + 50), "drag: %r from %r" % (run.origin(), (x0, y0)))
        drag(run, HEADER, (-30, -20), 2)
        check(run.origin() == (x0 + 70, y0 + 30), "middle drag: %r" % (run.origin(),))
        run.type("5")
        confirm_and_check(run, b"5\r\n")


@case("nowm")
def no_wm_without_a_caller_opens_in_the_middle():
    with Launch(caller=False) as run:
        x, y, _, _ = geometry(run.window)
        check((x, y) == ((SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2), "window at %r" % ((x, y),))
        run.click(CONFIRM)
        code, _ = run.wait_exit()
        check(code == 0 and run.result() == b"\r\n", "exit %d, answer %r" % (code, run.result()))


@case("nowm")
def no_wm_the_error_box_takes_the_keys_and_a_retry_works():
    with Launch() as run:
        path = run.earlier_answer(b"old\r\n", read_only=True)
        run.type("14")
        # Without a manager a click moves no focus: the keys stay with the caller
        # unless the box takes them.
        xdotool("windowfocus", run.caller)
        run.click(CONFIRM)
        wait_for("the error dialog", lambda: windows_named("Brimquell", run.pid))
        # Away from both windows: the key reaches the box only if it has the focus.
        xdotool("mousemove", 5, 5)
        time.sleep(0.1)
        xdotool("key", "Return")
        wait_for("the dialog to close", lambda: not windows_named("Brimquell", run.pid))
        os.chmod(path, 0o644)
        confirm_and_check(run, b"14\r\n")


@case("nowm")
def the_display_going_away_ends_the_program_with_code_0():
    # A server of its own, so that it can be taken away.
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        number = os.read(read_end, 16).decode().strip()
        folder = tempfile.mkdtemp(prefix="bq-e2e-")
        exe = os.path.join(folder, "Brimquell")
        shutil.copy2(PROGRAM, exe)
        env = dict(os.environ, DISPLAY=":" + number)
        # The number can come before the server takes connections.
        wait_for("the server", lambda: subprocess.run(
            ["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0)
        program = subprocess.Popen([exe], env=env, stderr=subprocess.PIPE)
        try:
            wait_for("the window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Nolt$"], env=env,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip())
        except Failure:
            program.kill()
            raise Failure("no window on :%s; exit %r, stderr %r" % (
                number, program.wait(), program.stderr.read()))
        server.kill()
        server.wait()
        code = program.wait(timeout=5)
        lines = program.stderr.read().decode().splitlines()
        check(code == 0, "exit code %d" % code)
        check(len(lines) == 1 and "display" in lines[0], "stderr: %r" % lines)
        shutil.rmtree(folder, ignore_errors=True)
    finally:
        os.close(read_end)
        if server.poll() is None:
            server.kill()
            server.wait()


def main():
    group = "nowm" if "--no-wm" in sys.argv else "wm"
    only = [a for a in sys.argv[1:] if not a.startswith("--")]
    passed = failed = 0
    for g, fn in CASES:
        if g != group or (only and not any(o in fn.__name__ for o in only)):
            continue
        started = time.monotonic()
        try:
            fn()
            passed += 1
            print("  ok   %s (%.1f s)" % (fn.__name__, time.monotonic() - started))
        except Exception as e:  # a failing case must not stop the others
            failed += 1
            print("  FAIL %s: %s" % (fn.__name__, e))
            if not isinstance(e, Failure):
                traceback.print_exc()
        sys.stdout.flush()
    print("%s: %d passed, %d failed" % (group, passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
