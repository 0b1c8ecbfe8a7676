#!/usr/bin/env python3
"""End-to-end tests of the Linux program on a virtual X display.

Run by tests/e2e/linux/run: the cases with openbox, then the ones with no
window manager, each part on its own Xvfb (see tests/e2e/common). Every case
launches a fresh copy of build/linux/Brimquell from a temporary folder, mostly
through the X caller fixture (build/linux/tests/bq-x-fixture), drives it with
xdotool and looks at the answer file, the fixture's report and the screen.
The tsan part builds the program under ThreadSanitizer (preset tsan, in
build/tsan) and runs it once. Screenshots and the memcheck and ThreadSanitizer
logs go to build/artifacts/linux/.
"""
import contextlib
import difflib
import fcntl
import json
import itertools
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from common import cases, launch, screen, shared_cases, x11  # noqa: E402
from common.process import sh, wait_for  # noqa: E402
from common.x11 import geometry, windows_named, xdotool  # noqa: E402

# BQ_LINUX_BUILD names another build tree of the Linux program (build/linux-x11).
BUILD = cases.ROOT / os.environ.get("BQ_LINUX_BUILD", "build/linux")
PROGRAM = BUILD / "Brimquell"
FIXTURE = BUILD / "tests" / "bq-x-fixture"



# The window as designed (96 ppi): where to click and what to look at.
WIDTH, HEIGHT = 286, 169
HEADER = (143, 12)
IMAGE = (3, 25, 280, 104)
EDIT = (92, 147)
FIELD = (6, 140, 172, 16)  # inside the answer field's border: what is typed shows here
REFRESH = (226, 147)
CONFIRM = (267, 147)
PANEL_RGB = (91, 123, 178)
WHITE = (255, 255, 255)
CREAM_RGB = (255, 251, 240)
BACKGROUND = "uniform:c0c0c0"  # the button face of our system colour table (forms/types.h)
SCREEN = (1280, 1024)
# The challenge window goes by the application's title, as the task bar and the
# window switcher list it; so does the error box.
TITLE = "Brimquell"


# --- screen readers: the accessibility bus, pyatspi and orca

ATSPI_READER = Path(__file__).resolve().parent / "atspi_reader.py"
# The system's own python, which has pyatspi (a python first on PATH may not).
SYSTEM_PYTHON = "/usr/bin/python3"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROMPT = "Решите уравнение:"
REFRESH_HINT = "Обновить изображение"
CONFIRM_HINT = "Подтвержаю"


def stop_group(proc):
    """Ends a process started in a session of its own, with all it started."""
    if proc.poll() is None:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


@contextlib.contextmanager
def accessibility_bus():
    """A session bus of the case's own with the accessibility bus launched on
    it, as on a desktop whose accessibility is on: the launcher puts the
    bus's address on the root window. Yields the environment for the readers
    (the program needs none of it: it finds the bus on the root)."""
    home = Path(tempfile.mkdtemp(prefix="bq-e2e-a11y-"))
    os.chmod(home, 0o700)
    env = dict(os.environ, HOME=str(home), XDG_RUNTIME_DIR=str(home),
               XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"),
               XDG_DATA_HOME=str(home / "data"))
    env.pop("AT_SPI_BUS_ADDRESS", None)
    started = []
    try:
        session = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                                   start_new_session=True)
        started.append(session)
        env["DBUS_SESSION_BUS_ADDRESS"] = session.stdout.readline().decode().strip()
        started.append(subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True))
        wait_for("the accessibility bus's address on the root window",
                 lambda: "AT_SPI_BUS(STRING)" in x11.root_property("AT_SPI_BUS"))
        yield env
    finally:
        for proc in reversed(started):
            stop_group(proc)
        # The launcher takes it away as it ends; one killed would leave it.
        sh("xprop", "-root", "-remove", "AT_SPI_BUS", check=False)
        shutil.rmtree(home, ignore_errors=True)


def atspi(env, *args):
    """The reader's answer (atspi_reader.py), or None while the registry has
    no Brimquell."""
    out = sh(SYSTEM_PYTHON, ATSPI_READER, *args, env=env, check=False, timeout=30)
    if out.returncode == 1:
        return None
    if out.returncode != 0:
        raise AssertionError("the AT-SPI reader failed: " + out.stderr.decode(errors="replace"))
    return out.stdout.decode()


def loads_dbus(pid):
    """Whether process `pid` has libdbus-1 mapped."""
    maps = Path(f"/proc/{pid}/maps").read_text()
    return any(Path(line.split()[-1]).name.startswith("libdbus-1.so")
               for line in maps.splitlines() if ".so" in line)


class Orca:
    """orca, headless, with settings of its own and no speech server nor
    braille display: what it would say is in its debug log all the same, one
    SPEECH OUTPUT line each."""

    # orca writes its log in blocks (the last ones only as it ends): its own
    # customisations, read as it starts, make it write each line at once.
    LINE_BY_LINE = ("import orca.debug\n"
                    "if orca.debug.debugFile:\n"
                    "    orca.debug.debugFile.reconfigure(line_buffering=True)\n")

    # orca ends at once when pgrep finds another orca of the same user, which
    # a suite running beside this one on the same machine may have: the
    # case's orca asks only about its own session (a session of its own).
    OWN_SESSION_PGREP = '#!/bin/sh\nexec /usr/bin/pgrep -s 0 "$@"\n'

    def __init__(self, env):
        home = Path(env["HOME"])
        prefs = home / "orca"
        prefs.mkdir()
        (prefs / "orca-customizations.py").write_text(self.LINE_BY_LINE)
        tools = home / "bin"
        tools.mkdir()
        (tools / "pgrep").write_text(self.OWN_SESSION_PGREP)
        os.chmod(tools / "pgrep", 0o755)
        env = dict(env, PATH=f"{tools}:{env.get('PATH', '/usr/bin:/bin')}")
        self.log = home / "orca-debug.out"
        self.proc = subprocess.Popen(["orca", "--disable", "speech", "--disable", "braille",
                                      "--debug-file", str(self.log), "-u", str(prefs)],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.heard = 0

    def text(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def wait_listening(self):
        """Until orca listens to the applications' events."""
        wait_for("orca listening", lambda: self.proc.poll() is not None or
                 "ORCA: Startup complete" in self.text(), 30)
        if self.proc.poll() is not None:
            raise AssertionError(f"orca ended at its start ({self.proc.returncode})")

    def speech(self):
        """Every utterance so far, as orca logged it."""
        # Each: SPEECH OUTPUT: 'what', maybe a voice's name, then the voice's settings.
        return [m.group(1) for m in re.finditer(
            r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?\{[^\n]*\}$", self.text(), re.M)]

    def wait_said(self, expected, what, timeout=30):
        """Waits until what orca said since the last wait is `expected` (a
        list of utterances), and fails with what it did say."""
        def heard():
            new = self.speech()[self.heard:]
            return new[:len(expected)] == expected and new
        try:
            wait_for(what, heard, timeout)
        except AssertionError:
            raise AssertionError(f"{what}: orca said {self.speech()[self.heard:]!r}, "
                                 f"not {expected!r}") from None
        self.heard += len(expected)

    def close(self):
        stop_group(self.proc)


def uim_server(case):
    """uim's XIM server with its Emacs-style Latin method, started afresh
    (the root's list of servers emptied first, so that the one announced is
    this one) and ended with the case; once it has announced itself."""
    sh("xprop", "-root", "-remove", "XIM_SERVERS")
    server = subprocess.Popen(["uim-xim", "--engine=elatin"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    case.addCleanup(lambda: (server.kill(), server.wait()))
    wait_for("the input method server",
             lambda: "@server=uim" in x11.root_property("XIM_SERVERS"))
    return server


def bind_multi_key(case):
    """Multi_key on a key of its own for the case, as on a real keyboard: a
    binding xdotool makes for one key is undone before an input method that
    the key itself opens has read it."""
    sh("xmodmap", "-e", "keycode 97 = Multi_key")
    case.addCleanup(sh, "xmodmap", "-e", "keycode 97 =")


class Launch(launch.ProgramCopy):
    """A fresh copy of the program in its own folder, started by the caller
    fixture (or directly with caller=False), once its window is up and, unless
    focus=False, has the keyboard focus."""

    def __init__(self, args=(), caller=True, geometry_spec="400x300+200+150", watch=False,
                 vanish=False, cwd=None, env=None, wrapper=(), folder=None, focus=True,
                 timeout=5.0, frame_extents=None, poll=0.02, program=PROGRAM):
        super().__init__(program, folder=folder)
        self.command = list(wrapper) + [str(self.exe)] + list(args)
        self.options = dict(caller=caller, geometry_spec=geometry_spec, watch=watch,
                            vanish=vanish, cwd=cwd or self.dir, env=env, focus=focus,
                            timeout=timeout, frame_extents=frame_extents, poll=poll)
        self.lines = []
        self.proc = self.pid = self.caller = self.window = None

    def start(self):
        o = self.options
        if o["caller"]:
            fixture = [str(FIXTURE), "caller", "--geometry", o["geometry_spec"]]
            if o["watch"]:
                fixture.append("--watch")
            if o["vanish"]:
                fixture.append("--vanish-on-usr1")
            if o["frame_extents"]:
                fixture += ["--frame-extents", ",".join(str(v) for v in o["frame_extents"])]
            self.proc = subprocess.Popen(fixture + ["--"] + self.command, stdout=subprocess.PIPE,
                                         cwd=o["cwd"], env=o["env"])
            parts = self.read_line("caller ").split()
            self.caller = int(parts[1], 16)
            self.caller_rect = tuple(int(v) for v in parts[2:6])
            self.pid = int(self.read_line("spawned ").split()[1])
        else:
            self.proc = subprocess.Popen(self.command, cwd=o["cwd"], env=o["env"],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.pid = self.proc.pid
        # Through a wrapper that does not exec the program the pids differ:
        # the window names its own process.
        self.window = wait_for("the challenge window",
                               lambda: (challenge_windows() or [None])[0], o["timeout"],
                               o["poll"])
        self.pid = x11.window_pid(self.window)
        if o["focus"]:
            wait_for("the keyboard focus", lambda: x11.focused_window() == self.window,
                     o["timeout"])

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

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
            raise AssertionError("the fixture never said %r %d times (said %r)"
                                 % (prefix, count, self.lines))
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

    def drag(self, start, delta, button=1):
        x, y = self.origin()
        x11.drag((x + start[0], y + start[1]), delta, button)

    def wait_origin(self, expected, what):
        """Waits until the window's top-left corner is at `expected`; if it
        never is, fails saying where it is."""
        try:
            wait_for(what, lambda: self.origin() == expected)
        except AssertionError:
            raise AssertionError("%s: the window is at %r, not %r"
                                 % (what, self.origin(), expected)) from None

    def shot(self, save=None):
        x, y = self.origin()
        return screen.grab((x, y, WIDTH, HEIGHT), save)

    def field(self):
        """The pixels inside the answer field."""
        return self.shot().region(*FIELD)

    def wait_field_change(self, before, what, timeout=10.0):
        """Waits until the answer field no longer looks like `before`."""
        return wait_for(what, lambda: self.field() != before, timeout)

    def wait_new_image(self, before, timeout=10.0):
        """Waits until the image area shows something else than `before` (its
        pixels, from shot().region(*IMAGE))."""
        return wait_for("a fresh image", lambda: self.shot().region(*IMAGE) != before, timeout)

    def hover_refresh(self):
        """The pointer onto the refresh button: once its raised edge and its
        tooltip under it show, the window and what is below it."""
        x, y = self.origin()
        below = screen.grab((x, y + HEIGHT, WIDTH + 100, 40))
        xdotool("mousemove", "--window", self.window, REFRESH[0], REFRESH[1])
        return screen.wait_steady(
            "the hover edge on the refresh button and a tooltip under it",
            (x, y, WIDTH + 100, HEIGHT + 40),
            lambda hover: hover.at(210, 131) == (255, 255, 255) and
            hover.region(0, HEIGHT, WIDTH + 100, 40) != below.region(0, 0, WIDTH + 100, 40))

    def round_trip(self):
        """A refresh, clicked, and its new image on the screen: the program
        has handled every input that came before it. What a negative check
        waits for: a close or an answer that a key had asked for would come
        first."""
        before = self.wait_challenge().region(*IMAGE)
        self.click(REFRESH)
        self.wait_new_image(before)

    def wait_challenge(self, timeout=5.0):
        """Waits until the image area shows a challenge: white ground, mostly."""
        def drawn():
            s = self.shot()
            white = s.region(*IMAGE).count((255, 255, 255))
            return s if white * 2 > IMAGE[2] * IMAGE[3] else None
        return wait_for("the first image", drawn, timeout)

    def ink_right_edge(self, shot):
        return shot.ink_right_edge(*IMAGE)


@contextlib.contextmanager
def on_the_clipboard(data):
    """The clipboard fixture offers `data` as the X selection while the block runs."""
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
    clip = subprocess.Popen([FIXTURE, "clipboard", f.name], stdout=subprocess.PIPE)
    try:
        if clip.stdout.readline().strip() != b"ready":
            raise AssertionError("the clipboard fixture did not start")
        yield
    finally:
        clip.kill()
        clip.wait()
        os.unlink(f.name)


def wait_for_field_text(run):
    """Waits until the answer field shows text: a paste is inserted whole."""
    # Right of where the empty field's cursor stands.
    wait_for("the pasted text in the answer field", lambda: any(
        px != CREAM_RGB for px in run.shot().region(14, 141, 80, 12)), 15)


@contextlib.contextmanager
def clipboard_owner(kind, data):
    """xclip, or a Tk program (wish), owns CLIPBOARD (xclip-primary: PRIMARY)
    with `data` while the block runs."""
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
    if kind.startswith("xclip"):
        selection = "primary" if kind == "xclip-primary" else "clipboard"
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-i", f.name],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ready = lambda: sh("xclip", "-o", "-selection", selection, "-t", "TARGETS",  # noqa: E731
                           check=False).returncode == 0
    else:
        script = ("wm withdraw .\n"
                  "set f [open {%s} rb]; set data [read $f]; close $f\n"
                  "clipboard clear; clipboard append -- $data\n"
                  "puts ready; flush stdout\n" % f.name)
        owner = subprocess.Popen(["wish"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        owner.stdin.write(script.encode())
        owner.stdin.flush()
        line = owner.stdout.readline()
        ready = lambda: line == b"ready\n"  # noqa: E731
    try:
        wait_for("the clipboard's owner", ready)
        yield
    finally:
        owner.kill()
        owner.wait()
        os.unlink(f.name)


class FixtureClient:
    """A long-running mode of the X fixture (an odd clipboard owner, a mute
    input method server), ready once it says so; its lines read as they come."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([str(FIXTURE)] + list(args), stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.said("ready")

    def said(self, line, timeout=10):
        """Waits for the fixture to say `line`."""
        until = time.monotonic() + timeout
        while time.monotonic() < until:
            ready, _, _ = select.select([self.proc.stdout], [], [], until - time.monotonic())
            raw = self.proc.stdout.readline() if ready else b""
            if not raw and (not ready or self.proc.poll() is not None):
                break
            if raw.decode(errors="replace").strip() == line:
                return
        raise AssertionError("the fixture never said %r" % line)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()


def files_under(*folders):
    """Every path under the folders, for telling that nothing was touched."""
    found = set()
    for folder in folders:
        for here, dirs, files in os.walk(folder):
            found.update(os.path.join(here, n) for n in dirs + files)
    return found


def fontconfig_listing(folder, font_dir):
    """A fontconfig configuration in `folder` that lists only `font_dir` (no
    font at all when None); its path."""
    path = Path(folder) / ("fonts-%s.conf" % ("none" if font_dir is None else "one"))
    path.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    "<fontconfig>%s<cachedir>%s/cache</cachedir></fontconfig>\n"
                    % ("<dir>%s</dir>" % font_dir if font_dir else "", folder))
    return path


# A private mount namespace in which /proc is an empty file system.
HIDE_PROC = ["unshare", "-m", "--propagation", "private", "--",
             "sh", "-c", 'mount -t tmpfs none /proc && exec "$@"', "sh"]


@contextlib.contextmanager
def on_display(display):
    """Runs the block's commands (xdotool, xwininfo, the launches) on `display`."""
    before = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = display
    try:
        yield
    finally:
        os.environ["DISPLAY"] = before


def challenge_windows(pid=None, env=None):
    """The program's visible windows (of process `pid`), by id: before any
    error box, the challenge windows."""
    return windows_named(TITLE, pid, env)


def error_boxes(run):
    """The error boxes of a launch, by id."""
    return [w for w in windows_named(TITLE, run.pid) if w != run.window]


# The answer field's menu, as the Windows edit control's: its items top to
# bottom (a divider after Undo and after Delete).
EDIT_MENU = ["Undo", "Cut", "Copy", "Paste", "Delete", "Select All"]


def override_windows():
    """The mapped override-redirect children of the root (menus, tooltips)."""
    out = sh("xwininfo", "-root", "-children").stdout.decode().split("\n")
    found = []
    for line in out:
        words = line.split()
        if words and words[0].startswith("0x"):
            attrs = sh("xwininfo", "-id", words[0], check=False).stdout.decode()
            if "IsViewable" in attrs and "Override Redirect State: yes" in attrs:
                found.append(int(words[0], 16))
    return found


def protocols(run):
    return sh("xprop", "-id", run.window, "WM_PROTOCOLS", check=False).stdout.decode()


def open_edit_menu(run, key=None):
    """Right-clicks the answer field (or presses `key` in it); the menu window
    that opens."""
    before = set(override_windows())
    if key:
        xdotool("key", key)
    else:
        run.click(EDIT, 3)
    return wait_for("the field's menu", lambda: ([w for w in override_windows()
                                                  if w not in before] or [None])[0])


def menu_rows(menu):
    """Each item's middle, from the menu's own pixels: the rows with text in
    them (dark or greyed), not the one-pixel dividers."""
    x, y, w, h = geometry(menu)
    shot = screen.grab((x, y, w, h))
    pixels = shot.region(8, 0, min(w - 16, 60), h)
    ground = max(set(pixels), key=pixels.count)
    inked = [any(shot.at(px, py) != ground and sum(shot.at(px, py)) < 3 * 170
                 for px in range(8, min(w - 8, 60))) for py in range(h)]
    rows, start = [], None
    for py, ink in enumerate(inked + [False]):
        if ink and start is None:
            start = py
        elif not ink and start is not None:
            if py - start > 3:
                rows.append((start + py) // 2)
            start = None
    return rows


def menu_texts(menu):
    """The items' texts as OCR reads them from the menu's picture (each
    line less its last word, the key), each taken for the item it is close
    to; greyed items read as well as the others once every grey is black."""
    x, y, w, h = geometry(menu)
    crop = screen.artifacts / "edit-menu-ocr.png"
    screen.grab((x, y, w, h), crop.name)
    sh("convert", crop, "-colorspace", "gray", "-threshold", "68%", "-scale", "300%", crop)
    out = sh("tesseract", crop, "-", "--psm", "6", timeout=60).stdout.decode()
    lines = [" ".join(line.split()[:-1]) for line in out.splitlines() if len(line.split()) > 1]
    return [(difflib.get_close_matches(line, EDIT_MENU, 1, 0.6) or [line])[0] for line in lines]


def pick_from_menu(menu, command):
    x, y, _, _ = geometry(menu)
    row = menu_rows(menu)[EDIT_MENU.index(command)]
    xdotool("mousemove", x + 30, y + row, "click", 1)
    wait_for("the menu to close", lambda: not x11.window_exists(menu)
             or "IsViewable" not in sh("xwininfo", "-id", menu, check=False).stdout.decode())


def gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    # A zombie of ours counts as gone.
    with open("/proc/%d/stat" % pid) as f:
        return f.read().split()[2] == "Z"


# What each error text looks like in the error box, from the first case that
# showed it: every later box with the same text must look the same, and boxes
# with other texts must not (the boxes' text cannot be read back from X).
ERROR_TEXT_LOOKS = {}


@contextlib.contextmanager
def desktop_density(ppi):
    """Xft.dpi in the display's resources while the block runs, as a desktop
    sets it (the suite's Xvfb keeps root properties, being run with -noreset)."""
    sh("xrdb", "-nocpp", "-load", "-", input=b"Xft.dpi: %s\n" % str(ppi).encode())
    try:
        yield
    finally:
        sh("xrdb", "-nocpp", "-remove")


def scaled(rect, ppi):
    """A designed (left, top, width, height) at `ppi`: its edges scaled and
    rounded, as the widget layer scales the layout."""
    left, top, width, height = rect
    edge = lambda v: (v * ppi * 2 + 96) // 192  # noqa: E731
    return (edge(left), edge(top), edge(left + width) - edge(left), edge(top + height) - edge(top))


AS_NOBODY = "setpriv --reuid=65534 --regid=65534 --clear-groups"


def run_to_its_end(case, line, env=None, timeout=15, window_expected=True):
    """Runs the shell line (with "$P" the program, a fresh copy in a folder
    anyone may use) and, if a challenge window shows, closes it with SIGTERM.
    (exit code, stderr lines, whether a window showed). Where no window is
    expected, the program must end by itself: a window it maps while it is
    still finding out that it has no font to draw with is gone again at once,
    and under load a look can catch it, so only a window that stays counts
    (the wait for the end times out)."""
    folder = case.scratch_folder()
    os.chmod(folder, 0o777)
    shutil.copy2(PROGRAM, folder / "Brimquell")
    env = dict(env or os.environ, P=str(folder / "Brimquell"))
    before = set(challenge_windows())
    shell = subprocess.Popen(["bash", "-c", line], env=env, cwd=folder, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    case.addCleanup(lambda: shell.poll() is None and (shell.kill(), shell.wait()))
    if not window_expected:
        wait_for("the program to end by itself, with no window left", lambda: shell.poll() is not None,
                 timeout)
        return shell.returncode, shell.stderr.read().decode(errors="replace").splitlines(), False
    window = wait_for("the program to end or show its window", lambda: shell.poll() is not None
                      or (set(challenge_windows()) - before), timeout)
    showed = window is not True
    if showed:
        try:
            pid = x11.window_pid(min(window))
        except AssertionError:
            pid = None  # the window went by itself as it was read: the program ends alone
        if pid:
            os.kill(pid, signal.SIGTERM)
    code = shell.wait(timeout=10)
    return code, shell.stderr.read().decode(errors="replace").splitlines(), showed


# A user's fontconfig settings that make every face asked for a serif one.
EVERY_FACE_SERIF = (
    '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>'
    '<match target="pattern"><edit name="family" mode="prepend" binding="strong">'
    "<string>DejaVu Serif</string></edit></match></fontconfig>\n")


def home_of_its_own(case):
    """A fresh home and an environment with it alone (no XDG folders, no
    fontconfig settings of the run's), and where the faces are kept in it."""
    home = case.scratch_folder("bq-e2e-home-")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "FONTCONFIG_", "FC_"))}
    env.update(HOME=str(home))
    return home, env, home / ".cache" / "brimquell-faces"


def face_folder(case, faces):
    """A fontconfig configuration (its path) that lists only a folder of
    copies of DejaVu faces, indexed by fc-cache as they were; then each is
    spoilt as its entry says: "0600" (root's alone), "truncated", or "ok"."""
    tmp = case.scratch_folder("bq-e2e-faces-")
    os.chmod(tmp, 0o755)
    folder = tmp / "faces"
    folder.mkdir()
    for name in faces:
        shutil.copy2("/usr/share/fonts/truetype/dejavu/%s.ttf" % name, folder)
    conf = fontconfig_listing(tmp, folder)
    sh("fc-cache", "-f", env=dict(os.environ, FONTCONFIG_FILE=str(conf)), timeout=60)
    sh("chmod", "-R", "a+rX", tmp)
    for name, how in faces.items():
        path = folder / ("%s.ttf" % name)
        if how == "0600":
            os.chmod(path, 0o600)
        elif how == "truncated":
            with open(path, "r+b") as f:
                f.truncate(2000)
    return conf


class LinuxDriver(shared_cases.Driver):
    """The shared cases' driver: runs are this suite's launches (Launch), the
    window is an X window of the program's own."""

    ppi = 96  # the density the launches meet, set by density()

    def launch(self, case, caller=True, cwd=None, text=None):
        return self.Drawn(self.ppi, args=[] if text is None else [text], caller=caller, cwd=cwd)

    def launch_beside(self, case, rect):
        left, top, width, height = rect
        return Launch(geometry_spec="%dx%d+%d+%d" % (width, height, left, top))

    def controls(self, run):
        return [scaled(r, self.ppi) for r in ((4, 138, 176, 19), (210, 131, 33, 32),
                                              (251, 131, 32, 32))]

    class Drawn(Launch):
        """A launch once its first image is drawn, at the desktop's density."""

        def __init__(self, ppi, **options):
            super().__init__(**options)
            self.ppi = ppi

        def start(self):
            super().start()
            x, y = self.origin()
            left, top, width, height = scaled(IMAGE, self.ppi)
            screen.wait_challenge((x + left, y + top, width, height))

    def copy(self, case):
        return shared_cases.copy_of(case, PROGRAM)

    def run_copy(self, exe, *args):
        return subprocess.run([exe, *args], timeout=5, stderr=subprocess.PIPE).returncode

    class Copies(Launch):
        """`n` copies started at once by the race fixture, which reports each one's end."""

        def __init__(self, n):
            super().__init__(caller=False, wrapper=[FIXTURE, "race", str(n), "--"])

    def start_copies(self, case, n):
        return self.Copies(n)

    def copies_ended(self, run, count):
        # The fixture's "exit PID CODE MS": MS after the one that took the lock let it go.
        exits = [line.split() for line in run.read_lines("exit ", count)]
        return [(int(e[1]), int(e[2])) for e in exits]

    def who(self, run):
        return run.pid

    def check_copies(self, case, run, ended):
        exits = [line.split() for line in run.read_lines("exit ", len(ended))]
        print("    the others ended %s..%s ms after the release"
              % (min(int(e[3]) for e in exits), max(int(e[3]) for e in exits)))
        case.assertFalse([e for e in run.lines if e.startswith("signal ")], "killed")
        case.assertTrue(all(int(e[3]) < 3000 for e in exits), "some copy did not end at once")
        case.assertFalse(gone(run.pid), "the window's process ended")
        case.assertEqual(challenge_windows(), [run.window], "windows")

    def windows(self):
        return challenge_windows()

    def geometry(self, run):
        return geometry(run.window)

    def layout(self, run):
        return (scaled(IMAGE, run.ppi),
                [scaled(button, run.ppi) for button in ((210, 131, 33, 32), (251, 131, 32, 32))])

    def type(self, run, text):
        run.type(text)

    def field(self, run):
        return run.field()

    def wait_typed(self, run, before, text):
        # What the field holds cannot be read back from X: only that it changed.
        run.wait_field_change(before, "%r in the answer field" % text)

    def confirm(self, run):
        run.click(CONFIRM)

    def wait_exit(self, run, timeout=15):
        if not isinstance(run, self.Copies):
            return run.wait_exit(timeout)
        # The race fixture's own end, and the window's process's.
        code = run.proc.wait(timeout=timeout)
        if code != 0:
            return code, None
        return int(run.read_line("exit %d " % run.pid).split()[2]), None

    def close(self, run):
        sh("wmctrl", "-i", "-c", hex(run.window))

    def work_area(self, run):
        return (0, 0) + SCREEN

    def check_no_caller(self, case):
        # openbox leaves _NET_ACTIVE_WINDOW naming the last caller after it is gone,
        # and sets none before a first window is active: no property, no window,
        # or one that no longer exists, are all "no caller".
        active = x11.root_property("_NET_ACTIVE_WINDOW")
        active = active.split()[-1] if "window id" in active else "0x0"
        case.assertTrue(active == "0x0" or not x11.window_exists(active),
                        "a window is active: " + active)

    def in_front(self, run):
        return x11.focused_window() == run.window

    def cover(self, case, run):
        cover = subprocess.Popen([FIXTURE, "window", "--geometry", "600x500+150+100",
                                  "bq-cover"], stdout=subprocess.PIPE)
        case.addCleanup(lambda: (cover.kill(), cover.wait()))
        cover_id = int(cover.stdout.readline().split()[1], 16)
        wait_for("the other window in front", lambda: x11.focused_window() == cover_id)
        stacking = x11.root_property("_NET_CLIENT_LIST_STACKING")
        case.assertTrue(stacking.rstrip().endswith(hex(cover_id)), "not covered: " + stacking)

    @contextlib.contextmanager
    def density(self, ppi):
        with desktop_density(ppi):
            self.ppi = ppi
            try:
                yield
            finally:
                self.ppi = 96

    def ink_right(self, shot, image):
        return shot.ink_right_edge(*image)

    def check_task_bar_entry(self, case, run):
        props = sh("xprop", "-id", run.window, "WM_NAME", "_NET_WM_NAME",
                   "_NET_WM_STATE").stdout.decode().splitlines()
        names = [line for line in props if "WM_NAME" in line]
        case.assertTrue(len(names) == 2 and all(n.endswith('= "Brimquell"') for n in names),
                        "the window's names: %r" % names)
        case.assertFalse([line for line in props if "SKIP" in line], "left out: %r" % props)

    def density_facts(self, run, shot):
        return dict(icons=sh("xprop", "-id", run.window, "_NET_WM_ICON").stdout.decode())

    def check_densities(self, case, seen):
        # The window manager is offered the icon in every size up to 64 px.
        for ppi, at in seen.items():
            for size in (16, 20, 24, 32, 40, 48, 64):
                case.assertIn("Icon (%d x %d)" % (size, size), at["icons"], ppi)


class LinuxCase(cases.Case):
    """What the cases of both parts do at the end of a run."""

    def check_input_method_dies_or_stops(self, program=PROGRAM, env=None):
        # Xlib waits for the server's answer to each key with no time limit.
        # (what, what befalls the server and when, how the run ends: with the
        # keys as typed in the answer, or, when a key is held by a stopped
        # server, within about a second of a close or of the server's end,
        # with nothing written).
        table = [("killed while typing", "typing", signal.SIGKILL, "confirm"),
                 ("stopped before the start", "before", signal.SIGSTOP, "confirm"),
                 ("stopped while typing, SIGTERM", "typing", signal.SIGSTOP, "sigterm"),
                 ("stopped while typing, the window destroyed", "typing", signal.SIGSTOP,
                  "windowclose"),
                 # Never held, the window goes on offering the manager its
                 # close request (WM_DELETE_WINDOW), which closes the form.
                 ("stopped while typing, the manager's close", "typing", signal.SIGSTOP,
                  "managerclose"),
                 # The server goes on: so do the keys.
                 ("stopped while typing, then resumed", "typing", signal.SIGSTOP, "resume"),
                 # The key was on its way as the server died: no answer ever comes.
                 ("killed while it holds a key", "typing", signal.SIGSTOP, "kill the server")]
        env = dict(env or os.environ, LC_ALL="C.UTF-8", XMODIFIERS="@im=uim")
        for what, when, sig, ending in table:
            with self.subTest(what):
                server = uim_server(self)
                if when == "before":
                    server.send_signal(sig)
                # A stopped server keeps its selection: the next row's needs it.
                with contextlib.ExitStack() as row:
                    row.callback(lambda s=server: (s.kill(), s.wait()))
                    run = row.enter_context(Launch(caller=False, env=env, timeout=10,
                                                   program=program))
                    run.wait_challenge(timeout=30)
                    run.type("ab")
                    if when == "typing":
                        # Between keys: a key still on its way to the server
                        # as it is killed is the last row's case, not this one's.
                        run.round_trip()
                        server.send_signal(sig)
                        if sig == signal.SIGKILL:
                            # Gone for the X server too, before the next key.
                            server.wait()
                            wait_for("the server's selection to go", lambda: sh(
                                FIXTURE, "careless", "owner", "@server=uim").stdout.split()[1]
                                == b"0x0")
                    before_c = run.field()
                    run.type("c")
                    # The main thread is never held with a key: one the
                    # server does not answer is typed without it (the server
                    # killed while it holds one, too).
                    # A key the server had may come after a click that
                    # followed it: the c is on the screen before the confirm.
                    if ending == "resume":
                        server.send_signal(signal.SIGCONT)
                        run.wait_field_change(before_c, "the c in the answer field")
                        self.confirm_and_check(run, b"abc\r\n")
                    elif ending == "kill the server":
                        server.kill()
                        run.wait_field_change(before_c, "the c in the answer field")
                        self.confirm_and_check(run, b"abc\r\n")
                    elif ending == "confirm":
                        run.wait_field_change(before_c, "the c in the answer field")
                        self.confirm_and_check(run, b"abc\r\n")
                    else:
                        started = time.monotonic()
                        if ending == "sigterm":
                            os.kill(run.pid, signal.SIGTERM)
                        elif ending == "windowclose":
                            xdotool("windowclose", run.window)
                        elif ending == "managerclose":
                            self.assertIn("WM_DELETE_WINDOW", protocols(run),
                                          "the close request withdrawn")
                            sh("wmctrl", "-i", "-c", hex(run.window))
                        else:
                            server.kill()
                        code, _ = run.wait_exit(timeout=5)
                        took = time.monotonic() - started
                        self.assertEqual((code, run.answer_bytes()), (0, None),
                                         "exit code, answer")
                        self.assertLess(took, 2.5, "the close took %.1f s" % took)

    def confirm_and_check(self, run, expected_answer, caller_active=True):
        run.click(CONFIRM)
        code, active = run.wait_exit()
        self.assertEqual(code, 0, "exit code")
        if expected_answer is not None:
            self.assertEqual(run.answer_bytes(), expected_answer, "the answer file")
        if caller_active is not None and active is not None:
            self.assertEqual(active, caller_active, "the caller is active again")

    @staticmethod
    def text_rect(box):
        # Right of the icon and above the OK button: the text alone, not the focus.
        x, y, w, h = geometry(box)
        return (x + 56, y + 12, w - 68, 32)

    def wait_box_drawn(self, box):
        """Waits until an error box is placed and shows its text, whole."""
        screen.wait_steady("the error box's text", lambda: self.text_rect(box),
                           lambda p: p.has_dark())

    def check_error_text(self, box, text):
        looks = screen.grab(self.text_rect(box)).raw
        for other, seen in ERROR_TEXT_LOOKS.items():
            if other == text:
                self.assertTrue(seen == looks, "the box does not show %r as an earlier one did"
                                % text)
            else:
                self.assertTrue(seen != looks, "the box for %r shows %r" % (text, other))
        ERROR_TEXT_LOOKS.setdefault(text, looks)

    def error_dialog_then_retry(self, run, answer, make_writable, screenshot=None,
                                text="File access denied."):
        """Confirm fails: the error box shows its text, the window stays, nothing
        half-written; after dismissing it and making the place writable, confirm works."""
        run.click(CONFIRM)
        box = wait_for("the error dialog",
                       lambda: (error_boxes(run) or [None])[0])
        self.wait_box_drawn(box)
        if screenshot:
            x, y, w, h = geometry(box)
            screen.grab((max(x - 30, 0), max(y - 30, 0), w + 60, h + 60), screenshot)
        self.check_error_text(box, text)
        self.assertTrue(challenge_windows(run.pid), "the challenge window went away")
        xdotool("key", "Return")
        wait_for("the dialog to close", lambda: not error_boxes(run))
        self.assertFalse(gone(run.pid), "the program ended after the failure")
        make_writable()
        self.confirm_and_check(run, answer)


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


class WindowManagerCases(shared_cases.SharedCases, LinuxCase):
    """Cases on a display with openbox, the usual desktop; with the cases
    both programs share (tests/e2e/common/shared_cases.py)."""

    driver = LinuxDriver()

    @contextlib.contextmanager
    def launch_watched(self, tries=3):
        """A launch whose first paint the caller fixture watched. It samples
        the screen from a process of its own, which on a busy machine can
        miss the moment between the first paint and the first tick; a program
        that drew the challenge first would never show it: a few tries."""
        for attempt in range(1, tries + 1):
            with Launch(watch=True) as run:
                first = run.report("image-states").split(",")[0]
                if first == BACKGROUND or attempt == tries:
                    yield run
                    return
                print("    the watch saw %s first: launched again" % first)

    def test_opens_beside_the_caller_borderless_background_first_then_the_challenge(self):
        with self.launch_watched() as run:
            # openbox put the caller's frame where it asked; the window goes 80/150 from it.
            self.assertEqual(run.caller_rect[:2], (200, 150), "caller outer rect")
            self.assertEqual(x11.frame_geometry(run.caller)[:2], (200, 150), "caller frame")
            x, y, w, h = geometry(run.window)
            self.assertEqual((x, y), (280, 300), "where the window is")
            self.assertEqual((w, h), (WIDTH, HEIGHT), "window size")
            self.assertEqual(x11.frame_geometry(run.window), (x, y, w, h), "the window has a frame")
            props = sh("xprop", "-id", run.window, "_NET_FRAME_EXTENTS", "WM_CLASS",
                       "_NET_WM_ICON").stdout.decode()
            self.assertIn("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0", props, "frame extents")
            self.assertTrue('"Brimquell"' in props and "Icon (16 x 16)" in props
                            and "Icon (32 x 32)" in props, "class or icons: " + props[:300])
            states = run.report("image-states").split(",")
            print("    exec to first paint: %s ms; image states: %s"
                  % (run.report("paint-ms"), states))
            self.assertEqual(states[0], BACKGROUND, "the image area before the tick")
            self.assertEqual(states[-1], "challenge", "the challenge never appeared: %r" % states)
            s = run.shot("default.png")
            self.assertTrue(s.at(2, 2) == PANEL_RGB and s.at(1, 60) == PANEL_RGB
                            and s.at(284, 60) == PANEL_RGB and s.at(2, 160) == PANEL_RGB,
                            "panels are not 91,123,178")
            self.assertEqual(s.at(10, 143), CREAM_RGB, "the answer field is not cream")
            self.assertTrue(s.at(4, 145) == (0, 0, 0) and s.at(179, 145) == (0, 0, 0),
                            "answer field border")
            self.assertLess(run.ink_right_edge(s), 110, "the default challenge is wider than 2+9=")
            # Under the pointer a flat button shows a raised edge and, after a rest, its tooltip.
            run.hover_refresh().save("tooltip.png")
            run.type(" 11 ")
            self.confirm_and_check(run, b"11\r\n")

    def test_the_four_argument_cases(self):
        reference = None
        # (arguments, the header keeps its designed caption, the text reaches the right edge)
        table = [
            ([], True, False),
            (["W" * 24], True, True),
            (["1", "Введите код с картинки"], False, False),
            (["", "Введите код с картинки"], True, True),
        ]
        for args, default_header, wide in table:
            with self.subTest(args=args), Launch(args=args) as run:
                run.wait_challenge()
                s = run.shot("caption.png" if not default_header else None)
                header = s.region(0, 0, WIDTH, 25)
                if reference is None:
                    reference = header
                self.assertEqual(header == reference, default_header, "the header caption")
                edge = run.ink_right_edge(s)
                self.assertTrue((edge > 250) == wide and (edge > 0), "text reaches x=%d" % edge)
                if not wide:
                    self.assertLess(edge, 50 if args else 110, "how far the text reaches")
                self.confirm_and_check(run, b"\r\n")

    def test_answers_are_trimmed_utf8_and_replace_an_earlier_file(self):
        with Launch() as run:
            run.leave_answer(b"an earlier answer that is much longer\r\nand has two lines\r\n")
            run.type(" 1 1 ")
            self.confirm_and_check(run, b"1 1\r\n")
            self.assertEqual(run.listing(), ["Brimquell", "RESULT.txt"], "files left")
        # Tabs and non-ASCII text arrive by pasting.
        with on_the_clipboard("\t  Ответ: 42 \t ".encode()), Launch() as run:
            xdotool("key", "ctrl+v")
            self.confirm_and_check(run, "Ответ: 42".encode() + b"\r\n")

    def test_an_empty_answer_is_just_cr_lf(self):
        with Launch() as run:
            self.confirm_and_check(run, b"\r\n")

    def test_the_caller_is_active_again_after_another_window_had_the_focus(self):
        with Launch() as run:
            other = subprocess.Popen([FIXTURE, "window", "--geometry", "300x200+800+600",
                                      "bq-other"], stdout=subprocess.PIPE)
            try:
                other_id = int(other.stdout.readline().split()[1], 16)
                self.assertIn("0x%x" % other_id, x11.root_property("_NET_ACTIVE_WINDOW"),
                              "the other window is not active")
                run.click(EDIT)
                run.type("7")
                self.confirm_and_check(run, b"7\r\n", caller_active=True)
            finally:
                other.kill()
                other.wait()

    def test_refresh_draws_again_and_keeps_the_text_and_the_focus(self):
        with Launch() as run:
            run.wait_challenge()
            run.type("42")
            before = run.shot().region(*IMAGE)
            run.click(REFRESH)
            run.wait_new_image(before)
            run.type("7")
            self.confirm_and_check(run, b"427\r\n")

    def test_a_compose_sequence_types_the_character_of_the_users_locale(self):
        # The input method composes by the table of the user's locale: in the
        # C locale the Latin-1 one (é), in a UTF-8 locale the UTF-8 one, which
        # also has the arrow and the euro sign that Latin-1 lacks. The answer
        # is UTF-8 whatever the locale. A start-up that skipped the input
        # method to save its milliseconds would lose every compose key; one
        # that left the C locale in place would lose the arrow.
        bind_multi_key(self)
        cases = [("C", ["e", "apostrophe"], "é"),
                 ("C.UTF-8", ["e", "apostrophe"], "é"),
                 ("C.UTF-8", ["minus", "greater"], "→"),
                 ("ru_RU.UTF-8", ["equal", "e"], "€")]
        for locale, keys, composed in cases:
            with self.subTest(locale=locale, keys=keys):
                env = dict(os.environ, LC_ALL=locale)
                with Launch(env=env) as run:
                    xdotool("key", "--delay", "30", "Multi_key", *keys)
                    run.type("1")
                    self.confirm_and_check(run, composed.encode() + b"1\r\n")

    def test_a_user_without_a_compose_cache_gets_one_and_composes_from_it(self):
        # Xlib keeps no compose cache for root, so this runs as nobody. The
        # first start leaves the parsed UTF-8 table in the program's folder
        # of the user's cache; the second composes from that cache.
        home = Path(tempfile.mkdtemp(prefix="bq-e2e-home-"))
        self.addCleanup(shutil.rmtree, home, True)
        os.chown(home, 65534, 65534)
        env = dict(os.environ, LC_ALL="C.UTF-8", HOME=str(home),
                   XDG_CACHE_HOME=str(home / "cache"))
        env.pop("XCOMPOSECACHE", None)
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        cache = home / "cache" / "brimquell-compose"
        bind_multi_key(self)
        for attempt in ("first", "second"):
            folder = Path(tempfile.mkdtemp(prefix="bq-e2e-"))
            os.chown(folder, 65534, 65534)  # the answer is written beside the program
            with Launch(env=env, wrapper=nobody, folder=folder) as run:
                xdotool("key", "--delay", "30", "Multi_key", "minus", "greater")
                run.type("1")
                self.confirm_and_check(run, "→1".encode() + b"\r\n")
            self.assertTrue(cache.is_dir() and os.listdir(cache), "%s start: no cache" % attempt)
            self.assertEqual(cache.stat().st_mode & 0o777, 0o700, "the cache folder is private")

    def test_a_compose_file_that_never_ends_costs_at_most_the_input_method(self):
        # The user's compose file a FIFO that no one writes (its open never
        # returns) or /dev/zero (its reading never ends): the window still
        # answers and takes the keys, and a close signal ends it.
        fifo = self.scratch_folder("bq-e2e-compose-") / "XCompose"
        os.mkfifo(fifo)
        for name, path in (("a FIFO", fifo), ("/dev/zero", "/dev/zero")):
            env = dict(os.environ, XCOMPOSEFILE=str(path))
            # Started directly, so that an end that never comes is a failure.
            with self.subTest(name, ending="confirm"), Launch(env=env, caller=False) as run:
                run.wait_challenge()
                run.type("5")
                self.confirm_and_check(run, b"5\r\n")
            with self.subTest(name, ending="SIGTERM"), \
                    Launch(env=env, caller=False, focus=False) as run:
                os.kill(run.pid, signal.SIGTERM)
                try:
                    code, _ = run.wait_exit(timeout=5)
                except subprocess.TimeoutExpired:
                    raise AssertionError("still running 5 s after SIGTERM") from None
                self.assertEqual(code, 0, "exit code")

    def test_the_prompt_is_on_screen_before_the_compose_table_is_read(self):
        # Xlib's own input method reads the whole compose table as it opens:
        # with no compose cache (a user's first start, root, a cache that
        # cannot be written) and a large table of the user's own, that takes
        # a good part of a second. The window's first paint does not wait
        # for it, even when the faces are kept and the paint is ready before
        # the manager has mapped the window: the prompt shows while the
        # image (whose 50 ms tick comes after the table) does not yet.
        home = self.scratch_folder("bq-e2e-home-")
        table = home / "XCompose"
        keys = "abcdefghijklmnop"
        with open(table, "w") as f:
            f.write('include "%L"\n')
            for a, b, c, d in itertools.product(keys, repeat=4):
                for e in keys[:5]:
                    f.write('<Multi_key> <%s> <%s> <%s> <%s> <%s> : "x"\n' % (a, b, c, d, e))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "XCOMPOSE"))}
        env.update(HOME=str(home), XCOMPOSEFILE=str(table), XCOMPOSECACHE="/nonexistent")
        with Launch(env=env, timeout=30) as run:  # the faces found and kept
            run.wait_challenge(timeout=30)
            self.confirm_and_check(run, b"\r\n")
        with Launch(env=env, timeout=30, focus=False) as run:
            x, y = run.origin()

            def prompt_painted():
                shot = screen.grab((x, y, WIDTH, HEIGHT))
                header = shot.region(0, 0, WIDTH, 24)
                painted = header.count(PANEL_RGB) > WIDTH * 10 and header.count(WHITE) > 20
                return shot if painted else None
            shot = wait_for("the prompt painted", prompt_painted, 30, 0.005)
            self.assertEqual(len(set(shot.region(*IMAGE))), 1,
                             "the image was drawn by the time the prompt showed")
            run.wait_challenge(timeout=30)
            run.type("6")
            self.confirm_and_check(run, b"6\r\n")

    def test_a_user_s_home_gets_nothing_but_the_compose_cache_and_the_faces_kept(self):
        # A tooltip and keys: nothing of the program's but Xlib's compose
        # cache and the faces kept for the next start land in the user's
        # home (a toolkit's options file did).
        home = Path(tempfile.mkdtemp(prefix="bq-e2e-home-"))
        self.addCleanup(shutil.rmtree, home, True)
        os.chown(home, 65534, 65534)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=str(home))
        env.pop("XCOMPOSECACHE", None)
        folder = Path(tempfile.mkdtemp(prefix="bq-e2e-"))
        os.chown(folder, 65534, 65534)
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        with Launch(env=env, wrapper=nobody, folder=folder) as run:
            run.hover_refresh()
            run.type("3")
            self.confirm_and_check(run, b"3\r\n")
        written = sorted(str(p.relative_to(home)) for p in home.rglob("*") if not p.is_dir())
        self.assertEqual(sorted({tuple(w.split("/")[:2]) for w in written}),
                         [(".cache", "brimquell-compose"), (".cache", "brimquell-faces")],
                         "written in the home folder: %r" % written)

    def test_the_faces_one_start_found_serve_the_next_until_the_users_font_settings_change(self):
        # The faces fontconfig chose are kept in the user's cache: the next
        # start draws the same pixels without reading fontconfig's
        # configuration; a setting the user makes later (here a file of
        # their own that makes every face a serif one) is followed at once,
        # as by a first start with it.
        home, env, kept = home_of_its_own(self)
        trace = home / "trace"

        def looks(env, traced=False):
            wrapper = ["strace", "-f", "-e", "trace=open,openat", "-o", str(trace)] if traced else []
            with Launch(env=env, wrapper=wrapper) as run:
                run.wait_challenge()
                before = run.field()
                run.type("Ab3")
                run.wait_field_change(before, "Ab3 in the field")
                # The focus on to the refresh button: no caret blinks in the field.
                xdotool("key", "Tab")
                x, y = run.origin()
                shot = screen.wait_steady("the window with the focus on the refresh button",
                                          (x, y, WIDTH, HEIGHT))
                self.confirm_and_check(run, b"Ab3\r\n")
            return shot.region(0, 0, WIDTH, 24), shot.region(*FIELD)

        first = looks(env)
        self.assertTrue(kept.is_file(), "nothing kept in %s" % kept.parent)
        self.assertEqual(os.stat(kept).st_mode & 0o777, 0o600)
        second = looks(env, traced=True)
        self.assertEqual(second, first, "the second start's prompt and field")
        read = [line for line in trace.read_text().splitlines()
                if "fonts.conf" in line and "ENOENT" not in line]
        self.assertEqual(read, [], "the second start read fontconfig's configuration")

        serif = home / ".config" / "fontconfig"
        serif.mkdir(parents=True)
        (serif / "fonts.conf").write_text(EVERY_FACE_SERIF)
        changed = looks(env)
        self.assertNotEqual(changed[0], first[0], "the prompt after the user's setting")
        self.assertNotEqual(changed[1], first[1], "the field after the user's setting")
        kept.unlink()
        self.assertEqual(looks(env), changed, "a first start with the setting")

    def test_a_start_with_the_faces_kept_looks_as_a_first_start_at_each_density(self):
        # The faces kept answer for the density they were found at: a later
        # start at another one (the desktop's Xft.dpi changed) draws as a
        # first start there, and so does the one after it, from the faces
        # kept for both. The window but its random image, with the refresh
        # button's tooltip (faces no start before had drawn).
        _, env, kept = home_of_its_own(self)

        def looks(ppi):
            with desktop_density(ppi), LinuxDriver.Drawn(ppi, env=env) as run:
                x, y, width, height = geometry(run.window)
                xdotool("key", "Tab")  # no caret blinking in the field
                refresh = scaled((210, 131, 33, 32), ppi)
                xdotool("mousemove", "--window", run.window, refresh[0] + refresh[2] // 2,
                        refresh[1] + refresh[3] // 2)
                under = (x, y, width + 200, height + 80)
                before = screen.grab(under).region(0, height, width + 200, 80)
                shot = screen.wait_steady(
                    "the tooltip under the window at %d ppi" % ppi, under,
                    lambda p: p.region(0, height, width + 200, 80) != before)
                os.kill(run.pid, signal.SIGTERM)  # a close keeps the faces found as well
                self.assertEqual(run.wait_exit()[0], 0, "exit code")
            left, top, w, h = scaled(IMAGE, ppi)
            pixels = shot.region(0, 0, shot.width, shot.height)
            for row in range(top, top + h):
                pixels[row * shot.width + left:row * shot.width + left + w] = [None] * w
            return pixels

        first = {}
        for ppi in (96, 144):
            kept.unlink(missing_ok=True)  # a first start at each
            first[ppi] = looks(ppi)
        for ppi in (96, 144, 96):
            self.assertEqual(looks(ppi), first[ppi], "a later start at %d ppi" % ppi)

    def test_a_face_the_user_could_not_read_is_taken_once_it_can_be_read(self):
        # A face fontconfig prefers that the user cannot read is set aside
        # and the next best one kept; once it is made readable (its mode:
        # its folder does not change), the next start draws with it, as a
        # first start would.
        conf = face_folder(self, {"DejaVuSans": "0600", "DejaVuSerif": "ok"})
        home = self.scratch_folder("bq-e2e-home-")
        os.chown(home, 65534, 65534)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "FC_"))}
        env.update(HOME=str(home), FONTCONFIG_FILE=str(conf))
        kept = home / ".cache" / "brimquell-faces"
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

        def prompt():
            folder = self.scratch_folder()
            os.chown(folder, 65534, 65534)
            with Launch(env=env, wrapper=nobody, folder=folder) as run:
                shot = run.wait_challenge()
                self.confirm_and_check(run, b"\r\n")
            return shot.region(0, 0, WIDTH, 24)

        serif = prompt()
        self.assertTrue(kept.is_file(), "nothing kept")
        os.chmod(conf.parent / "faces" / "DejaVuSans.ttf", 0o644)
        later = prompt()
        kept.unlink()
        self.assertTrue(later == prompt(), "a later start's prompt is not a first start's")
        self.assertTrue(later != serif, "still the face kept while the other was unreadable")

    def test_a_font_setting_made_while_the_window_is_open_is_followed_by_the_next_start(self):
        # The faces are chosen as the program starts; a setting the user
        # makes while its window is open (here every face a serif one) is
        # not what they were chosen from, though it is there when they are
        # written at the end: the next start follows it, as a first start.
        home, env, kept = home_of_its_own(self)
        conf = home / ".config" / "fontconfig" / "fonts.conf"

        def prompt(setting_meanwhile=False, box=False):
            with Launch(env=env) as run:
                shot = run.wait_challenge()
                if setting_meanwhile:
                    conf.parent.mkdir(parents=True, exist_ok=True)
                    conf.write_text(EVERY_FACE_SERIF)
                if box:  # its face not kept: fontconfig set up now, with the setting
                    # (Its text in another face than the suite's other boxes: not compared.)
                    answer = run.leave_answer(b"old\r\n", read_only=True)
                    run.click(CONFIRM)
                    self.wait_box_drawn(wait_for("the error box",
                                                 lambda: (error_boxes(run) or [None])[0]))
                    xdotool("key", "Return")
                    wait_for("the box to close", lambda: not error_boxes(run))
                    os.chmod(answer, 0o644)
                self.confirm_and_check(run, b"\r\n")
            return shot.region(0, 0, WIDTH, 24)

        for what in ("a first start", "a later one that sets fontconfig up for the error box"):
            with self.subTest(what):
                kept.unlink(missing_ok=True)
                conf.unlink(missing_ok=True)
                if what != "a first start":
                    prompt()
                sans = prompt(setting_meanwhile=True, box=what != "a first start")
                later = prompt()
                kept.unlink()
                self.assertTrue(later == prompt(), "the next start's prompt is not a first start's")
                self.assertTrue(later != sans, "still the faces chosen before the setting")

    def test_a_store_of_faces_that_is_not_whole_or_not_a_file_costs_nothing(self):
        # Whatever lies where the faces are kept, the window is drawn as
        # always, and a file that is not a whole one is put right.
        home, env, kept = home_of_its_own(self)
        kept.parent.mkdir()
        for what in ("garbage", "cut short", "a FIFO", "a folder"):
            with self.subTest(what):
                if kept.is_dir():
                    kept.rmdir()
                elif kept.exists():
                    kept.unlink()
                if what == "garbage":
                    kept.write_bytes(os.urandom(4000))
                elif what == "cut short":
                    with Launch(env=env) as run:
                        run.wait_challenge()
                        self.confirm_and_check(run, b"\r\n")
                    kept.write_bytes(kept.read_bytes()[:-30])
                elif what == "a FIFO":
                    os.mkfifo(kept)
                else:
                    kept.mkdir()
                with Launch(env=env) as run:
                    self.assertGreater(run.ink_right_edge(run.wait_challenge()), 30,
                                       "no characters drawn")
                    run.type("7")
                    self.confirm_and_check(run, b"7\r\n")
                if what in ("garbage", "cut short"):
                    self.assertTrue(kept.read_bytes().startswith(b"brimquell-faces 1\n"),
                                    "not put right")

    def test_enter_and_escape_do_nothing_and_a_close_writes_nothing(self):
        with Launch() as run:
            earlier = b"earlier\r\n"
            run.leave_answer(earlier)
            run.type("5")
            xdotool("key", "Return")
            xdotool("key", "KP_Enter")
            xdotool("key", "Escape")
            # Nothing to wait for when nothing happens: once a later refresh is
            # on the screen, the keys have been handled.
            run.round_trip()
            self.assertTrue(challenge_windows(run.pid), "a key closed the window")
            self.assertEqual(run.answer_bytes(), earlier, "a key wrote the answer")
            sh("wmctrl", "-i", "-c", hex(run.window))
            code, active = run.wait_exit()
            self.assertEqual(code, 0, "exit code")
            self.assertEqual(run.answer_bytes(), earlier, "closing changed the answer file")
            self.assertTrue(active, "the caller is not active after the close")

    def test_one_copy_even_after_a_careless_client_takes_the_guard_away(self):
        # A client destroys the window that owns the one-copy selection, or
        # sets its owner to None: the running copy takes it back, and a
        # second copy still ends at once.
        def owner():
            return sh(FIXTURE, "careless", "owner", TITLE).stdout.decode().split()[1]
        for action in ("destroy", "none"):
            with self.subTest(action), Launch() as run:
                before = owner()
                self.assertNotEqual(before, "0x0", "no owner")
                sh(FIXTURE, "careless", action, TITLE)
                wait_for("the running copy to take the guard back",
                         lambda: owner() not in ("0x0", before if action == "destroy" else ""))
                with launch.ProgramCopy(PROGRAM) as second:
                    out = subprocess.run([second.exe, "second"], timeout=5,
                                         stderr=subprocess.PIPE)
                    self.assertEqual(out.returncode, 0, "the second copy's exit code")
                self.assertEqual(challenge_windows(), [run.window], "windows")
                run.type("8")
                self.confirm_and_check(run, b"8\r\n")

    def test_keys_typed_as_the_window_maps_reach_the_answer_field(self):
        # Typed the moment the window is on the screen (polled with no pause),
        # before the first tick: every key is in the answer. Started from a
        # shell, where openbox gives a new window the keyboard at once.
        with Launch(caller=False, focus=False, poll=0) as run:
            run.type("abcdefgh")
            self.confirm_and_check(run, b"abcdefgh\r\n")
        # A compose sequence typed the moment the window has the keyboard, in
        # a UTF-8 locale as root (no compose cache: the input method takes
        # longest to open). The method is opened once the window is painted,
        # or at the first key when that comes sooner.
        bind_multi_key(self)
        with Launch(caller=False, poll=0, env=dict(os.environ, LC_ALL="C.UTF-8")) as run:
            xdotool("key", "--delay", "30", "Multi_key", "minus", "greater")
            run.type("1")
            self.confirm_and_check(run, "→1".encode() + b"\r\n")

    def test_an_input_method_server_converts_keys_typed_at_once_and_a_missing_one_leaves_them(self):
        # uim's XIM server with its Emacs-style Latin method, as XMODIFIERS names
        # it: Ctrl+\ turns the method on, and then ' e is é, which only the
        # server makes (Xlib's own method, which the program would fall back
        # to if it lost XMODIFIERS, leaves the keys as they are). Typed the
        # moment the window has the keyboard, when the method may not be open
        # yet: the first key opens it, or it is being opened after the paint.
        server = uim_server(self)
        env = dict(os.environ, LC_ALL="C.UTF-8", XMODIFIERS="@im=uim")
        with Launch(caller=False, poll=0, env=env) as run:
            xdotool("key", "ctrl+backslash")
            run.type("a'e1")
            xdotool("key", "ctrl+backslash")
            run.type("'e")
            self.confirm_and_check(run, "aé1'e".encode() + b"\r\n")
        # XMODIFIERS names a server that is not running: Xlib's own method, so
        # the keys arrive as they are and a dead key composes, by the C
        # locale's table too, into UTF-8 (with no method at all, a dead key
        # gave its Latin-1 byte). The dead key is bound for good: a binding
        # xdotool makes for one key is undone before the method reads it.
        sh("xmodmap", "-e", "keycode 248 = dead_acute")
        self.addCleanup(sh, "xmodmap", "-e", "keycode 248 =")
        for locale in ("C.UTF-8", "C"):
            with self.subTest(locale=locale):
                gone = dict(env, LC_ALL=locale, XMODIFIERS="@im=gone")
                with Launch(caller=False, poll=0, env=gone) as run:
                    run.type("c'e")
                    xdotool("key", "--delay", "30", "dead_acute", "e")
                    self.confirm_and_check(run, "c'eé".encode() + b"\r\n")

    def test_an_input_method_server_that_dies_or_stops_costs_at_most_the_method(self):
        self.check_input_method_dies_or_stops()

    def test_an_input_method_server_that_comes_back_is_used_again(self):
        # uim's server killed while the program runs, then started again:
        # the method is opened again when the server announces itself, and
        # converts as before. The field is read back through PRIMARY.
        def converted():
            # The method on, ' e (é only by the server), the method off.
            xdotool("key", "--delay", "30", "ctrl+a", "BackSpace", "ctrl+backslash",
                    "apostrophe", "e", "ctrl+backslash", "ctrl+a")
            read = sh("xclip", "-o", "-selection", "primary", check=False)
            return read.returncode == 0 and read.stdout == "é".encode()

        server = uim_server(self)
        env = dict(os.environ, LC_ALL="C.UTF-8", XMODIFIERS="@im=uim")
        with Launch(caller=False, env=env) as run:
            run.wait_challenge()
            wait_for("the server to convert", converted)
            server.kill()
            server.wait()
            wait_for("the server's selection to go", lambda: sh(
                FIXTURE, "careless", "owner", "@server=uim").stdout.split()[1] == b"0x0")
            uim_server(self)
            wait_for("the server to convert again", converted)
            xdotool("key", "End")
            run.type("1")
            self.confirm_and_check(run, "é1".encode() + b"\r\n")

    def test_the_answer_fields_menu_has_the_edit_commands_and_they_work(self):
        # (commands picked from the menu a right click opens, after typing
        # "abc"; the answer then): each command's work shows in the answer.
        table = [(["Select All", "Delete"], b""),
                 (["Select All", "Copy", "Delete", "Paste", "Paste"], b"abcabc"),
                 (["Select All", "Cut", "Paste", "Paste"], b"abcabc"),
                 (["Select All", "Delete", "Undo"], b"abc")]
        for i, (commands, answer) in enumerate(table):
            with self.subTest(commands=commands), Launch() as run:
                run.wait_challenge()
                run.type("abc")
                for command in commands:
                    menu = open_edit_menu(run)
                    if i == 0 and command == commands[0]:
                        x, y, w, h = geometry(menu)
                        screen.grab((x - 30, y - 30, w + 60, h + 60), "edit-menu.png")
                        self.assertEqual(menu_texts(menu), EDIT_MENU, "the menu's items")
                    pick_from_menu(menu, command)
                self.confirm_and_check(run, answer + b"\r\n")
        # The keys the menu names do the same.
        with Launch() as run:
            run.type("abc")
            xdotool("key", "--delay", "30", "ctrl+a", "ctrl+x", "ctrl+v", "ctrl+v", "ctrl+z")
            self.confirm_and_check(run, b"abc\r\n")

    def test_the_fields_menu_opened_from_the_keyboard_takes_the_keys(self):
        # Opened as a keyboard user opens it: the arrows go down its items,
        # past the greyed ones, and Enter picks one; an item's underlined
        # letter picks it; Escape closes it. No key reaches the field behind.
        # (the key that opens it after typing "abc", the keys then, the
        # answer once "x" is typed after the menu has closed)
        table = [("Menu", "a", b"x"), ("shift+F10", "Down Down Return", b"x"),
                 ("Menu", "Escape", b"abcx")]
        for opener, keys, answer in table:
            with self.subTest(opener=opener, keys=keys), Launch() as run:
                run.wait_challenge()
                run.type("abc")
                menu = open_edit_menu(run, opener)
                xdotool("key", "--delay", "30", *keys.split())
                wait_for("the menu to close", lambda: not x11.window_exists(menu) or "IsViewable"
                         not in sh("xwininfo", "-id", menu, check=False).stdout.decode())
                run.type("x")
                self.confirm_and_check(run, answer + b"\r\n")

    def test_a_read_only_answer_file_fails_visibly_and_a_retry_works(self):
        with Launch() as run:
            path = run.leave_answer(b"old\r\n", read_only=True)
            run.type("11")

            def writable():
                self.assertEqual(path.read_bytes(), b"old\r\n", "the read-only file was changed")
                self.assertEqual(run.listing(), ["Brimquell", "RESULT.txt"], "left behind")
                os.chmod(path, 0o644)
            self.error_dialog_then_retry(run, b"11\r\n", writable, screenshot="error.png")

    def test_the_error_box_opens_in_the_middle_of_the_screen(self):
        # Its own area centred on the screen's, the manager's frame round it
        # (openbox's title bar above), where the box has always opened.
        with Launch() as run:
            run.leave_answer(b"old\r\n", read_only=True)
            run.click(CONFIRM)
            box = wait_for("the error dialog", lambda: (error_boxes(run) or [None])[0])
            self.wait_box_drawn(box)
            x, y, w, h = geometry(box)
            self.assertEqual((x, y), ((SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2),
                             "where the box is (%d x %d)" % (w, h))

    def test_a_write_protected_folder_fails_visibly_and_a_retry_works(self):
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
                    self.assertEqual(run.listing(), ["Brimquell"], "left behind")
                    os.chmod(folder, 0o777)
                self.error_dialog_then_retry(run, b"12\r\n", writable)
            finally:
                # Back to a folder that can be removed.
                os.chmod(folder, 0o755)

    def test_a_full_disk_fails_visibly_leaves_no_partial_answer_and_a_retry_works(self):
        if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace here")
        folder = tempfile.mkdtemp(prefix="bq-e2e-full-")
        # The program's folder is a private 4 MB file system (the program, with
        # the C++ runtime linked in, is near 1 MB), filled up by a filler
        # file; the shell that mounted it copies the answer out once the program ends.
        # (No earlier answer here: deleting it would free the page the new one needs.)
        script = ('mount -t tmpfs -o size=4m tmpfs "$1" && cp "$2" "$1/Brimquell" && '
                  '{ head -c 8000000 /dev/zero > "$1/filler" 2>/dev/null; true; } && '
                  '"$1/Brimquell"; rc=$?; cat "$1/RESULT.txt" > "$3"; exit $rc')
        copied = self.scratch_folder("bq-e2e-out-") / "answer-after-exit"
        with Launch(folder=folder, wrapper=["unshare", "-m", "--", "sh", "-c", script, "sh",
                                            folder, PROGRAM, copied]) as run:
            inside = "/proc/%d/root%s" % (run.pid, folder)
            self.assertEqual(sorted(os.listdir(inside)), ["Brimquell", "filler"], "set-up")
            run.type("13")

            def free_space():
                # The half-written answer is gone again.
                self.assertEqual(sorted(os.listdir(inside)), ["Brimquell", "filler"],
                                 "left on the full disk")
                os.unlink(os.path.join(inside, "filler"))
            self.error_dialog_then_retry(run, None, free_space, screenshot="error-disk-full.png",
                                         text="Disk full.")
            self.assertEqual(copied.read_bytes(), b"13\r\n", "the retry's answer")

    def test_a_directory_at_the_answer_path_fails_visibly_and_a_retry_works(self):
        # Empty, it must not be removed as if it were an old answer; with a file in
        # it, nothing inside may be lost.
        for inside in ([], ["keep.txt"]):
            with self.subTest(inside=inside), Launch() as run:
                path = run.answer
                os.mkdir(path)
                for name in inside:
                    (path / name).write_bytes(b"kept")
                run.type("15")

                def remove_it():
                    self.assertTrue(path.is_dir(), "the directory was removed")
                    self.assertEqual(sorted(os.listdir(path)), inside, "the directory was changed")
                    for name in inside:
                        self.assertEqual((path / name).read_bytes(), b"kept",
                                         "a file in it was changed")
                    self.assertEqual(run.listing(), ["Brimquell", "RESULT.txt"], "left behind")
                    shutil.rmtree(path)
                self.error_dialog_then_retry(run, b"15\r\n", remove_it)

    def test_an_answer_file_held_open_and_locked_elsewhere_is_replaced_and_the_holder_reads_the_old(self):  # noqa: E501
        # Unlike Windows, an open file is no obstacle here: the new answer takes the
        # name and whoever holds the old one keeps reading the old bytes.
        with Launch() as run:
            path = run.leave_answer(b"old answer\r\n")
            holder = subprocess.Popen(
                [sys.executable, "-c", "import fcntl, sys, time\n"
                 "f = open(sys.argv[1], 'r+b'); fcntl.flock(f, fcntl.LOCK_EX)\n"
                 "print('holding', flush=True); sys.stdin.readline()\n"
                 "f.seek(0); sys.stdout.buffer.write(f.read())", path],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            try:
                self.assertEqual(holder.stdout.readline(), b"holding\n", "the holder did not start")
                run.type("16")
                self.confirm_and_check(run, b"16\r\n")
                self.assertEqual(run.listing(), ["Brimquell", "RESULT.txt"], "left behind")
                old, _ = holder.communicate(b"\n", timeout=5)
                self.assertEqual(old, b"old answer\r\n", "what the holder read")
            finally:
                if holder.poll() is None:
                    holder.kill()
                    holder.wait()

    def test_temporary_files_left_by_a_crashed_run_do_not_disturb_the_write(self):
        with Launch() as run:
            # A half-written answer (no line end yet) and one that lost its write
            # bit, under names the program's own temporary files get.
            left = {".RESULT.txt.k3J9qZ": (b"1", 0o644), ".RESULT.txt.XXXXXX": (b"99\r", 0o444)}
            for name, (data, mode) in left.items():
                (run.dir / name).write_bytes(data)
                os.chmod(run.dir / name, mode)
            run.type("17")
            self.confirm_and_check(run, b"17\r\n")
            self.assertEqual(run.listing(), sorted(["Brimquell", "RESULT.txt"] + list(left)),
                             "files")
            for name, (data, _) in left.items():
                self.assertEqual((run.dir / name).read_bytes(), data, name + " was changed")

    def test_the_temporary_file_a_killed_write_left_is_cleared(self):
        # Complete and still private, never moved into place: ours by its
        # name (names other programs make stay, see the case above), unless
        # another copy (another display's) holds it locked, still writing.
        for still_written in (False, True):
            with self.subTest(still_written=still_written), Launch() as run:
                left = run.dir / ".RESULT.txt.brimquell-0000abcd"
                left.write_bytes(b"99\r\n")
                os.chmod(left, 0o600)
                fd = os.open(left, os.O_RDONLY)
                try:
                    if still_written:
                        fcntl.flock(fd, fcntl.LOCK_EX)
                    run.type("18")
                    self.confirm_and_check(run, b"18\r\n")
                    self.assertEqual(run.listing(), sorted(["Brimquell", "RESULT.txt"]
                                     + ([left.name] if still_written else [])), "files")
                finally:
                    os.close(fd)

    def test_a_caller_that_disappears_before_confirm(self):
        with Launch(vanish=True) as run:
            run.wait_challenge()
            os.kill(run.proc.pid, signal.SIGUSR1)
            run.read_line("vanished")
            wait_for("the caller's window to go", lambda: not x11.window_exists(run.caller))
            run.click(EDIT)
            run.type("21")
            run.click(CONFIRM)
            code, _ = run.wait_exit(timeout=5)
            self.assertEqual(code, 0, "exit code")
            self.assertEqual(run.answer_bytes(), b"21\r\n", "the answer")

    def test_a_megabyte_of_command_line(self):
        # Linux takes at most 128 KiB in one argument (MAX_ARG_STRLEN); a megabyte
        # of command line is the two arguments at that size and more that are ignored.
        big = 128 * 1024 - 1
        text = ("Ж9+" * (big // 4 + 1)).encode()[:big].decode(errors="ignore")
        args = [text, "К" * (big // 2)] + ["x" * big] * 7
        self.assertGreater(sum(len(a.encode()) for a in args), 1024 * 1024, "not a megabyte")
        with Launch(args=args) as run:
            run.wait_challenge()
            self.assertGreater(run.ink_right_edge(run.shot()), 250,
                               "the long text is not drawn across")
            run.type("4")
            self.confirm_and_check(run, b"4\r\n")

    def test_control_bytes_and_invalid_utf8_in_the_text_and_the_caption(self):
        for text, cells, caption, screenshot in BAD_BYTES:
            with self.subTest(text=text), Launch(args=[text, caption]) as run:
                run.wait_challenge()
                s = run.shot(screenshot)
                # The last cell starts at 15 * cells; no glyph is 50 pixels wide.
                edge = run.ink_right_edge(s)
                self.assertTrue(15 * cells <= edge < 15 * cells + 50,
                                "the drawing ends at x=%d" % edge)
                # The caption is drawn, centred as it was measured.
                inked = [x for x in range(WIDTH) for y in range(25) if s.at(x, y) != PANEL_RGB]
                self.assertTrue(inked, "%r: no caption" % caption)
                middle = (min(inked) + max(inked)) / 2
                self.assertLess(abs(middle - WIDTH / 2), 8,
                                "%r: the caption's middle is at %d" % (caption, middle))
                run.type("8")
                self.confirm_and_check(run, b"8\r\n")

    def test_a_megabyte_pasted_answer(self):
        body = ("answer ответ 12345 " * 60000).encode()[:1024 * 1024].decode(errors="ignore").strip()
        with on_the_clipboard(b" \t" + body.encode() + b"\t\n "), Launch() as run:
            run.wait_challenge()  # the field drawn, empty
            xdotool("key", "ctrl+v")
            wait_for_field_text(run)
            self.confirm_and_check(run, body.encode() + b"\r\n")

    def test_a_paste_of_any_size_from_any_owner_arrives_whole_and_on_one_line(self):
        # (what, the owner, the clipboard's bytes, the answer): 2 MB, and
        # Tk's large texts handed over in pieces (INCR), arrive whole; a
        # single-line field keeps the first line, as the Windows edit
        # control does.
        table = [
            ("2 MB from xclip", "xclip", b" 12 " * 500000, (b" 12 " * 500000).strip()),
            ("200 KB from Tk", "tk", b" 34 " * 50000, (b" 34 " * 50000).strip()),
            ("two lines", "xclip", b"line1\nline2\n", b"line1"),
            ("two lines, CR LF", "tk", b"first\r\nsecond", b"first"),
            ("the primary selection, by the middle button", "xclip-primary", b" 56 " * 500000,
             (b" 56 " * 500000).strip()),
        ]
        for what, owner, data, answer in table:
            with self.subTest(what), clipboard_owner(owner, data), Launch() as run:
                run.wait_challenge()  # the field drawn, empty
                if owner == "xclip-primary":
                    run.click(EDIT, 2)
                else:
                    xdotool("key", "ctrl+v")
                wait_for_field_text(run)
                self.confirm_and_check(run, answer + b"\r\n")

    def test_the_fields_keys_and_clicks_edit_by_character_and_word(self):
        # (the keys, or clicks at x in the field, after "one two three" is
        # typed with the caret at its end; the answer then).
        word_two = 38  # inside "two", in the window's x
        table = [
            (["ctrl+BackSpace"], b"one two"),  # the answer is trimmed
            (["ctrl+Left", "ctrl+Left", "ctrl+Delete"], b"one  three"),
            (["Home", "shift+ctrl+Right", "Delete"], b"two three"),
            (["shift+Home", "x"], b"x"),
            (["Left", "BackSpace", "Delete"], b"one two thr"),
            # Undo by step (a run of deletes, a typed word), and redo.
            (["ctrl+BackSpace", "ctrl+BackSpace", "ctrl+z"], b"one two three"),
            (["ctrl+z"], b"one two"),
            (["ctrl+z", "ctrl+z", "ctrl+y"], b"one two"),
            (["double-click", "X"], b"one X three"),
            (["triple-click", "Y"], b"Y"),
            (["double-click", "middle-click at the end"], b"one two threetwo"),
        ]
        for steps, answer in table:
            with self.subTest(steps=steps):
                with Launch() as run:
                    run.wait_challenge()
                    run.type("one two three")
                    for step in steps:
                        if step == "double-click":
                            xdotool("mousemove", "--window", run.window, word_two, EDIT[1],
                                    "click", "--repeat", "2", "--delay", "60", 1)
                        elif step == "triple-click":
                            xdotool("mousemove", "--window", run.window, word_two, EDIT[1],
                                    "click", "--repeat", "3", "--delay", "60", 1)
                        elif step == "middle-click at the end":
                            run.click((170, EDIT[1]), 2)  # our own selection: no wait
                        elif len(step) == 1:
                            run.type(step)
                        else:
                            xdotool("key", step)
                    self.confirm_and_check(run, answer + b"\r\n")

    def test_the_fields_selection_and_copy_are_served_whole_to_any_client(self):
        # What is selected in the field is PRIMARY, what was copied is
        # CLIPBOARD: 2 MB goes to xclip and to Tk in pieces (INCR), as UTF-8
        # and as Latin-1, and the list of targets names both.
        body = " 12 ё " * 350000
        tk_reads = ("set text [selection get -selection %s -type UTF8_STRING]\n"
                    "puts [string length $text]; exit\n")
        with clipboard_owner("xclip", body.encode()), Launch() as run:
            run.wait_challenge()
            xdotool("key", "ctrl+v")
            wait_for_field_text(run)
            xdotool("key", "--delay", "30", "ctrl+a", "ctrl+c")
            for selection in ("primary", "clipboard"):
                with self.subTest(selection):
                    read = lambda target: sh("xclip", "-o", "-selection", selection,  # noqa: E731
                                             "-t", target, timeout=30).stdout
                    wait_for("the field to own " + selection, lambda: read("UTF8_STRING")
                             == body.encode(), 15)
                    self.assertEqual(read("STRING"), body.encode("latin-1", "replace"),
                                     "as Latin-1")
                    targets = read("TARGETS").decode().split()
                    self.assertTrue({"UTF8_STRING", "STRING", "TARGETS"} <= set(targets),
                                    targets)
                    tk = subprocess.run(["wish"], input=(tk_reads % selection.upper()).encode(),
                                        stdout=subprocess.PIPE, timeout=30)
                    self.assertEqual(tk.stdout.strip(), str(len(body)).encode(), "Tk read")
            self.confirm_and_check(run, body.strip().encode() + b"\r\n")

    def test_a_paste_reply_not_text_of_the_type_asked_for_is_refused_and_no_nul_gets_in(self):
        # (what the clipboard's owner answers a request for text with): each
        # is refused like a failed paste, the field as it was; the old paste
        # took an ATOM list as text, read 32-bit items half, and let a NUL
        # into the answer.
        table = [("an ATOM list", "atoms"), ("UTF8_STRING as 32-bit items", "utf8-32"),
                 ("text with a NUL inside", "nul")]
        for what, mode in table:
            with self.subTest(what), FixtureClient("odd-owner", mode) as owner, Launch() as run:
                run.wait_challenge()
                run.type("7")
                xdotool("key", "ctrl+v")
                owner.said("asked")
                run.type("8")  # reaches the program after the owner's answer
                self.confirm_and_check(run, b"78\r\n")

    def test_the_fields_menu_comes_at_once_when_the_clipboards_owner_never_answers(self):
        # A paste asked of it and the menu's question whether there is
        # something to paste wait for no answer: the keys typed before,
        # between and after them all arrive.
        with FixtureClient("odd-owner", "mute"), Launch() as run:
            run.wait_challenge()
            run.type("1")
            xdotool("key", "ctrl+v")
            run.type("2")
            started = time.monotonic()
            menu = open_edit_menu(run)
            took = time.monotonic() - started
            self.assertLess(took, 1.0, "the menu came after %.1f s" % took)
            pick_from_menu(menu, "Select All")
            xdotool("key", "End")
            run.type("3")
            self.confirm_and_check(run, b"123\r\n")

    def test_a_server_that_answers_the_locales_and_never_the_connection_costs_nothing(self):
        # Xlib's opening asks the server's selection for its locales, then
        # waits for its answer to the connection with no time limit: the
        # window, the keys and the answer never wait on it, and the method
        # is given up with at most one line.
        sh("xprop", "-root", "-remove", "XIM_SERVERS")
        self.addCleanup(sh, "xprop", "-root", "-remove", "XIM_SERVERS")
        env = dict(os.environ, LC_ALL="C.UTF-8", XMODIFIERS="@im=mute")
        with FixtureClient("mute-im", "mute") as server, \
                Launch(caller=False, env=env) as run:
            run.wait_challenge()
            server.said("asked LOCALES")
            run.type("ab")
            self.confirm_and_check(run, b"ab\r\n")
            lines = run.proc.stderr.read().decode(errors="replace").splitlines()
            self.assertLessEqual(len([line for line in lines if "input method" in line]), 1,
                                 "stderr: %r" % lines)

    def test_one_copy_per_display_however_it_is_named_and_whatever_the_environment(self):
        # The display under another name, the runtime folder there or not, a
        # temporary folder where another user planted what a lock would need,
        # and another user on the same display: the guard is the display's.
        number = os.environ["DISPLAY"].split(":")[1].split(".")[0]
        scratch = self.scratch_folder("bq-e2e-env-")
        runtime, planted = scratch / "runtime", scratch / "tmp"
        runtime.mkdir(mode=0o700)
        lock_folder = planted / ("Brimquell-%d" % os.geteuid())
        lock_folder.mkdir(parents=True)
        os.chmod(lock_folder, 0o777)
        if os.geteuid() == 0:
            os.chown(lock_folder, 65534, 65534)
        bare = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
        table = [
            # (the first copy's environment, the second's, the second's user)
            (dict(bare, TMPDIR=str(planted)), dict(bare, TMPDIR=str(planted)), None),
            (dict(os.environ), dict(os.environ, DISPLAY="unix:" + number), None),
            (dict(os.environ, DISPLAY=":%s.0" % number), dict(bare, DISPLAY=":" + number), None),
            (dict(bare), dict(os.environ, XDG_RUNTIME_DIR=str(runtime)), None),
        ]
        if os.geteuid() == 0:
            table.append((dict(os.environ), dict(bare, HOME=str(scratch)), 65534))
        for first_env, second_env, user in table:
            what = "%s then %s%s" % (first_env["DISPLAY"], second_env["DISPLAY"],
                                     " as uid %d" % user if user is not None else "")
            with self.subTest(what), Launch(env=first_env) as run:
                second = self.scratch_folder()
                exe = second / "Brimquell"
                shutil.copy2(PROGRAM, exe)
                wrapper = []
                if user is not None:
                    os.chown(second, user, user)
                    wrapper = AS_NOBODY.split()
                before = files_under(second, scratch)
                started = time.monotonic()
                try:
                    out = subprocess.run(wrapper + [exe, "second"], env=second_env, cwd=second,
                                         timeout=5,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                except subprocess.TimeoutExpired:
                    self.fail("the second copy did not end (windows: %r)" % challenge_windows())
                took = (time.monotonic() - started) * 1000
                self.assertEqual((out.returncode, out.stdout, out.stderr), (0, b"", b""),
                                 "the second copy's exit code and output")
                self.assertEqual(challenge_windows(), [run.window], "windows")
                self.assertEqual(files_under(second, scratch), before, "the second copy left files")
                print("    %s: the second copy ended in %.1f ms" % (what, took))
                run.type("6")
                self.confirm_and_check(run, b"6\r\n")

    def test_without_a_display_one_line_and_exit_code_0(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        out = subprocess.run([PROGRAM], env=env, timeout=5, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertEqual(out.returncode, 0, "exit code")
        lines = out.stderr.decode().splitlines()
        self.assertTrue(len(lines) == 1 and "display" in lines[0].lower(), "stderr: %r" % lines)

    def test_brimquell_result_takes_the_answer_of_a_user_who_cannot_write_the_program_s_folder(self):
        # Installed as a distribution would: root's folder, 0755; the user
        # (nobody) names a file in a private folder of their own. The same
        # write as beside the program: an earlier answer replaced, a folder
        # that refuses it shows the dialog and keeps the window.
        folder = self.scratch_folder("bq-e2e-usr-bin-")
        os.chmod(folder, 0o755)
        private = self.scratch_folder("bq-e2e-private-")
        os.chown(private, 65534, 65534)
        os.chmod(private, 0o700)
        answer = private / "answer file.txt"
        env = dict(os.environ, BRIMQUELL_RESULT=str(answer))
        for what in ("replaced", "refused, then allowed"):
            with self.subTest(what):
                answer.write_bytes(b"earlier\r\n")
                os.chown(answer, 65534, 65534)
                with Launch(env=env, wrapper=AS_NOBODY.split(), folder=folder) as run:
                    run.answer = answer
                    run.type(" 47 ")
                    if what == "replaced":
                        self.confirm_and_check(run, b"47\r\n")
                    else:
                        os.chmod(private, 0o500)
                        self.error_dialog_then_retry(run, b"47\r\n",
                                                     lambda: os.chmod(private, 0o700))
                    self.assertEqual(run.listing(), ["Brimquell"], "beside the program")
                self.assertEqual(os.listdir(private), [answer.name], "in the private folder")
                self.assertEqual(answer.stat().st_uid, 65534)
                folder.mkdir(exist_ok=True)  # the launch's copy removes it

    def test_a_refused_brimquell_result_ends_with_one_line_and_shows_nothing(self):
        # Nothing may be written anywhere, the display not even asked (a
        # second copy's silence would hide the refusal).
        scratch = self.scratch_folder("bq-e2e-refused-")
        (scratch / "a folder").mkdir()
        table = [("a relative path", "answer.txt", "is not a full path"),
                 ("a path from the home folder", "~/answer.txt", "is not a full path"),
                 ("a step up", f"{scratch}/../answer.txt", "is not a full path"),
                 ("a trailing slash", f"{scratch}/new/", "names a folder"),
                 ("an existing folder", f"{scratch}/a folder", "names a folder"),
                 ("the root", "/", "names a folder")]
        before = files_under(scratch)
        for what, value, says in table:
            with self.subTest(what):
                env = dict(os.environ, BRIMQUELL_RESULT=value)
                code, lines, showed = run_to_its_end(self, 'exec "$P" x', env,
                                                     window_expected=False)
                self.assertEqual((code, showed), (0, False))
                self.assertEqual(lines, [f"Brimquell: BRIMQUELL_RESULT {says}: {value}"])
                self.assertEqual(files_under(scratch), before)

    def test_a_window_destroyed_from_outside_is_a_close(self):
        # The challenge window: the program ends with 0, writes nothing and hands back.
        with Launch() as run:
            run.leave_answer(b"earlier\r\n")
            run.type("5")
            sh("xdotool", "windowclose", run.window)
            code, active = run.wait_exit(timeout=5)
            self.assertEqual(code, 0, "exit code")
            self.assertEqual(run.answer_bytes(), b"earlier\r\n", "the answer file")
            self.assertTrue(active, "the caller is not active again")
            self.assertEqual(run.listing(), ["Brimquell", "RESULT.txt"], "left behind")
        # The error box alone: gone, the challenge stays and a later confirm works.
        with Launch() as run:
            path = run.leave_answer(b"old\r\n", read_only=True)
            run.type("19")
            run.click(CONFIRM)
            box = wait_for("the error dialog",
                           lambda: (error_boxes(run) or [None])[0])
            sh("xdotool", "windowclose", box)
            wait_for("the dialog to go", lambda: not error_boxes(run))
            # An end that the close would bring comes before a later refresh.
            run.round_trip()
            self.assertTrue(not gone(run.pid) and challenge_windows(run.pid),
                            "the challenge went with the box")
            os.chmod(path, 0o644)
            self.confirm_and_check(run, b"19\r\n")

    def test_escape_closes_the_fields_menu_and_the_buttons_click_after_it(self):
        # While the menu is up the keys are its own, whatever window has the
        # focus; a click after it reaches the buttons again.
        with Launch() as run:
            run.type("3")
            menu = open_edit_menu(run)
            xdotool("key", "Escape")
            wait_for("the menu to close", lambda: not x11.window_exists(menu) or "IsViewable"
                     not in sh("xwininfo", "-id", menu, check=False).stdout.decode())
            self.confirm_and_check(run, b"3\r\n")

    def test_with_the_fields_menu_open_any_close_from_outside_ends_the_program(self):
        # The menu is up and holds the pointer and the keys; the close is
        # still the form's own, and a later start is no second copy.
        closes = [(signal.Signals(sig).name, lambda run, sig=sig: os.kill(run.pid, sig))
                  for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
        closes += [("wmctrl -c", lambda run: sh("wmctrl", "-i", "-c", hex(run.window))),
                   ("xdotool windowclose", lambda run: sh("xdotool", "windowclose", run.window))]
        for name, close in closes:
            with self.subTest(name), Launch() as run:
                run.leave_answer(b"earlier\r\n")
                run.wait_challenge()
                run.type("5")
                open_edit_menu(run)
                close(run)
                code, _ = run.wait_exit(timeout=5)
                self.assertEqual(code, 0, "exit code")
                self.assertEqual(run.answer_bytes(), b"earlier\r\n", "the answer file")
        with Launch() as run:
            run.type("7")
            self.confirm_and_check(run, b"7\r\n")

    def test_sigterm_sigint_and_sighup_are_a_close(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name), Launch() as run:
                run.leave_answer(b"earlier\r\n")
                run.wait_challenge()
                run.type("5")
                os.kill(run.pid, sig)
                code, active = run.wait_exit(timeout=5)
                self.assertEqual(code, 0, "exit code")
                self.assertEqual(run.answer_bytes(), b"earlier\r\n", "the answer file")
                self.assertTrue(active, "the caller is not active again")
        with self.subTest("with the error box up"), Launch() as run:
            run.leave_answer(b"old\r\n", read_only=True)
            run.click(CONFIRM)
            wait_for("the error dialog", lambda: error_boxes(run))
            os.kill(run.pid, signal.SIGTERM)
            self.assertEqual(run.wait_exit(timeout=5), (0, True), "exit code, caller active")

    def test_a_signal_during_the_write_waits_until_the_answer_is_in_place(self):
        # strace sends SIGTERM as the program enters its first fsync: the signal
        # comes while the answer is on its way to the disk, and must neither
        # cut it nor lose it.
        log = self.scratch_folder() / "strace.log"
        at_fsync = ["strace", "-f", "-qq", "-o", str(log), "-e", "trace=fsync",
                    "-e", "inject=fsync:signal=TERM:when=1"]
        with Launch(wrapper=at_fsync, timeout=10) as run:
            run.type("23")
            run.click(CONFIRM)
            code, _ = run.wait_exit(timeout=10)
            self.assertIn("SIGTERM", log.read_text(), "strace sent no signal: no fsync?")
            self.assertEqual(code, 0, "exit code")
            self.assertEqual(run.answer_bytes(), b"23\r\n", "the answer")
            self.assertEqual(run.listing(), ["Brimquell", "RESULT.txt"], "left behind")

    def test_without_proc_the_answer_still_lands_beside_the_program(self):
        if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace here")
        elsewhere = self.scratch_folder("bq-e2e-cwd-")
        with Launch(cwd=elsewhere, wrapper=HIDE_PROC) as run:
            run.type("24")
            self.confirm_and_check(run, b"24\r\n")
            self.assertEqual(os.listdir(elsewhere), [], "written to the current directory")

    def test_started_from_a_descriptor_without_proc_confirm_fails_visibly_and_writes_nothing(self):
        # fexecve leaves no name of the program to find its folder by: the answer
        # has nowhere reliable to go, so it goes nowhere, and says so.
        if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace here")
        fexec = ("import os, sys\n"
                 "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                 "os.execve(fd, sys.argv[1:], os.environ)")
        elsewhere = self.scratch_folder("bq-e2e-cwd-")
        with Launch(cwd=elsewhere, wrapper=HIDE_PROC + [sys.executable, "-c", fexec]) as run:
            run.type("25")
            run.click(CONFIRM)
            box = wait_for("the error dialog",
                           lambda: (error_boxes(run) or [None])[0])
            self.wait_box_drawn(box)
            self.check_error_text(box, "Path not found.")
            xdotool("key", "Return")
            wait_for("the dialog to close", lambda: not error_boxes(run))
            self.assertEqual((os.listdir(elsewhere), run.listing()), ([], ["Brimquell"]),
                             "what was written")
            sh("wmctrl", "-i", "-c", hex(run.window))
            code, _ = run.wait_exit()
            self.assertEqual(code, 0, "exit code")

    def test_a_folder_swapped_for_a_link_after_the_start_still_gets_the_answer(self):
        top = self.scratch_folder("bq-e2e-swap-")
        folder, moved, target = top / "program", top / "program-moved", top / "where-they-want-it"
        folder.mkdir()
        target.mkdir()
        with Launch(folder=folder) as run:
            run.type("26")
            os.rename(folder, moved)
            os.symlink(target, folder)
            run.click(CONFIRM)
            code, _ = run.wait_exit()
            self.assertEqual(code, 0, "exit code")
            self.assertEqual(os.listdir(target), [], "the answer followed the link")
            self.assertEqual((moved / "RESULT.txt").read_bytes(), b"26\r\n",
                             "the answer in the program's own folder")

    def test_a_bind_mounted_answer_file_says_it_is_busy(self):
        if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount namespace here")
        source = self.scratch_folder("bq-e2e-src-") / "mounted"
        source.write_bytes(b"mounted\r\n")
        folder = Path(tempfile.mkdtemp(prefix="bq-e2e-busy-"))
        answer = folder / "RESULT.txt"
        answer.write_bytes(b"old\r\n")
        script = 'mount --bind "$1" "$2" && exec "$3"'
        with Launch(folder=folder, wrapper=["unshare", "-m", "--propagation", "private", "--",
                                            "sh", "-c", script, "sh", source, answer]) as run:
            run.type("27")

            def unmount():
                self.assertEqual(source.read_bytes(), b"mounted\r\n", "the mounted file")
                # --root: the path is the one the program sees, also from inside a chroot
                # (entering a mount namespace alone starts at its real root).
                sh("nsenter", "-t", run.pid, "-m", "--root", "umount", answer)
            self.error_dialog_then_retry(run, b"27\r\n", unmount, text="File busy.")

    def test_with_no_font_at_all_one_line_and_exit_code_0_and_any_one_face_still_works(self):
        tmp = self.scratch_folder("bq-e2e-fonts-")
        env = dict(os.environ, FONTCONFIG_FILE=str(fontconfig_listing(tmp, None)))
        out = subprocess.run([PROGRAM], env=env, timeout=5, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        lines = out.stderr.decode().splitlines()
        self.assertEqual(out.returncode, 0, "exit code; stderr %r" % lines)
        self.assertTrue(len(lines) == 1 and "font" in lines[0], "stderr: %r" % lines)
        self.assertFalse(challenge_windows(), "a window")
        # One face, and not the one the program asks for.
        faces = tmp / "faces"
        faces.mkdir()
        shutil.copy2("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", faces)
        env = dict(os.environ, FONTCONFIG_FILE=str(fontconfig_listing(tmp, faces)))
        with Launch(env=env) as run:
            self.assertGreater(run.ink_right_edge(run.wait_challenge()), 30, "no characters drawn")
            run.type("28")
            self.confirm_and_check(run, b"28\r\n")

    def test_a_caption_of_twenty_thousand_characters_and_more_shows_the_part_that_fits(self):
        # X coordinates are 16-bit: drawn whole, such a caption left the header blank.
        for caption in ("W" * 20000, "Ж" * 60000):
            with self.subTest(len(caption)), Launch(args=["1", caption]) as run:
                run.wait_challenge()
                s = run.shot("long-caption.png" if caption[0] == "W" else None)
                inked = [x for x in range(WIDTH) for y in range(25) if s.at(x, y) != PANEL_RGB]
                self.assertTrue(inked, "the header is blank")
                # Wider than the panel: ink from one edge to the other.
                self.assertTrue(min(inked) < 10 and max(inked) > WIDTH - 10,
                                "ink only from %d to %d" % (min(inked), max(inked)))
                run.type("29")
                self.confirm_and_check(run, b"29\r\n")

    def test_one_scripted_run_under_valgrind_memcheck_loses_nothing_and_makes_no_error(self):
        # The slowest case by far: one scripted run of each start, a user's
        # first (fontconfig set up, the faces found and kept) and the next
        # (the faces taken from the ones kept). Any memcheck error or
        # definitely lost block turns the exit code into 99; the logs stay
        # with the artefacts.
        screen.artifacts.mkdir(parents=True, exist_ok=True)
        env = dict(os.environ, XDG_CACHE_HOME=str(self.scratch_folder("bq-e2e-cache-")))
        for start in ("first", "next"):
            log = screen.artifacts / ("valgrind-%s-start.log" % start)
            memcheck = ["valgrind", "-s", "--leak-check=full", "--errors-for-leak-kinds=definite",
                        "--error-exitcode=99", "--num-callers=50", "--log-file=%s" % log,
                        "--suppressions=%s" % (Path(__file__).resolve().parent / "valgrind.supp")]
            with self.subTest(start), Launch(wrapper=memcheck, timeout=60, env=env) as run:
                first = run.wait_challenge(timeout=30).region(*IMAGE)
                run.type("4")
                run.click(REFRESH)
                wait_for("the new image", lambda: run.shot().region(*IMAGE) != first, timeout=30)
                run.type("2")
                run.click(CONFIRM)
                code, _ = run.wait_exit(timeout=60)
                report = log.read_text()
                summary = dict.fromkeys(l.split("== ", 1)[-1].strip()
                                        for l in report.splitlines()
                                        if "definitely lost:" in l or "ERROR SUMMARY" in l)
                print("    %s start: " % start + "; ".join(summary))
                self.assertEqual(code, 0, "memcheck found errors, see %s" % log)
                self.assertEqual(run.answer_bytes(), b"42\r\n", "the answer")

    def test_the_focused_button_shows_the_systems_focus_rectangle_and_at_rest_its_own_look(self):
        # As the Windows program's DrawFocusRect marks it: every other pixel of
        # a one-pixel frame two pixels inside the button inverted, the dots
        # from the button's corner, on the face and the glyph alike; the other
        # button, and both once the focus is back in the field, as at rest.
        buttons = [(210, 131, 33, 32), (251, 131, 32, 32)]  # in the window, at 96 ppi
        inset = 2

        def marked(pixels, width, height):
            out = list(pixels)
            for y in range(inset, height - inset):
                for x in range(inset, width - inset):
                    edge = x in (inset, width - inset - 1) or y in (inset, height - inset - 1)
                    if edge and (x + y) % 2 == 0:
                        out[y * width + x] = tuple(255 - c for c in out[y * width + x])
            return out

        with Launch() as run:
            run.wait_challenge()
            xdotool("mousemove", 0, 0)
            rest = [run.shot().region(*b) for b in buttons]
            for i, (key, focused) in enumerate([("Tab", 0), ("Tab", 1), ("Tab", None)]):
                xdotool("key", key)
                expected = [marked(rest[j], b[2], b[3]) if j == focused else rest[j]
                            for j, b in enumerate(buttons)]
                wait_for(f"{key} {i + 1}: the focus mark on button {focused}",
                         lambda: [run.shot().region(*b) for b in buttons] == expected)
                if focused == 0:
                    run.shot("focus-mark-refresh.png")

    def test_a_screen_reader_reads_the_named_tree_presses_the_buttons_and_never_the_challenge(self):
        # As orca and automation read it over AT-SPI: the application with its
        # dialog named as the task bar shows it, the prompt a label for the
        # field, the field an entry named by it with the typed text as its
        # text, the buttons push buttons named by their hints with a "click",
        # the picture an image that says what it is and never what it shows
        # (also when the challenge is a word the tree does hold).
        self.maxDiff = None
        shown = ["enabled", "sensitive", "showing", "visible"]

        def expected(typed, caret=None):
            def obj(role, name, states, relations=(), interfaces=("Accessible", "Component"),
                    children=(), **more):
                out = dict(role=role, name=name, description="", states=sorted(states),
                           relations=[list(r) for r in relations], attributes=[],
                           interfaces=sorted(interfaces), children=list(children))
                out.update(more)
                return out
            press = [["click", "Нажать", "", ""]]
            # pyatspi lists the application's own interface only by what it answers.
            return obj("application", TITLE, [], interfaces=["Accessible"], toolkit=TITLE,
                       children=[obj("dialog", TITLE, shown + ["active"], children=[
                           obj("label", PROMPT, shown,
                               relations=[("label for", [f"entry:{PROMPT}"])]),
                           obj("image", "Картинка с заданием", shown,
                               interfaces=["Accessible", "Component", "Image"], image=""),
                           obj("entry", PROMPT, shown + ["editable", "focusable", "focused",
                                                         "selectable text", "single line"],
                               relations=[("labelled by", [f"label:{PROMPT}"])],
                               interfaces=["Accessible", "Component", "Text"],
                               text=[typed, len(typed), len(typed) if caret is None else caret]),
                           obj("push button", REFRESH_HINT, shown + ["focusable"],
                               interfaces=["Accessible", "Action", "Component"], actions=press),
                           obj("push button", CONFIRM_HINT, shown + ["focusable"],
                               interfaces=["Accessible", "Action", "Component"], actions=press),
                       ])])

        def tree(env):
            out = atspi(env, "tree")
            return out and json.loads(out)

        def focused(node):
            here = [node["name"]] if "focused" in node["states"] else []
            return here + [n for c in node["children"] for n in focused(c)]

        # No bus: nothing loaded for it.
        with Launch() as run:
            self.assertFalse(loads_dbus(run.pid), "libdbus-1 loaded with no accessibility bus")
        for challenge in ("q7Zx=", TITLE):
            with self.subTest(challenge=challenge), accessibility_bus() as env, \
                    Launch(args=[challenge]) as run:
                out = wait_for("the application in the registry", lambda: atspi(env, "tree"))
                self.assertEqual(json.loads(out), expected(""), out)
                self.assertTrue(loads_dbus(run.pid))
                if challenge == "q7Zx=":
                    self.assertNotIn("q7Zx", out, "the challenge told over AT-SPI")
                for key, name in [("Tab", REFRESH_HINT), ("Tab", CONFIRM_HINT),
                                  ("shift+Tab", REFRESH_HINT), ("shift+Tab", PROMPT)]:
                    xdotool("key", key)
                    wait_for(f"{key}: the focus on {name!r}",
                             lambda: focused(tree(env)) == [name])
                run.type("42")
                wait_for("the typed answer as the entry's text",
                         lambda: tree(env) == expected("42"))
                xdotool("key", "Left")
                wait_for("the caret one character back", lambda: tree(env) == expected("42", 1))
                before = run.shot().region(*IMAGE)
                self.assertEqual(atspi(env, "press", REFRESH_HINT).strip(), "true")
                run.wait_new_image(before)
                self.assertEqual(tree(env), expected("42", 1), "after the refresh")
                self.assertEqual(atspi(env, "press", CONFIRM_HINT).strip(), "true")
                self.assertEqual(run.wait_exit()[0], 0)
                self.assertEqual(run.answer_bytes(), b"42\r\n")

    def test_orca_speaks_the_window_the_field_the_typed_keys_the_caret_and_each_button(self):
        with accessibility_bus() as env:
            orca = Orca(env)
            self.addCleanup(orca.close)
            orca.wait_listening()
            # The Russian letter on a key of its own, as on a Russian
            # keyboard: for a character its map lacks, xdotool binds a key
            # for the moment of the press and undoes it at once, and a key
            # still waiting behind the one before (handed to the registry
            # first) is then read with the binding already gone.
            sh("xmodmap", "-e", "keycode 202 = Cyrillic_zhe Cyrillic_ZHE")
            self.addCleanup(sh, "xmodmap", "-e", "keycode 202 =")
            with Launch() as run:
                orca.wait_said(["Brimquell dialog.", f"{PROMPT} entry."], "the start")
                # A digit and a letter of the interface's Russian, each echoed.
                run.type("1")
                orca.wait_said(["1 "], "the typed digit")
                xdotool("key", "Cyrillic_zhe")
                orca.wait_said(["ж "], "the typed letter")
                xdotool("key", "Left")
                orca.wait_said(["ж"], "the character the caret moved to")
                for name in (REFRESH_HINT, CONFIRM_HINT):
                    xdotool("key", "Tab")
                    orca.wait_said(["tab ", f"{name} push button."], f"Tab to {name!r}")
                xdotool("key", "Tab")
                orca.wait_said(["tab ", f"{PROMPT} entry 1ж."], "Tab back to the field")
            print("\n  orca said: " + repr(orca.speech()), file=sys.stderr)

    def test_in_a_locale_with_a_decimal_comma_xft_dpi_keeps_its_point(self):
        # The input method needs the user's character type (LC_CTYPE) and
        # nothing more: numbers are still read the C way, so 143.6 is 144 ppi
        # in Russian too, not 143 as a comma locale's numbers would make it.
        with desktop_density(143.6), Launch(env=dict(os.environ, LC_ALL="ru_RU.UTF-8")) as run:
            self.assertEqual(geometry(run.window)[2:], (429, 254))


class NoWindowManagerCases(shared_cases.SharedNoWindowManagerCases, LinuxCase):
    """Cases on a display with no window manager: nothing moves the focus or
    the windows but the program itself."""

    driver = LinuxDriver()

    def test_no_wm_focus_in_the_answer_field_and_the_caller_gets_it_back(self):
        with Launch() as run:
            self.assertEqual(geometry(run.window), (280, 300, WIDTH, HEIGHT), "the window")
            run.wait_challenge()
            # Keys must reach the field with the pointer far away from the window.
            xdotool("mousemove", 5, 5)
            run.type("12")
            self.confirm_and_check(run, b"12\r\n", caller_active=True)

    def test_no_wm_the_header_drag_moves_the_window(self):
        with Launch() as run:
            run.wait_challenge()
            x0, y0 = run.origin()
            run.drag(HEADER, (100, 50), 1)
            run.wait_origin((x0 + 100, y0 + 50), "drag")
            run.drag(HEADER, (-30, -20), 2)
            run.wait_origin((x0 + 70, y0 + 30), "middle drag")
            run.type("5")
            self.confirm_and_check(run, b"5\r\n")

    def test_no_wm_the_error_box_takes_the_keys_and_a_retry_works(self):
        with Launch() as run:
            path = run.leave_answer(b"old\r\n", read_only=True)
            run.type("14")
            # Without a manager a click moves no focus: the keys stay with the caller
            # unless the box takes them.
            xdotool("windowfocus", run.caller)
            run.click(CONFIRM)
            wait_for("the error dialog", lambda: error_boxes(run))
            # Away from both windows: the key reaches the box only if it has the focus.
            # The server takes the move before the key, as xdotool sent them.
            xdotool("mousemove", 5, 5)
            xdotool("key", "Return")
            wait_for("the dialog to close", lambda: not error_boxes(run))
            os.chmod(path, 0o644)
            self.confirm_and_check(run, b"14\r\n")

    def test_no_wm_hostile_frame_extents_on_the_caller_count_as_none(self):
        # Without a manager the caller's frame is whatever it writes itself.
        for extents in ([-2147483648] * 4, [2147483647, 0, 0, 0], [0, 0, 5000, 0]):
            with self.subTest(extents=extents), Launch(frame_extents=extents) as run:
                x, y, _, _ = geometry(run.window)
                self.assertEqual((x, y), (run.caller_rect[0] + 80, run.caller_rect[1] + 150),
                                 "where the window is")
                self.confirm_and_check(run, b"\r\n")

    def test_on_a_plain_xvfb_without_xft_dpi_the_window_has_its_designed_size(self):
        # Xvfb says 100 dpi from its screen's millimetres, and no desktop set
        # Xft.dpi: the program takes 96, as GTK and Qt beside it do.
        with x11.private_server() as (env, _), launch.ProgramCopy(PROGRAM) as copy:
            self.assertIn("100x100 dots per inch", sh("xdpyinfo", env=env).stdout.decode())
            self.assertEqual(sh("xrdb", "-query", env=env).stdout, b"", "no resources at all")
            program = subprocess.Popen([copy.exe], env=env, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
            window = wait_for("the window", lambda: challenge_windows(env=env))[0]
            info = sh("xwininfo", "-id", window, env=env).stdout.decode()
            size = [int(line.split(":")[1]) for line in info.splitlines()
                    if line.strip().startswith(("Width:", "Height:"))]
            self.assertEqual(size, [WIDTH, HEIGHT])

    def test_no_wm_beside_a_caller_at_the_edge_the_window_moves_just_onto_the_screen(self):
        # No manager pulls a window back onto the screen here. (caller, where
        # the window goes): partly off the top beside it, down to the top
        # edge; in the bottom-right corner, where no part of it would show,
        # into that corner.
        table = [("partly-off", "300x200+200+-200", (280, 0)),
                 ("corner", "100x60+1180+964", (SCREEN[0] - WIDTH, SCREEN[1] - HEIGHT))]
        for what, spec, where in table:
            with self.subTest(what), Launch(geometry_spec=spec) as run:
                self.assertEqual(geometry(run.window), where + (WIDTH, HEIGHT), "the window")
                left, top = where[0] + IMAGE[0], where[1] + IMAGE[1]
                screen.wait_challenge((left, top, IMAGE[2], IMAGE[3]))
                screen.grab((0, 0) + SCREEN, "no-wm-%s-caller.png" % what)
                run.type("3")
                self.confirm_and_check(run, b"3\r\n")

    def test_on_the_second_x_screen_the_window_is_on_that_screen(self):
        # (caller or none, where the window goes): the place beside a caller
        # in the corner is off the 800 x 600 screen, and the window goes into
        # that screen's corner; without a caller the middle is that screen's,
        # not the first one's.
        table = [("corner caller", dict(geometry_spec="100x60+690+530"),
                  (800 - WIDTH, 600 - HEIGHT)),
                 ("no caller", dict(caller=False), ((800 - WIDTH) // 2, (600 - HEIGHT) // 2))]
        with x11.private_server(["1280x1024x24", "800x600x24"]) as (env, _):
            with on_display(env["DISPLAY"] + ".1"):
                for what, options, where in table:
                    with self.subTest(what), Launch(**options) as run:
                        self.assertEqual(geometry(run.window), where + (WIDTH, HEIGHT),
                                         "the window")
                        run.wait_challenge()
                        screen.grab((0, 0, 800, 600), "second-screen-%s.png" % what.split()[0])
                        run.type("4")
                        self.confirm_and_check(run, b"4\r\n")

    def test_the_first_window_of_a_fresh_desktop_opens_in_the_middle(self):
        # A manager that has not named an active window yet: its own focus
        # window holds the X focus, and is no caller.
        with x11.private_server() as (env, _):
            manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (manager.kill(), manager.wait()))
            with on_display(env["DISPLAY"]):
                wait_for("openbox", lambda: "window id" in x11.root_property(
                    "_NET_SUPPORTING_WM_CHECK"), timeout=30)
                # As in a session, the first window comes once its start-up is over.
                sh(FIXTURE, "wm-ready")
                self.assertIn("not found", x11.root_property("_NET_ACTIVE_WINDOW"))
                with Launch(caller=False) as run:
                    x, y, _, _ = geometry(run.window)
                    self.assertEqual((x, y), ((SCREEN[0] - WIDTH) // 2, (SCREEN[1] - HEIGHT) // 2),
                                     "where the window is")
                    run.type("6")
                    run.click(CONFIRM)
                    code, _ = run.wait_exit()
                    self.assertEqual((code, run.answer_bytes()), (0, b"6\r\n"))

    def test_properties_left_by_a_manager_that_has_gone_count_for_nothing(self):
        # A manager killed in the middle of a session leaves its check
        # naming a window that is no more, and _NET_ACTIVE_WINDOW 0 (metacity
        # sets it so once the window it last named has closed): the caller is
        # the focused window, as with no manager at all.
        with x11.private_server() as (env, _):
            manager = subprocess.Popen(["metacity", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: manager.poll() is None and (manager.kill(), manager.wait()))
            # A client that stays, or the server would reset (and clear the
            # root's properties) once the manager's connection goes.
            stay = subprocess.Popen(["xprop", "-root", "-spy", "WM_NAME"], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (stay.kill(), stay.wait()))
            with on_display(env["DISPLAY"]):
                wait_for("metacity", lambda: "window id" in x11.root_property(
                    "_NET_SUPPORTING_WM_CHECK"))
                sh(FIXTURE, "wm-ready")
                other = subprocess.Popen([FIXTURE, "window", "bq-other"], stdout=subprocess.PIPE)
                other.stdout.readline()
                other.kill()
                other.wait()
                wait_for("no active window", lambda: "0x0" in x11.root_property(
                    "_NET_ACTIVE_WINDOW"))
                manager.kill()
                manager.wait()
                self.assertIn("window id", x11.root_property("_NET_SUPPORTING_WM_CHECK"))
                for spec in ("400x300+200+150", "300x200+600+500"):
                    with self.subTest(caller=spec), Launch(geometry_spec=spec) as run:
                        self.assertEqual(geometry(run.window)[:2], (run.caller_rect[0] + 80,
                                         run.caller_rect[1] + 150), "where the window is")
                        if spec == "400x300+200+150":
                            screen.grab((0, 0) + SCREEN, "manager-gone.png")
                        run.type("8")
                        self.confirm_and_check(run, b"8\r\n")

    def test_the_display_going_away_ends_the_program_with_code_0(self):
        # A server of its own, so that it can be taken away.
        with x11.private_server() as (env, server), launch.ProgramCopy(PROGRAM) as copy:
            program = subprocess.Popen([copy.exe], env=env, stderr=subprocess.PIPE)
            self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
            try:
                wait_for("the window", lambda: challenge_windows(env=env))
            except AssertionError:
                program.kill()
                raise AssertionError("no window on %s; exit %r, stderr %r" % (
                    env["DISPLAY"], program.wait(), program.stderr.read()))
            x11.end_server(server, env["DISPLAY"][1:])
            code = program.wait(timeout=5)
            lines = program.stderr.read().decode().splitlines()
            self.assertEqual(code, 0, "exit code")
            self.assertTrue(len(lines) == 1 and "display" in lines[0], "stderr: %r" % lines)

    def test_a_display_that_never_answers_still_ends_with_a_close_signal(self):
        # A caller that gives up on a frozen desktop (or a dead forwarded
        # display) cancels the program: SIGTERM, SIGINT or SIGHUP while it
        # waits for the server's first answer ends it, exit 0, nothing written.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(sig).name), x11.mute_server() as (display, asked), \
                    launch.ProgramCopy(PROGRAM) as copy:
                program = subprocess.Popen([copy.exe], env=dict(os.environ, DISPLAY=display),
                                           stderr=subprocess.PIPE)
                self.addCleanup(lambda p=program: p.poll() is None and (p.kill(), p.wait()))
                wait_for("the program's connection request", asked)
                program.send_signal(sig)
                try:
                    code = program.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
                    raise AssertionError("still waiting for the server 5 s after the signal") \
                        from None
                self.assertEqual(code, 0, "exit code; stderr %r" % program.stderr.read())
                self.assertEqual(copy.listing(), ["Brimquell"], "what was written")

    def test_a_copy_left_from_a_gone_server_does_not_stop_one_on_a_new_server_of_its_number(self):
        # A display number is handed out again once its server is gone, while a
        # copy that ran there may still be ending (two test runs on one machine
        # did this): the one-copy check is a question to the server, never
        # something kept under the display's name.
        with x11.private_server() as (env, server), launch.ProgramCopy(PROGRAM) as old, \
                launch.ProgramCopy(PROGRAM) as new:
            stale = subprocess.Popen([old.exe], env=env, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: stale.poll() is None and (stale.kill(), stale.wait()))
            wait_for("the first window", lambda: windows_named(TITLE, env=env))
            stale.send_signal(signal.SIGSTOP)  # still there, ending no time soon
            x11.end_server(server, env["DISPLAY"][1:])
            started = time.time()
            again = subprocess.Popen(["Xvfb", env["DISPLAY"], "-nolisten", "tcp"],
                                     stderr=subprocess.DEVNULL)
            x11.record_server(env["DISPLAY"][1:], again, started)
            self.addCleanup(x11.end_server, again, env["DISPLAY"][1:], started)
            # A new server starts slowly on a busy machine; one that ended
            # found the number taken (another run's server got it first).
            wait_for("the server again on " + env["DISPLAY"], lambda: again.poll() is not None
                     or subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL).returncode == 0, 30)
            self.assertIsNone(again.poll(), "the new server on %s ended" % env["DISPLAY"])
            program = subprocess.Popen([new.exe], env=env, stderr=subprocess.PIPE)
            self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
            try:
                wait_for("the window on the new server",
                         lambda: program.poll() is not None or windows_named(TITLE, env=env))
            finally:
                stale.kill()
                stale.wait()
            self.assertIsNone(program.poll(), "the new copy ended: stderr %r" % (
                program.stderr.read() if program.poll() is not None else b""))


    def test_every_ending_has_exit_code_0(self):
        # (what, the shell line, faces for fontconfig or None, how it ends:
        # True with the window, False with no window, None either; with no
        # window, what the one line on stderr says, or None for no check).
        table = [
            ("stderr a pipe whose reader has gone, no display",
             'unset DISPLAY; "$P" x 2>&1 | true; exit ${PIPESTATUS[0]}', None, False, None),
            # A name that breaks the line still leaves one line.
            ("no display, its name with line breaks", 'DISPLAY=$\':7\\nx\\r\' exec "$P" x', None,
             False, "cannot open the X display"),
            ("ulimit -v 25000", 'ulimit -v 25000; exec "$P" x', None, None, None),
            ("ulimit -v 35000", 'ulimit -v 35000; exec "$P" x', None, None, None),
            ("ulimit -v 45000", 'ulimit -v 45000; exec "$P" x', None, None, None),
            # As another user, faces fontconfig lists but the user cannot read.
            ("the designed face unreadable, another left",
             'exec %s "$P" x' % AS_NOBODY, {"DejaVuSans": "0600", "DejaVuSerif": "ok"}, True, None),
            ("the designed face truncated, another left",
             'exec %s "$P" x' % AS_NOBODY, {"DejaVuSans": "truncated", "DejaVuSerif": "ok"}, True,
             None),
            ("the only face unreadable", 'exec %s "$P" x' % AS_NOBODY, {"DejaVuSans": "0600"},
             False, "font"),
        ]
        for what, line, faces, window, says in table:
            with self.subTest(what):
                env = None
                if faces:
                    env = dict(os.environ, FONTCONFIG_FILE=str(face_folder(self, faces)))
                code, lines, showed = run_to_its_end(self, line, env,
                                                     window_expected=window is not False)
                self.assertEqual(code, 0, "exit code; stderr %r" % lines[-3:])
                if window is not None:
                    self.assertEqual(showed, window, "the window; stderr %r" % lines[-3:])
                if says:
                    self.assertTrue(len(lines) == 1 and says in lines[0], "stderr: %r" % lines)

    def test_a_close_signal_in_the_first_moments_ends_it_with_exit_code_0_and_nothing_written(self):
        # A caller that starts the program and cancels at once. SIGTERM at
        # moments counted from the dynamic loader's end (its library cache
        # unmapped, just before the first initialiser), before the handlers
        # exist: the signal waits for them and ends the run as a close. A
        # run where the program's own start had not yet begun when the
        # signal was sent (its heap not grown: on a busy machine it can still
        # be inside the loader's work then) is run again, since there the
        # signal still kills it and nothing of the program's can help.
        # (microseconds after the loader; 10 runs each)
        moments = [0, 50, 100, 200]
        with launch.ProgramCopy(PROGRAM) as copy:
            for moment in moments:
                with self.subTest(moment=moment):
                    runs, early = 0, 0
                    while runs < 10:
                        run = subprocess.run([FIXTURE, "signal-after", "--after-loader", str(moment),
                                              "--", str(copy.exe), "x"], stdout=subprocess.PIPE,
                                             stderr=subprocess.PIPE, timeout=30)
                        report = dict(line.split(" ", 1)
                                      for line in run.stdout.decode().splitlines())
                        # On a busy machine the fixture's look at the maps can
                        # miss the loader's cache (any program, 1 run in 20
                        # here): a run it could not time is run again.
                        missed = run.returncode == 2 and b"never saw the loader" in run.stderr
                        if not missed:
                            self.assertEqual(run.returncode, 0, "the fixture: %r" % run.stderr)
                        if missed or report["started"] == "no":
                            early += 1
                            self.assertLess(early, 100, "the signal never came once the program's "
                                            "own start had begun")
                            continue
                        runs += 1
                        self.assertEqual(report.get("exit", "signal " + report.get("signal", "?")),
                                         "0", "how it ended, SIGTERM sent %s us after the exec, "
                                         "the loader done after %s us" % (report["sent-us"],
                                                                          report["loader-us"]))
                        self.assertEqual((run.stderr, copy.answer_bytes()), (b"", None),
                                         "stderr, answer")

    def test_started_with_the_standard_descriptors_closed_the_window_stays_and_answers(self):
        # A configuration fontconfig warns about: its warning is the first
        # line written to stderr, which must not land in a pipe of the
        # program's own (there it was read as a close request).
        tmp = self.scratch_folder("bq-e2e-fds-")
        conf = tmp / "warns.conf"
        conf.write_text('<?xml version="1.0"?>\n<fontconfig><include>/etc/fonts/fonts.conf'
                        '</include><no-such-element/></fontconfig>\n')
        env = dict(os.environ, FONTCONFIG_FILE=str(conf))
        closed = ["bash", "-c", 'exec "$0" "$@" <&- >&- 2>&-']
        with Launch(wrapper=closed, env=env) as run:
            run.wait_challenge()
            run.type("31")
            self.confirm_and_check(run, b"31\r\n")

    def test_a_fifo_among_the_fonts_does_not_hold_a_close_or_the_end(self):
        # fontconfig's thread blocks for good opening the FIFO. (what, a
        # signal a moment after the start or None, how long the end may take)
        tmp = self.scratch_folder("bq-e2e-fifo-")
        faces = tmp / "faces"
        faces.mkdir()
        shutil.copy2("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", faces)
        os.mkfifo(faces / "evil.ttf")
        env = dict(os.environ, FONTCONFIG_FILE=str(fontconfig_listing(tmp, faces)))
        for what, sig, within in [("SIGTERM", signal.SIGTERM, 2.5), ("nothing", None, 9)]:
            with self.subTest(what), launch.ProgramCopy(PROGRAM) as copy:
                started = time.monotonic()
                program = subprocess.Popen([copy.exe], env=env, stderr=subprocess.PIPE)
                self.addCleanup(lambda p=program: p.poll() is None and (p.kill(), p.wait()))
                if sig:
                    wait_for("the program's window", lambda: challenge_windows(program.pid))
                    program.send_signal(sig)
                try:
                    code = program.wait(timeout=within)
                except subprocess.TimeoutExpired:
                    raise AssertionError("still running %.1f s after the start" % within)
                lines = program.stderr.read().decode().splitlines()
                self.assertEqual(code, 0, "exit code; stderr %r" % lines)
                if not sig:
                    self.assertTrue(len(lines) == 1 and "font" in lines[0], "stderr: %r" % lines)
                    print("    gave up on fonts after %.1f s" % (time.monotonic() - started))


class QuickClickCases(LinuxCase):
    """Under managers whose move, once begun, waits for a release that has
    already been and takes the next key to end (xfwm4, icewm)."""

    def test_quick_clicks_on_the_header_lose_no_key(self):
        with Launch() as run:
            run.wait_challenge()
            before = run.origin()
            for digit in "12345678":
                run.click(HEADER)
                run.type(digit)
            self.assertEqual(run.origin(), before, "the window moved")
            run.shot("quick-clicks-%s.png" % wm_name())
            self.confirm_and_check(run, b"12345678\r\n")

    def test_the_header_still_moves_the_window(self):
        with Launch() as run:
            run.wait_challenge()
            x0, y0 = run.origin()
            run.drag(HEADER, (100, 50))
            wait_for("the window where the drag left it", lambda: run.origin() == (x0 + 100, y0 + 50))
            run.type("5")
            self.confirm_and_check(run, b"5\r\n")


class UnframedExtentsCases(LinuxCase):
    """i3: a client sits at an offset inside a frame, and no _NET_FRAME_EXTENTS
    says so."""

    def test_i3_the_window_opens_80_150_from_the_callers_frame(self):
        with Launch() as run:
            self.assertIn("not found", sh("xprop", "-id", run.caller,
                                          "_NET_FRAME_EXTENTS").stdout.decode())
            cx, cy = geometry(run.caller)[:2]
            fx, fy = x11.frame_geometry(run.caller)[:2]
            self.assertNotEqual((cx, cy), (fx, fy), "the caller is at an offset in its frame")
            frame = x11.frame_geometry(run.window)
            wait_for("the window 80/150 from the caller's frame at %d,%d (it is at %r)"
                     % (fx, fy, frame[:2]),
                     lambda: x11.frame_geometry(run.window)[:2] == (fx + 80, fy + 150))
            self.assertEqual(geometry(run.window)[:2], (fx + 80, fy + 150), "the client")
            run.wait_challenge()
            screen.grab((0, 0) + SCREEN, "i3-beside-the-caller.png")
            run.type("9")
            self.confirm_and_check(run, b"9\r\n")


class ThreadSanitizerCases(LinuxCase):
    """The program built with ThreadSanitizer, through what its threads share
    with the main one: fontconfig's thread at the start, the input method
    server's side while the server is stopped and resumed, the close signal.
    Any report ends the program at once with exit code 66 and fails the case
    with the report, read from its log."""

    TSAN_BUILD = cases.ROOT / "build" / "tsan"

    @classmethod
    def setUpClass(cls):
        # Built here, beside the suite's other parts, not before the suites:
        # the build of the program alone costs a part less than it would
        # cost the whole run in front of them.
        for step in (["cmake", "--preset", "tsan"],
                     ["cmake", "--build", "--preset", "tsan", "--parallel", "4"]):
            out = subprocess.run(step, cwd=cases.ROOT, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=300)
            if out.returncode != 0:
                raise AssertionError("%s failed:\n%s" % (" ".join(step),
                                                          out.stdout.decode(errors="replace")))

    @staticmethod
    def check_no_report(log, from_failure=False):
        """Fails with whatever ThreadSanitizer wrote (a file per process, log.<pid>)."""
        report = "".join(f.read_text(errors="replace")
                         for f in sorted(log.parent.glob(log.name + ".*")))
        if report:
            failure = AssertionError("ThreadSanitizer reported (%s.*):\n%s" % (log, report))
            if from_failure:
                raise failure from None
            raise failure

    def test_a_start_typing_a_paste_a_stopped_input_method_and_a_close_signal_race_nowhere(self):
        screen.artifacts.mkdir(parents=True, exist_ok=True)
        log = screen.artifacts / "tsan"
        for old in log.parent.glob(log.name + ".*"):
            old.unlink()
        env = dict(os.environ, LC_ALL="C.UTF-8", XMODIFIERS="@im=uim",
                   TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:"
                                "log_path=%s" % log)
        server = uim_server(self)
        try:
            with on_the_clipboard(b"56"), \
                    Launch(program=self.TSAN_BUILD / "Brimquell", env=env, timeout=30) as run:
                run.wait_challenge(timeout=30)
                run.type("12")
                run.round_trip()
                # Stopped with a key on its way, and resumed: it answers late.
                server.send_signal(signal.SIGSTOP)
                before = run.field()
                run.type("3")
                server.send_signal(signal.SIGCONT)
                run.wait_field_change(before, "the 3 in the answer field")
                # Stopped until the window gives the server up and types the
                # key itself; resumed, the server's thread finds itself given up.
                server.send_signal(signal.SIGSTOP)
                before = run.field()
                run.type("4")
                run.wait_field_change(before, "the 4, typed without the stopped server")
                server.send_signal(signal.SIGCONT)
                xdotool("key", "ctrl+v")
                # The field read back through PRIMARY, which the program owns
                # once all of it is selected.
                def field_text():
                    xdotool("key", "ctrl+a")
                    read = sh("xclip", "-o", "-selection", "primary", check=False)
                    return read.returncode == 0 and read.stdout == b"123456"
                wait_for("123456 in the answer field", field_text)
                os.kill(run.pid, signal.SIGTERM)
                code, active = run.wait_exit(timeout=30)
                self.assertEqual((code, run.answer_bytes(), active), (0, None, True),
                                 "exit code, answer, caller active")
        except Exception:
            # A report ended the program: it, not what went missing after it.
            self.check_no_report(log, from_failure=True)
            raise
        self.check_no_report(log)

    def test_b_an_input_method_server_that_dies_or_stops_races_nowhere(self):
        # The server's thread may be inside Xlib as the program ends (a
        # resumed server answers late): the end must not pull Xlib's locks
        # from under it.
        screen.artifacts.mkdir(parents=True, exist_ok=True)
        log = screen.artifacts / "tsan-input-method"
        for old in log.parent.glob(log.name + ".*"):
            old.unlink()
        env = dict(os.environ, TSAN_OPTIONS="halt_on_error=1:exitcode=66:"
                                            "second_deadlock_stack=1:log_path=%s" % log)
        try:
            self.check_input_method_dies_or_stops(self.TSAN_BUILD / "Brimquell", env)
        except Exception:
            self.check_no_report(log, from_failure=True)
            raise
        self.check_no_report(log)


class PlacementCases(shared_cases.SharedPlacementCases, LinuxCase):
    """The monitors set up by RandR, on Xorg's dummy driver, with no manager."""

    driver = LinuxDriver()


def wm_name():
    return sh("wmctrl", "-m").stdout.decode().split("\n")[0].split()[1].lower()


@contextlib.contextmanager
def cache_of_its_own():
    """The programs of every part keep what they keep (the faces found) in a
    cache folder of the run's own, not in the runner's home; gone after it."""
    folder = tempfile.mkdtemp(prefix="bq-e2e-cache-")
    try:
        yield {"XDG_CACHE_HOME": folder}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(cases.run_suite(__file__, "linux", [
        # One part: its error boxes are compared with the ones its earlier cases showed.
        cases.Part("wm", WindowManagerCases),
        cases.Part("nowm", NoWindowManagerCases, window_manager=None),
        cases.Part("monitors", PlacementCases, window_manager=None, monitors=True),
        cases.Part("i3", UnframedExtentsCases, window_manager="i3"),
        cases.Part("xfwm4", QuickClickCases, window_manager="xfwm4"),
        cases.Part("icewm", QuickClickCases, window_manager="icewm"),
        cases.Part("tsan", ThreadSanitizerCases),
    ], required=[PROGRAM, FIXTURE], prepare=cache_of_its_own))
