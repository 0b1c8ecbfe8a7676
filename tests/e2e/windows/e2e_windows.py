#!/usr/bin/env python3
"""End-to-end tests of the Windows program under Wine, Xvfb and xdotool.

The outer run boots a private Wine prefix once, then runs the cases in
parts, each on its own virtual display (see tests/e2e/common): with openbox
(most cases), without a window manager, where the foreground hand-back can
be told from its absence, and the code-page cases again under each other
code page and font set (FOCUSED_RUNS). Each case runs a fresh copy of Brimquell.exe
from its own temporary folder, started by the caller fixture (bq-caller.exe)
with an exact raw command line. Screenshots go to build/artifacts/windows/.
"""
import contextlib
import errno
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from common import cases, launch, screen, shared_cases, x11  # noqa: E402
from common.process import wait_for  # noqa: E402
from common.x11 import windows_named, xdotool  # noqa: E402

BUILD = cases.ROOT / "build" / "windows"
PROGRAM = BUILD / "Brimquell.exe"
FIXTURE = BUILD / "bq-caller.exe"
CANVAS_CHECK = BUILD / "bq-canvas-check.exe"
MSAA_PROBE = BUILD / "bq-msaa-probe.exe"
# The bitmap faces of Debian's fonts-wine, fetched by scripts/install-deps
# without installing the package (installed, Wine would use its fonts in
# every prefix, and one prefix must have none).
FON_FILES = cases.ROOT / "build" / "deps" / "fonts-wine"
REFRESH_HINT = "Обновить изображение"
# The keys the caller fixture's "keys" presses by name (with ctrl+ or shift+).
KEY_NAMES = {"Left", "Right", "Home", "End", "BackSpace", "Delete", "Tab", "Return", "space",
             "Escape"}

HEADER_RGB = (91, 123, 178)  # the panels' colour
DEFAULT_CAPTION = "Решите уравнение:"
CALLER_RECT = (100, 80, 500, 400)  # left, top, width, height

# The code pages and font sets the code-page cases also run under (prefix
# "plain": no Windows fonts; "fon": the bitmap faces in windows/Fonts, as on
# Windows), each with a locale that gives Wine that ANSI code page. The whole
# suite runs once, in the plain prefix under C.UTF-8 (1252).
LOCALES = {1252: "en_US.UTF-8", 1251: "ru_RU.UTF-8", 932: "ja_JP.UTF-8", 65001: "hi_IN.UTF-8"}
FOCUSED_RUNS = [("plain", 1251), ("plain", 932), ("plain", 65001),
                ("fon", 1252), ("fon", 1251), ("fon", 932), ("fon", 65001)]
# An answer of characters each code page holds, and the codec of its bytes.
ANSWERS = {1252: ("Café Ø", "cp1252"), 1251: ("Жёлтый ответ", "cp1251"),
           932: ("日本 Жё ｱ", "cp932"), 65001: ("日本 Жё Café", "utf-8")}

# A text each code page holds, and bytes that are no character of it: in the
# challenge, one cell per character and one per such byte.
CELL_TEXTS = {1252: ("Café 5Ø", b""), 1251: ("Жёлтый 5", b""),
              932: ("日本Жё5ｱ", b"\x82\xff"), 65001: ("日本Жё5é", b"\xff\x80\xe2\x82")}

# Set for each part from what the outer run prepared (see around_part).
WORK = None
WINE_ENV = None
# Who runs Wine: nothing, or a command that runs it as another user.
WINE_AS = []
LABEL = "plain-1252"  # the part's prefix and code page, in artefact names


def winpath(path):
    return "Z:" + str(path).replace("/", "\\")


def wine_env(prefix, **extra):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    env.update(extra)
    return env


def wine(*args, timeout=20, env=None):
    return subprocess.run([*WINE_AS, "wine", *map(str, args)], env=env or WINE_ENV, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def report(output):
    """The fixture's "key value ..." lines as (key, [values]) pairs."""
    lines = output.decode("utf-8", "replace").splitlines() if isinstance(output, bytes) else output
    return [(w[0], w[1:]) for w in (line.split() for line in lines) if w]


def unhex(value):
    return "" if value == "-" else bytes.fromhex(value).decode("utf-8")


def fixture(*args, timeout=20):
    return report(wine(FIXTURE, *args, timeout=timeout).stdout)


# What the MSAA probe prints as words: the roles and the state bits it reports.
MSAA_ROLES = {9: "window", 10: "client", 16: "pane", 18: "dialog", 40: "graphic",
              41: "static text", 42: "text", 43: "push button"}
MSAA_STATES = {0x1: "unavailable", 0x4: "focused", 0x8: "pressed", 0x40: "read-only",
               0x8000: "invisible", 0x100000: "focusable"}


def msaa(*args, timeout=30):
    """The probe's report (tests/e2e/windows/msaa_probe.cpp) as (key, [values]) pairs."""
    return report(wine(MSAA_PROBE, *args, timeout=timeout).stdout)


def msaa_text(value):
    # "!" and the HRESULT: the object would not say.
    return value if value.startswith("!") else unhex(value)


def msaa_tree(lines):
    """The probe's nodes as one nested structure: each (role, name, value,
    description, help, default action, states, children)."""
    roots, path = [], []
    for key, v in lines:
        if key != "node":
            continue
        fields = dict(zip(v[1::2], v[2::2]))
        depth, role, state = int(v[0]), int(fields["role"]), int(fields["state"], 16)
        states = ("?",) if state == 0xFFFFFFFF else tuple(
            name for bit, name in sorted(MSAA_STATES.items()) if state & bit)
        node = (MSAA_ROLES.get(role, str(role)), msaa_text(fields["name"]),
                msaa_text(fields["value"]), msaa_text(fields["description"]),
                msaa_text(fields["help"]), msaa_text(fields["action"]), states, [])
        del path[depth:]
        (path[-1][7] if path else roots).append(node)
        path.append(node)
    return roots


def ansi_code_page():
    return f"cp{dict(fixture('acp'))['acp'][0]}"


def ocr(rect, name):
    """The Russian text tesseract reads in a screen rectangle, scaled up four
    times (small screen type reads badly at its own size); the crop is kept
    among the artefacts."""
    screen.grab(rect, name)
    crop = screen.artifacts / name
    subprocess.run(["convert", str(crop), "-scale", "400%", str(crop)], check=True, timeout=20)
    out = subprocess.run(["tesseract", str(crop), "-", "-l", "rus", "--psm", "7"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return " ".join(out.stdout.decode("utf-8", "replace").split())


def fill_up(path, leave=0):
    """Writes `path` until its file system is full, then gives back `leave` bytes."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        chunk = 1 << 16
        while chunk:
            try:
                os.write(fd, b"\0" * chunk)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                chunk //= 2
    finally:
        os.close(fd)
    if leave:
        os.truncate(path, max(0, path.stat().st_size - leave))


class Window:
    """What the fixture's inspect reports about the program's window."""

    def __init__(self, lines):
        self.children = []
        self.focus = None
        self.found = False
        for key, v in lines:
            if key == "window" and v[0] != "none":
                self.found = True
                self.left, self.top, right, bottom = map(int, v)
                self.width, self.height = right - self.left, bottom - self.top
            elif key == "client":
                self.client = tuple(map(int, v))
            elif key == "style":
                self.style, self.exstyle = int(v[0], 16), int(v[2], 16)
            elif key == "title":
                self.title, self.visible = unhex(v[0]), v[2] == "1"
                self.foreground, self.topmost = v[4] == "1", v[6] == "1"
            elif key == "focus":
                self.focus = v[0]
                self.focus_text = unhex(v[2]) if len(v) > 2 else ""
            elif key == "owner":
                self.owner = (v[0], unhex(v[2]), v[4] == "1")
            elif key == "workarea":
                self.workarea = tuple(map(int, v))
            elif key == "child":
                self.children.append((v[0], *map(int, v[1:5]), unhex(v[-1])))

    @property
    def rect(self):
        return (self.left, self.top, self.width, self.height)

    def child(self, cls, index=0):
        return [c for c in self.children if c[0] == cls][index]

    def header_caption(self):
        # The header is the panel at the top-left corner.
        return next(c[5] for c in self.children if c[0] == "BrimquellPanel" and c[1:3] == (0, 0))

    def edit_text(self):
        return self.child("Edit")[5]


def wait_for_the_field(what, timeout=10):
    """The program's window once it is up with the focus in the answer field."""
    def ready():
        w = Window(fixture("inspect"))
        return w if w.found and w.focus == "Edit" else None
    return wait_for(what, ready, timeout, step=0.05)


class Launch(launch.ProgramCopy):
    """One copy of the program in a temporary folder, started by the caller
    fixture with the raw command line `cmdline`; unless wait_drawn=False, once
    its first image is drawn."""

    def __init__(self, cmdline=b"Brimquell.exe", rect=CALLER_RECT, cwd=None, args=(),
                 folder=None, wait_drawn=True, exe_name=None, from_a_shell=False, env=None):
        super().__init__(PROGRAM, folder=folder, parent=WORK, prefix="app-")
        self.env = dict(WINE_ENV, **(env or {}))
        self.from_a_shell = from_a_shell
        if exe_name:
            self.exe = self.exe.rename(self.dir / exe_name)
        self.cmdline = cmdline
        self.rect = rect
        self.cwd = cwd
        self.args = list(args)
        self.wait = wait_drawn
        self.proc = None
        self.lines = []

    def start(self):
        # A copy left running by an earlier failure would make this one end at once.
        fixture("terminate", timeout=10)
        if self.from_a_shell:
            # Wine's CreateProcess takes no program path past MAX_PATH; its
            # loader, started from a shell, does. There is no caller then.
            self.proc = subprocess.Popen([*WINE_AS, "wine", str(self.exe)], env=self.env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.wait_drawn()
            return
        # A path the fixture's ANSI calls cannot take (a name the code page
        # lacks, more than MAX_PATH): the program is started through the wide
        # call, and its command line is kept elsewhere.
        plain = str(self.exe).isascii() and len(winpath(self.exe)) < 200
        cmd_file = self.dir / "cmdline.bin"
        if not plain:
            cmd_file = Path(tempfile.mkdtemp(prefix="cmdline-", dir=WORK)) / "cmdline.bin"
        cmd_file.write_bytes(self.cmdline)
        exe = ["--exe", winpath(self.exe)] if plain else \
            ["--exe-hex", winpath(self.exe).encode("utf-8").hex()]
        argv = [*WINE_AS, "wine", str(FIXTURE), "run", *exe, "--cmdline-file",
                winpath(cmd_file), "--rect", ",".join(map(str, self.rect)), *self.args]
        if self.cwd:
            argv += ["--cwd", winpath(self.cwd)]
        self.proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.read_until("launched")
        self.caller = next(v for k, v in self.lines if k == "caller")
        if self.wait:
            self.wait_drawn()

    def read_until(self, key, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            line = self.proc.stdout.readline()
            if not line:
                break
            self.lines += report([line.decode()])
            if self.lines and self.lines[-1][0] in (key, "launch-failed", "freeze-missed"):
                return self.lines[-1]
        raise AssertionError(f"the caller never said {key!r}: {self.lines}")

    def inspect(self):
        return Window(fixture("inspect"))

    def wait_drawn(self):
        # The first tick draws the image and puts the focus into the answer field.
        w = wait_for_the_field("the window with the focus in the answer field")
        screen.wait_challenge(self.image_rect(w))
        return w

    def finish(self, timeout=15):
        """Waits for the program to end: (exit code, who has the foreground)."""
        if self.from_a_shell:
            return self.proc.wait(timeout=timeout), "shell"
        self.read_until("exit", timeout=timeout)
        self.proc.wait(timeout=10)
        values = dict(self.lines)["exit"]
        return int(values[0]), values[2]

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        """Closes the program, or ends it, so that the next launch does not
        meet a running copy."""
        if self.proc and self.proc.poll() is None:
            fixture("close", timeout=10)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                fixture("terminate", timeout=10)
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
        if self.proc and self.proc.stdout:
            self.proc.stdout.close()

    # --- the user
    def click(self, w, x, y, button=1):
        xdotool("mousemove", w.left + x, w.top + y, "click", button)

    def type(self, w, text):
        edit = w.child("Edit")
        self.click(w, edit[1] + 20, edit[2] + edit[4] // 2)
        xdotool("type", "--delay", "15", text)

    def confirm(self, w):
        button = w.children[2]  # SpeedButton2, in creation order
        self.click(w, button[1] + button[3] // 2, button[2] + button[4] // 2)

    def refresh(self, w):
        button = w.children[1]
        self.click(w, button[1] + button[3] // 2, button[2] + button[4] // 2)

    def image_rect(self, w):
        _, x, y, width, height, _ = w.child("BrimquellImage")
        return (w.left + x, w.top + y, width, height)


class FromAShell(Launch):
    """Copies of the program started from a shell, with no caller window, all
    at once; with more than one, each names itself in its caption, so that
    the window tells who won. Unless wait_drawn=False, once the first image
    of the one is drawn."""

    def __init__(self, n=1, args=(), cwd=None, wait_drawn=True):
        super().__init__(cwd=cwd, wait_drawn=wait_drawn)
        self.n, self.argv = n, list(args)
        self.procs = []

    def start(self):
        fixture("terminate", timeout=10)
        for i in range(self.n):
            args = self.argv or (["1+1=", f"copy{i}"] if self.n > 1 else [])
            self.procs.append(subprocess.Popen(["wine", str(self.exe), *args], env=WINE_ENV,
                                               cwd=self.cwd, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        if self.wait:
            self.wait_drawn()

    def ended(self):
        return [i for i, p in enumerate(self.procs) if p.poll() is not None]

    def who(self):
        """Which copy holds the window, once it is up."""
        w = self.wait_drawn()
        self.winner = int(w.header_caption().removeprefix("copy")) if self.n > 1 else 0
        return self.winner

    def finish(self, timeout=15):
        """The exit code of the one that showed the window; no caller to tell
        the foreground's return by."""
        if self.n > 1 and not hasattr(self, "winner"):
            self.who()
        return self.procs[getattr(self, "winner", 0)].wait(timeout=timeout), None

    def running(self):
        return any(p.poll() is None for p in self.procs)

    def stop(self):
        # After a failure: a Wine process is the Windows process itself.
        if self.running():
            fixture("close", timeout=10)
        for p in self.procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class WindowsDriver(shared_cases.Driver):
    """The shared cases' driver: runs are this suite's launches (Launch, or
    FromAShell), looked at through the caller fixture's inspect."""

    at_once = 20.0  # wine's own start on a busy machine

    @property
    def work(self):
        return WORK

    def launch(self, case, caller=True, cwd=None, text=None):
        if not caller:
            return FromAShell(args=[] if text is None else [text], cwd=cwd)
        cmdline = b"Brimquell.exe" + (b"" if text is None else b" " + text.encode())
        return Launch(cmdline=cmdline, cwd=cwd)

    def copy(self, case):
        return shared_cases.copy_of(case, PROGRAM, parent=WORK, prefix="app-")

    class Beside(Launch):
        """A launch once its window has the keys in the field, drawn or not."""

        def __init__(self, rect):
            super().__init__(rect=rect, wait_drawn=False)

        def start(self):
            super().start()
            wait_for_the_field("the window with the focus in the answer field")

    def launch_beside(self, case, rect):
        return self.Beside(rect)

    def controls(self, run):
        w = run.inspect()
        return [w.child("Edit")[1:5]] + [c[1:5] for c in w.children if c[0] == "BrimquellButton"]

    def wait_monitors(self, rects):
        # Wine's desktop process reads RandR's new layout on its own time.
        def seen():
            return sorted(tuple(map(int, v[:4])) for k, v in fixture("monitors") if k == "monitor")
        wait_for("Wine to see the monitors %r" % (rects,), lambda: seen() == sorted(rects),
                 timeout=20, step=0.2)

    # Measured with a probe window: Wine 8 takes RandR's new layout into its
    # monitor list, but tells no window (no WM_DISPLAYCHANGE, no WM_SETTINGCHANGE).
    unseen_layout_changes = ("Wine sends no WM_DISPLAYCHANGE for a change of the monitors "
                             "made outside it (xrandr)")

    def run_copy(self, exe, *args):
        return wine(exe, *args, timeout=20).returncode

    def start_copies(self, case, n):
        return FromAShell(n, wait_drawn=False)

    def copies_ended(self, run, count):
        wait_for("%d copies to end" % count, lambda: len(run.ended()) >= count,
                 timeout=30, step=0.05)
        return [(i, run.procs[i].returncode) for i in run.ended()]

    def who(self, run):
        return run.who()

    def check_copies(self, case, run, ended):
        case.assertEqual(dict(fixture("forms"))["forms"], ["1", "visible", "1"])

    def windows(self):
        return windows_named("Nolt")

    def geometry(self, run):
        return run.inspect().rect

    def layout(self, run):
        w = run.inspect()
        return (w.child("BrimquellImage")[1:5],
                [c[1:5] for c in w.children if c[0] == "BrimquellButton"])

    def type(self, run, text):
        run.type(run.inspect(), text)

    def field(self, run):
        return run.inspect().edit_text()

    def wait_typed(self, run, before, text):
        wait_for("%r in the answer field" % text, lambda: run.inspect().edit_text() == text)

    def confirm(self, run):
        run.confirm(run.inspect())

    def wait_exit(self, run, timeout=15):
        code, foreground = run.finish(timeout)
        return code, None if foreground is None else foreground == "caller"

    def close(self, run):
        fixture("close")

    def work_area(self, run):
        return run.inspect().workarea

    def in_front(self, run):
        w = run.inspect()
        return w.foreground and w.focus == "Edit"

    def cover(self, case, run):
        # The caller's window lies under the dialog: in front, it covers it.
        xdotool("windowactivate", windows_named("BqCaller")[0])

    @contextlib.contextmanager
    def density(self, ppi):
        # Wine's LogPixels.
        key = r"HKCU\Control Panel\Desktop"
        wine("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", ppi, "/f")
        try:
            yield
        finally:
            wine("reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", 96, "/f")

    def ink_right(self, shot, image):
        ink = shot.ink_columns(*image)
        return max(ink) if ink else -1

    def check_task_bar_entry(self, case, run):
        w = run.inspect()
        case.assertEqual(w.title, "Nolt")
        case.assertEqual(w.owner, ("TApplication", "Brimquell", True), "the form's owner")

    def density_facts(self, run, shot):
        w = run.inspect()
        # The height of the header caption's white strokes.
        header_h = w.child("BrimquellPanel", 1)[4]
        rows = [y for y in range(header_h) if any(min(shot.at(x, y)) > 200 for x in range(w.width))]
        return dict(client=w.client, edit=w.child("Edit")[1:5], caption=rows[-1] - rows[0] + 1)

    def check_densities(self, case, seen):
        case.assertEqual(seen[144]["client"], (429, 254))
        case.assertEqual(seen[144]["image"], (5, 38, 420, 156))
        case.assertEqual(seen[192]["image"], (6, 50, 560, 208))
        case.assertEqual(seen[144]["edit"], (6, 208, 264, 28))
        for ppi, at in seen.items():
            # The header's font follows the density.
            case.assertGreaterEqual(at["caption"] / seen[96]["caption"], ppi / 96 * 0.85, ppi)


def hover(w, button):
    """The pointer onto `button` (a child of `w`) from the image, once no
    tooltip shows: the tooltip that follows is that button's."""
    xdotool("mousemove", w.left + 150, w.top + 60)
    left = dict(fixture("no-tooltip"))["tooltip"]
    if left != ["gone"]:
        raise AssertionError("a tooltip stays with the pointer off the buttons: %r" % left)
    xdotool("mousemove", w.left + button[1] + 10, w.top + button[2] + 10)


def wait_origin(what, run, expected):
    """Waits until the window's top-left corner is at `expected`; if it never
    is, fails saying where it is."""
    try:
        return wait_for(what, lambda: (run.inspect().left, run.inspect().top) == expected)
    except AssertionError:
        w = run.inspect()
        raise AssertionError("%s: the window is at %r, not %r"
                             % (what, (w.left, w.top), expected)) from None


class WindowsCase(cases.Case):
    """What the cases of both parts set up beyond a launch."""

    def small_disk(self, size_kib):
        """A fresh tmpfs of its own, unmounted once the case has ended; skips the
        case when this machine cannot mount one."""
        where = Path(tempfile.mkdtemp(prefix="disk-", dir=WORK))
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_kib}k,mode=0755",
                                  "tmpfs", str(where)], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=20)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here (needs root and mount rights): "
                          + mounted.stdout.decode(errors="replace").strip())
        # Lazily: Wine may still hold the program's image on it for a moment.
        self.addCleanup(subprocess.run, ["umount", "-l", str(where)], timeout=20)
        return where

    def skip_unless_folder_permissions_hold(self):
        # Run by root, Wine's server (which opens the files) would ignore them;
        # the suite starts it without CAP_DAC_OVERRIDE where it can (see inner).
        probe = self.scratch_folder(parent=WORK)
        probe.chmod(0o555)
        writable = dict(fixture("canwrite", winpath(probe))).get("writable", ["?"])[0]
        probe.chmod(0o755)
        if writable != "0":
            self.skipTest("a read-only folder stays writable to this Wine (root's wineserver "
                          "with CAP_DAC_OVERRIDE: setpriv could not drop it)")


class EveryCodePageCases:
    """What depends on the code page and the fonts: in the whole suite, and
    again in a part of its own for each of FOCUSED_RUNS."""

    def tearDown(self):
        # These run first in the whole suite: the pointer leaves the buttons,
        # or the next window would show the button under it raised.
        xdotool("mousemove", 0, 0)
        super().tearDown()

    def test_the_russian_texts_read_as_russian(self):
        with Launch() as run:
            # What is read is where the window is: once the manager has placed it.
            wait_origin("the window beside the caller", run,
                        (CALLER_RECT[0] + 80, CALLER_RECT[1] + 150))
            w = run.inspect()
            header = w.child("BrimquellPanel", 1)
            read = ocr((w.left, w.top, header[3], header[4]), f"ocr-header-{LABEL}.png")
            print(f"\n  OCR {LABEL} header: {read!r}", file=sys.stderr)
            self.assertIn(DEFAULT_CAPTION.rstrip(":"), read)
            hover(w, w.children[1])
            values = dict(fixture("tooltip"))["tooltip"]
            self.assertEqual(unhex(values[0]), REFRESH_HINT)
            left, top, right, bottom = map(int, values[2:6])
            read = ocr((left, top, right - left, bottom - top), f"ocr-tooltip-{LABEL}.png")
            print(f"  OCR {LABEL} tooltip: {read!r}", file=sys.stderr)
            self.assertIn(REFRESH_HINT, read)
            fixture("close")
            self.assertEqual(run.finish()[0], 0)

    def test_the_challenge_is_drawn_only_with_an_outline_face(self):
        # Each size and style at 96, 144 and 192 ppi (canvas_check.cpp).
        out = wine(CANVAS_CHECK, "faces", timeout=120)
        lines = out.stdout.decode("utf-8", "replace").splitlines()
        self.assertEqual(out.returncode, 0, "\n".join(lines[-12:]))
        self.assertEqual(lines[-1], "faces 90 bitmap 0 outside 0")
        with Launch() as run:
            screen.grab(run.inspect().rect, f"challenge-{LABEL}.png")
            fixture("close")
            self.assertEqual(run.finish()[0], 0)

    def test_each_character_is_one_cell_drawn_as_itself(self):
        # Multi-byte code pages: a character's bytes found by the code page's
        # own rules make one cell with that character's glyph (canvas_check.cpp).
        acp = int(dict(fixture("acp"))["acp"][0])
        text, invalid = CELL_TEXTS.get(acp, CELL_TEXTS[1252])
        out = wine(CANVAS_CHECK, "cells", text.encode("utf-8").hex(), invalid.hex(), timeout=60)
        lines = out.stdout.decode("utf-8", "replace").splitlines()
        self.assertEqual(out.returncode, 0, "\n".join(lines[-12:]))
        n = len(text)
        self.assertEqual(lines[-1], f"cells {n + len(invalid)} glyphs {n} of {n}",
                         "\n".join(lines))

    def test_answer_reaches_the_file_in_the_ansi_code_page(self):
        acp = int(dict(fixture("acp"))["acp"][0])
        text, codec = ANSWERS.get(acp, ANSWERS[1252])
        with Launch() as run:
            w = run.inspect()
            run.type(w, "12")  # typed, then replaced by what the keyboard could not type
            fixture("settext", f"  {text}  ".encode("utf-8").hex())
            run.confirm(w)
            self.assertEqual(run.finish()[0], 0)
            self.assertEqual(run.answer.read_bytes(), text.encode(codec) + b"\r\n")


    def test_the_answer_lands_beside_the_program_whatever_its_folder_is_called(self):
        # The module path goes to the file calls in UTF-16: through the ANSI
        # code page a name it lacks becomes a best-fit look-alike or "?", and
        # a double-byte name can end in the byte of a backslash. (what, the
        # folder, the program's name, the look-alike folder that name would
        # lead to); a long path past MAX_PATH on top.
        long_name = "/".join(["d" * 60] * 5)
        table = [("best-fit letters", "cāfe", "Brimquell.exe", "cafe"),
                 ("fullwidth letters", "ｔｅｓｔ", "Brimquell.exe", "test"),
                 ("a fullwidth reverse solidus", "q＼..＼esc", "Brimquell.exe", "esc"),
                 ("Cyrillic", "Łukasz Ответ", "Brimquell.exe", None),
                 ("a double-byte program name", "app", "表.exe", None),
                 ("a path past MAX_PATH", long_name, "Brimquell.exe", None)]
        for what, name, exe, look_alike in table:
            with self.subTest(folder=what):
                top = self.scratch_folder(parent=WORK)
                folder = top / name
                folder.mkdir(parents=True)
                if look_alike:
                    (top / look_alike).mkdir()
                    (top / look_alike / "RESULT.txt").write_bytes(b"another folder's\r\n")
                if name == long_name:
                    self.assertGreater(len(winpath(folder / "RESULT.txt")), 300)
                shell = name == long_name
                with Launch(folder=folder, exe_name=exe, from_a_shell=shell) as run:
                    w = run.inspect()
                    run.type(w, "5")
                    run.confirm(w)
                    self.assertEqual(run.finish(), (0, "shell" if shell else "caller"))
                    self.assertEqual(run.answer_bytes(), b"5\r\n")
                    self.assertEqual(sorted(p.name for p in folder.iterdir()
                                            if p.name != "cmdline.bin"), sorted([exe, "RESULT.txt"]))
                    if look_alike:
                        self.assertEqual((top / look_alike / "RESULT.txt").read_bytes(),
                                         b"another folder's\r\n")

    def test_the_field_shows_what_the_answer_file_gets(self):
        # What the code page lacks shows as it will be written ("?", a
        # best-fit look-alike) the moment it is set or pasted.
        codec = ansi_code_page()
        text = "Ответ ā ｔ 😀 €"
        for route in ("settext", "paste"):
            with self.subTest(route=route), Launch() as run:
                w = run.inspect()
                fixture(route, text.encode("utf-8").hex())
                shown = run.inspect().edit_text()
                if route == "paste":
                    screen.grab(w.rect, f"field-{LABEL}.png")
                run.confirm(w)
                self.assertEqual(run.finish()[0], 0)
                written = run.answer.read_bytes()
                self.assertEqual(written.decode(codec), shown + "\r\n")
                if codec == "cp1252":
                    self.assertEqual(written, b"????? a t ?? \x80\r\n")


    def test_undo_takes_back_the_last_edit_when_the_code_page_lacks_a_character(self):
        # Typed on a keyboard that has it, a character the code page lacks
        # ("X" below) shows as the code page keeps it, "?"; nothing typed
        # after it is lost to the field's undo, and the caret stays put.
        # Each step: keys (xdotool's names; any other word is typed as text)
        # or a paste, and the field once they are handled.
        codec = ansi_code_page()
        lacks = next((c for c in ("Ж", "ก") if not c.encode(codec, "ignore")), None)
        if lacks is None:
            self.skipTest(f"{codec} holds every character: nothing is rewritten")
        table = [
            ("a letter put in and undone", [("keys", "1234 Left Left 5 ctrl+z 6", "12634")]),
            ("the same after a rewrite", [("keys", "12X34 Left Left 5 ctrl+z 6", "12?634")]),
            ("undo right after a rewrite", [("keys", "12X ctrl+z 6", "6")]),
            ("a selection typed over", [("keys", "1234 shift+Left shift+Left X", "12?"),
                                        ("keys", "ctrl+z End 6", "12346")]),
            ("an emoji, two UTF-16 units", [("keys", "1😀2 Left 5", "1??52")]),
            ("a paste undone", [("paste", "43", "43"), ("keys", "ctrl+z 6", "6")]),
            ("a rewritten paste undone", [("paste", "X3", "?3"), ("keys", "ctrl+z 6", "6")]),
        ]
        for what, steps in table:
            with self.subTest(what):
                with Launch() as run:
                    w = run.inspect()
                    for how, what_in, field in steps:
                        what_in = what_in.replace("X", lacks)
                        if how == "paste":
                            fixture("paste", what_in.encode("utf-8").hex())
                        else:
                            keys = [k if k in KEY_NAMES or "+" in k
                                    else "text:" + k.encode("utf-8").hex()
                                    for k in what_in.split()]
                            sent = dict(fixture("keys", *keys)).get("keys", ["0", "of", "?"])
                            self.assertEqual(sent[0], sent[2], "keys the system took")
                        seen = []
                        try:
                            wait_for(f"{field!r} in the field after {what_in!r}",
                                     lambda: seen.append(run.inspect().edit_text())
                                     or seen[-1] == field, timeout=5)
                        except AssertionError:
                            self.assertEqual(seen[-1], field, f"after {what_in!r}")
                    run.confirm(w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.read_bytes(),
                                     steps[-1][2].encode(codec) + b"\r\n")


class CodePageCases(EveryCodePageCases, WindowsCase):
    """The code-page cases, under one of FOCUSED_RUNS."""


class WindowManagerCases(shared_cases.SharedCases, EveryCodePageCases, WindowsCase):
    """Cases on a display with openbox, the usual desktop; with the cases
    both programs share (tests/e2e/common/shared_cases.py)."""

    driver = WindowsDriver()

    def test_the_program_carries_its_manifest_icon_and_glyphs_and_needs_no_dll(self):
        lines = fixture("resources", winpath(PROGRAM))
        info = dict(lines)
        manifest = unhex(info["manifest"][0])
        self.assertIn('level="asInvoker"', manifest, "no virtualised store for the answer")
        self.assertRegex(manifest, r"<dpiAware[^>]*>true</dpiAware>")
        self.assertRegex(manifest, r"<longPathAware[^>]*>true</longPathAware>")
        # The icon in every size a density asks for; 256 px (a PNG) is listed as 0.
        self.assertEqual([tuple(v) for k, v in lines if k == "icon"],
                         [(str(s), str(s), "24") for s in (16, 20, 24, 32, 40, 48, 64)]
                         + [("0", "0", "32")])
        # The glyphs at 1x, 1.5x and 2x.
        self.assertEqual([v for k, v in lines if k == "bitmap"],
                         [["101", "32", "32", "32"], ["102", "32", "32", "24"],
                          ["111", "48", "48", "32"], ["112", "48", "48", "24"],
                          ["121", "64", "64", "32"], ["122", "64", "64", "24"]])
        dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(PROGRAM)], check=True,
                              stdout=subprocess.PIPE, timeout=30).stdout.decode()
        dlls = {line.split()[-1].lower() for line in dump.splitlines() if "DLL Name:" in line}
        self.assertLessEqual(dlls, {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll",
                                    "msvcrt.dll"}, "linked statically: system DLLs only")
        self.assertIn("(Windows GUI)", dump)

    def test_the_canvas_sets_exactly_the_pixels_gdi_would(self):
        # Dots and characters go straight into the picture's memory; every
        # byte in every size and style, small pictures and edges are compared
        # with one GDI call per primitive (canvas_check.cpp).
        out = wine(CANVAS_CHECK, timeout=60)
        lines = out.stdout.decode("utf-8", "replace").splitlines()
        self.assertEqual(out.returncode, 0, "\n".join(lines[-12:]))
        self.assertRegex(lines[-1], r"^checked [1-9]\d* mismatches 0$")

    def test_opens_beside_the_caller_borderless_with_the_designed_layout(self):
        with Launch() as run:
            w = run.inspect()
            cl, ct = CALLER_RECT[0], CALLER_RECT[1]
            self.assertEqual((w.left, w.top), (cl + 80, ct + 150))
            self.assertEqual((w.width, w.height), (286, 169))
            self.assertEqual(w.client, (286, 169), "a border or title bar takes room")
            WS_CAPTION, WS_THICKFRAME, WS_BORDER, WS_POPUP = 0xC00000, 0x40000, 0x800000, 0x80000000
            self.assertTrue(w.style & WS_POPUP)
            self.assertFalse(w.style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER))
            self.assertFalse(w.topmost)
            self.assertEqual(w.title, "Nolt")
            self.assertEqual(w.header_caption(), DEFAULT_CAPTION)
            # Every control where the design puts it (window client coordinates).
            self.assertEqual(sorted(c[:5] for c in w.children), sorted([
                ("BrimquellPanel", 0, 129, 286, 40), ("BrimquellButton", 210, 131, 33, 32),
                ("BrimquellButton", 251, 131, 32, 32), ("Edit", 4, 138, 176, 19),
                ("BrimquellPanel", 0, 0, 286, 25), ("BrimquellPanel", 283, 25, 3, 104),
                ("BrimquellPanel", 0, 25, 3, 104), ("BrimquellImage", 3, 25, 280, 104)]))
            shot = screen.grab(w.rect, "default.png")
            for x, y in [(1, 1), (284, 12), (1, 60), (284, 60), (100, 131), (195, 160)]:
                self.assertEqual(shot.at(x, y), HEADER_RGB, f"panel colour at {x},{y}")
            self.assertEqual(shot.at(100, 145)[:2], (255, 251), "the answer field is cream")
            # The glyphs' white ground is transparent: the button shows the bar's colour.
            self.assertEqual(shot.at(212, 133), HEADER_RGB)
            for left in (210, 251):
                drawn = [p for p in shot.region(left, 131, 32, 32) if p != HEADER_RGB]
                self.assertGreater(len(drawn), 150, "the glyph is drawn")
                self.assertNotIn((255, 255, 255), drawn, "white ground left in the glyph")
            fixture("close")
            self.assertEqual(run.finish()[0], 0)

    def test_image_area_shows_the_background_until_the_first_tick(self):
        # The fixture stops the program between its first paint and its first
        # tick. On a busy machine the tick can come first, or its drawing be
        # on its way already; a program that drew the image first would never
        # give that moment: a few tries.
        for attempt in range(1, 4):
            flag = self.scratch_folder(parent=WORK) / "thaw"
            self.addCleanup(flag.touch)
            with Launch(args=["--freeze", winpath(flag)], wait_drawn=False) as run:
                key, values = run.read_until("frozen")
                before = None
                if key == "frozen":
                    # The program is stopped: nothing may ask its windows anything now.
                    left, top, right, bottom = map(int, values)
                    before = screen.grab((left, top, right - left, bottom - top))
                if attempt < 3 and (before is None or before.at(3, 25) == (255, 255, 255)):
                    print(f"\n  the freeze came too late ({key}): launched again", file=sys.stderr)
                    flag.touch()
                    continue
                self.assertEqual(key, "frozen", "the window never showed before its first image")
                face = before.at(3, 25)
                self.assertNotEqual(face, (255, 255, 255))
                self.assertEqual(set(before.region(3, 25, 280, 104)), {face})
                self.assertEqual(before.at(1, 1), HEADER_RGB, "the rest of the window is painted")
                flag.touch()
                w = run.wait_drawn()
                after = screen.grab(w.rect).region(3, 25, 280, 104)
                self.assertGreater(after.count((255, 255, 255)), len(after) // 2, "white ground")
                self.assertGreater(len(set(after)), 50, "noise, characters and lines")
                fixture("close")
                self.assertEqual(run.finish()[0], 0)
                break

    def test_arguments_choose_the_text_and_the_caption(self):
        long_text = b"8888888888888888"  # 16 characters: strokes reach past x = 200
        table = [
            # raw command line, header caption, whether the long text is drawn
            (b"Brimquell.exe", DEFAULT_CAPTION, False),
            (b"Brimquell.exe " + long_text, DEFAULT_CAPTION, True),
            (b'Brimquell.exe 12+30= "Enter the code"  ignored', "Enter the code", False),
            (b'"Brimquell.exe" "" "Enter the code, please"', DEFAULT_CAPTION, True),
            # Near the longest command line Windows passes on.
            (b"Brimquell.exe " + b"8" * 32000, DEFAULT_CAPTION, True),
            # The longest: 32,766 bytes (CreateProcess refuses 32,767 with
            # ERROR_INVALID_PARAMETER). The caption at its very end shows that
            # all of it arrived; a longer challenge cannot reach the program.
            (b"Brimquell.exe " + b"8" * (32766 - 14 - 7) + b" TheEnd", "TheEnd", True),
            # Control bytes separate the arguments like blanks; 8-bit bytes are
            # characters of the ANSI code page, in the challenge and the caption.
            (b'Brimquell.exe\x01\x80\xe9\xff\xa9\x1f\x02"Ask\x7f \x80\xe9\xff"\x1bignored',
             "Ask\x7f \x80\xe9\xff", False),
        ]
        code_page = ansi_code_page()
        for cmdline, caption, long_drawn in table:
            if "\x80" in caption:
                caption = caption.encode("latin-1").decode(code_page)
            with self.subTest(cmdline=cmdline):
                with Launch(cmdline=cmdline) as run:
                    w = run.inspect()
                    self.assertEqual(w.header_caption(), caption)
                    ink = screen.grab(run.image_rect(w)).ink_columns(0, 0, 280, 104)
                    self.assertTrue(ink, "characters are drawn")
                    if long_drawn:
                        self.assertGreater(max(ink), 200)
                    else:
                        self.assertLess(max(ink), 140, "the short text (2+9= or 12+30=)")
                    if caption == "Enter the code":
                        screen.grab(w.rect, "caption.png")
                    fixture("close")
                    self.assertEqual(run.finish()[0], 0)
                    self.assertFalse(run.answer.exists())

    def test_confirm_writes_the_trimmed_answer_and_ends(self):
        table = [("  11  ", b"11\r\n"), ("1 1", b"1 1\r\n"), ("", b"\r\n"), ("   ", b"\r\n")]
        for typed, expected in table:
            with self.subTest(typed=typed):
                with Launch() as run:
                    run.answer.write_bytes(b"an earlier answer that is longer\r\n")
                    w = run.inspect()
                    if typed:
                        run.type(w, typed)
                    run.confirm(w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.read_bytes(), expected)
                    self.assertEqual(sorted(p.name for p in run.dir.iterdir()),
                                     ["Brimquell.exe", "RESULT.txt", "cmdline.bin"], "no temp file")

    def test_brimquell_result_takes_the_answer_where_the_program_s_folder_is_read_only(self):
        # The wide variable, as the module path: a name the code page lacks,
        # a path past MAX_PATH, the extended form; the program's own folder
        # read-only to this user (Program Files), so nothing may land there.
        self.skip_unless_folder_permissions_hold()
        long_name = "/".join(["d" * 60] * 5)
        for what, name, extended in (("Cyrillic", "Ответ ā", False),
                                     ("past MAX_PATH", long_name, False),
                                     ("the extended form", "ｔｅｓｔ", True)):
            with self.subTest(what):
                private = self.scratch_folder(parent=WORK) / name
                private.mkdir(parents=True)
                answer = private / "answer.txt"
                answer.write_bytes(b"earlier\r\n")
                value = ("\\\\?\\" if extended else "") + winpath(answer)
                with Launch(env={"BRIMQUELL_RESULT": value}) as run:
                    run.dir.chmod(0o555)
                    try:
                        w = run.inspect()
                        run.type(w, "5")
                        run.confirm(w)
                        self.assertEqual(run.finish(), (0, "caller"))
                    finally:
                        run.dir.chmod(0o755)
                    self.assertEqual(answer.read_bytes(), b"5\r\n")
                    self.assertEqual(sorted(p.name for p in run.dir.iterdir()),
                                     ["Brimquell.exe", "cmdline.bin"])
                    self.assertEqual(os.listdir(private), ["answer.txt"])

    def test_brimquell_result_takes_the_answer_of_another_user(self):
        # Installed as a distribution would: root's folder, 0755, run by
        # nobody in a prefix of nobody's own (a copy of this part's), who names
        # a file in a private folder of their own.
        global WINE_ENV, WINE_AS
        prefix = Path(WINE_ENV["WINEPREFIX"])
        base = self.scratch_folder("bq-win-nobody-")  # outside the run's own, which is root's
        base.chmod(0o755)
        own = base / "prefix"
        copy_prefix(prefix, own)
        for here, dirs, files in os.walk(own):
            os.chown(here, 65534, 65534)
            for name in files:
                f = os.path.join(here, name)
                if not os.path.islink(f) and os.stat(f).st_nlink == 1:  # linked: read only
                    os.chown(f, 65534, 65534)
        home, private = base / "home", base / "private"
        for folder in (home, private):
            folder.mkdir(mode=0o700)
            os.chown(folder, 65534, 65534)
        answer = private / "answer.txt"
        # Its own home and temporary folder: the run's are root's.
        env = wine_env(own, HOME=str(home), TMPDIR=str(home))
        saved = WINE_ENV, WINE_AS
        WINE_ENV, WINE_AS = env, ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        try:
            program = base / "program"
            program.mkdir(mode=0o755)
            with Launch(env={"BRIMQUELL_RESULT": winpath(answer)}, folder=program) as run:
                w = run.inspect()
                run.type(w, "7")
                run.confirm(w)
                self.assertEqual(run.finish(), (0, "caller"))
                self.assertEqual(answer.read_bytes(), b"7\r\n")
                self.assertEqual(answer.stat().st_uid, 65534)
                self.assertEqual(os.listdir(private), ["answer.txt"])
                self.assertEqual(sorted(p.name for p in run.dir.iterdir()),
                                 ["Brimquell.exe", "cmdline.bin"])
        finally:
            subprocess.run([*WINE_AS, "wineserver", "-k"], env=env, timeout=30)
            WINE_ENV, WINE_AS = saved

    def test_a_refused_brimquell_result_ends_at_once_and_shows_nothing(self):
        scratch = self.scratch_folder(parent=WORK)
        (scratch / "a folder").mkdir()
        table = [("a relative path", "answer.txt"),
                 ("relative to a drive's folder", "Z:answer.txt"),
                 ("relative to the drive", "\\tmp\\answer.txt"),
                 ("a Unix path", "/tmp/answer.txt"),
                 ("a step up", winpath(scratch) + "\\..\\answer.txt"),
                 ("a trailing separator", winpath(scratch) + "\\new\\"),
                 ("an existing folder", winpath(scratch / "a folder")),
                 ("a device", "\\\\.\\NUL")]
        before = sorted(str(p) for p in scratch.rglob("*"))
        for what, value in table:
            with self.subTest(what):
                with Launch(env={"BRIMQUELL_RESULT": value}, wait_drawn=False) as run:
                    # Ended by itself, the caller never losing the foreground.
                    self.assertEqual(run.finish(timeout=5), (0, "caller"))
                    self.assertEqual(run.listing(), ["Brimquell.exe", "cmdline.bin"])
                self.assertEqual(sorted(str(p) for p in scratch.rglob("*")), before)

    def test_a_megabyte_answer_reaches_the_file_whole(self):
        # Put in as a paste through the clipboard and by WM_SETTEXT, with
        # characters of the ANSI code page and blanks to trim at both ends.
        # Words and numbers take turns: Wine's own EDIT control needs time
        # that grows with the square of the length of a text of digits and
        # blanks with no letter in it (200 KB of " 12 ": 17 s), so a megabyte
        # of that would stall any program's field under Wine for many minutes.
        # BQ_PASTE_UNIT and BQ_PASTE_SIZE put in another text, to time Wine's
        # field with (docs/robustness.md); the times are printed, not checked.
        unit = os.environ.get("BQ_PASTE_UNIT", "Café Ø 0123456789 ")
        size = int(os.environ.get("BQ_PASTE_SIZE", "1000000"))
        text = "  " + (unit * (size // len(unit) + 1))[:size] + " \t "
        source = self.scratch_folder(parent=WORK) / "answer.txt"
        source.write_text(text, encoding="utf-8")
        expected = text.strip(" \t").encode(ansi_code_page()) + b"\r\n"
        for route, said in (("paste", "pasted"), ("settext", "set")):
            with self.subTest(route=route):
                # The caller's guard ends a program still running after 30 s
                # from its launch: a megabyte in Wine's field on a busy machine
                # can take longer than that.
                with Launch(args=["--timeout", "180000"]) as run:
                    w = run.inspect()
                    started = time.monotonic()
                    info = dict(fixture(route, "--file", winpath(source), timeout=60))
                    print("    %s %d characters of %r: %.2f s"
                          % (route, len(text), unit, time.monotonic() - started))
                    self.assertEqual(info.get(said), [str(len(text))], "the field holds it all")
                    run.confirm(w)
                    self.assertEqual(run.finish(timeout=60), (0, "caller"))
                    data = run.answer.read_bytes()
                    self.assertEqual(len(data), len(expected))
                    self.assertEqual(data, expected)

    def test_caption_argument_in_the_ansi_code_page_shows_right(self):
        # Under a Cyrillic code page the caller passes cp1251 bytes.
        global WINE_ENV
        env = wine_env(Path(WINE_ENV["WINEPREFIX"]), LC_ALL="ru_RU.UTF-8")
        if report(wine(FIXTURE, "acp", env=env).stdout)[0][1][0] != "1251":
            self.skipTest("this Wine has no Cyrillic code page")
        saved, WINE_ENV = WINE_ENV, env
        try:
            with Launch(cmdline='Brimquell.exe 5+5= "Ответ:"'.encode("cp1251")) as run:
                self.assertEqual(run.inspect().header_caption(), "Ответ:")
                fixture("close")
                self.assertEqual(run.finish()[0], 0)
        finally:
            WINE_ENV = saved

    def test_refresh_keeps_the_answer_and_enter_or_escape_do_nothing(self):
        with Launch() as run:
            w = run.inspect()
            run.type(w, "42")
            first = screen.grab(run.image_rect(w)).raw
            run.refresh(w)
            wait_for("a fresh image", lambda: screen.grab(run.image_rect(w)).raw != first)
            w = run.inspect()
            self.assertEqual(w.edit_text(), "42")
            self.assertEqual(w.focus, "Edit")
            xdotool("key", "Return")
            xdotool("key", "Escape")
            # Nothing to wait for when nothing happens: a key typed after them
            # in the field shows that they have been handled.
            xdotool("type", "1")
            wait_for("the key after Enter and Escape in the field",
                     lambda: run.inspect().edit_text() == "421")
            self.assertTrue(run.running(), "Enter or Escape ended the program")
            self.assertFalse(run.answer.exists(), "Enter confirmed")
            run.confirm(w)
            self.assertEqual(run.finish(), (0, "caller"))
            self.assertEqual(run.answer.read_bytes(), b"421\r\n")

    def test_the_focused_button_shows_the_focus_mark(self):
        # Tab to each button in turn, at 96 and 144 ppi: the focused one
        # shows the system's dotted mark inside its edge, the other looks as
        # it did before any Tab (kept among the artefacts).
        for ppi in (96, 144):
            with self.subTest(ppi=ppi), self.driver.density(ppi), Launch() as run:
                w = run.inspect()
                xdotool("mousemove", 0, 0)
                buttons = [c for c in w.children if c[0] == "BrimquellButton"]
                rects = [(w.left + b[1], w.top + b[2], b[3], b[4]) for b in buttons]
                at_rest = [screen.wait_steady("the button at rest", r).raw for r in rects]
                bar = w.child("BrimquellPanel", 0)
                for i, name in enumerate((REFRESH_HINT, "Подтвержаю")):
                    xdotool("key", "Tab")
                    wait_for(f"the focus on {name}", lambda: run.inspect().focus_text == name)
                    marked = screen.wait_steady(f"{name} with its mark", rects[i],
                                                lambda p: p.raw != at_rest[i])
                    screen.grab((w.left + bar[1], w.top + bar[2], bar[3], bar[4]),
                                f"focus-mark-{ppi}-{i + 1}.png")
                    other = 1 - i
                    self.assertEqual(screen.wait_steady("the other button", rects[other],
                                     lambda p: p.raw == at_rest[other]).raw, at_rest[other])
                    # The mark is a ring inside the edge: the middle keeps its glyph.
                    width, height = rects[i][2:]
                    rest = screen.Picture(width, height, at_rest[i])
                    changed = [(x, y) for y in range(height) for x in range(width)
                               if marked.at(x, y) != rest.at(x, y)]
                    inset = 2 if ppi == 96 else 3
                    self.assertTrue(changed)
                    self.assertTrue(all(x in (inset, width - inset - 1) or
                                        y in (inset, height - inset - 1) for x, y in changed),
                                    f"pixels off the mark's ring: {changed[:10]}")
                xdotool("key", "Tab")
                wait_for("the focus back in the field", lambda: run.inspect().focus == "Edit")
                for r, rest in zip(rects, at_rest):
                    self.assertEqual(screen.wait_steady("the buttons at rest", r,
                                     lambda p, rest=rest: p.raw == rest).raw, rest)
                fixture("close")
                self.assertEqual(run.finish()[0], 0)

    def test_gdi_objects_stay_flat_over_thousands_of_refreshes(self):
        # Windows refuses a process past 10,000 GDI objects. The first refreshes
        # fill the bounded caches (the drawing's thirty fonts); after that the
        # count must not move, whatever colours the lines had. The warm-up
        # also shows each hint once: the hint window makes nine objects of its
        # own when it first shows, which, left to chance, came during the
        # refreshes under load, even with the pointer off the window. Wine may
        # still make a few objects once at a moment that varies: a leak grows
        # the count over both stretches of 2,000, a one-off over one.
        with Launch() as run:
            w = run.inspect()
            for b in w.children[1:3]:
                hover(w, b)
                self.assertIn("tooltip", dict(fixture("tooltip")))
            xdotool("mousemove", 0, 0)
            counts = []
            for n in (200, 2000, 2000):
                self.assertEqual(dict(fixture("refresh", n, timeout=120)).get("refreshed"),
                                 [str(n)])
                counts.append(dict(fixture("gdi"))["gdi"])
            totals = [int(c[0]) for c in counts]
            print(f"\n  GDI objects after 200, 2,200 and 4,200 refreshes {totals}",
                  file=sys.stderr)
            self.assertGreater(totals[0], 0)
            growth = min(totals[1] - totals[0], totals[2] - totals[1])
            self.assertLessEqual(growth, 3, f"GDI objects grew (by type): {counts}")
            fixture("close")
            self.assertEqual(run.finish()[0], 0)

    def test_tooltips_and_window_texts_name_the_buttons(self):
        with Launch() as run:
            w = run.inspect()
            for index, text in [(1, "Обновить изображение"), (2, "Подтвержаю")]:
                with self.subTest(text=text):
                    # The window text is the accessible name screen readers and
                    # automation read; the buttons paint only their glyphs.
                    self.assertEqual(w.children[index][0], "BrimquellButton")
                    self.assertEqual(w.children[index][5], text, "the button's window text")
                    hover(w, w.children[index])
                    self.assertEqual(unhex(dict(fixture("tooltip"))["tooltip"][0]), text)
            fixture("close")
            run.finish()

    def test_assistive_technology_reads_the_named_tree_and_never_the_challenge(self):
        # As a screen reader reads it through MSAA. The window is named as the
        # task bar shows it, the field by its prompt; the buttons are push
        # buttons named by their hints with a press; the picture says what it
        # is, never what it shows, whatever the challenge is (also when it is
        # a word the tree does hold).
        def press(name):
            self.assertEqual(dict(msaa("press", name.encode("utf-8").hex()))["pressed"],
                             ["00000000"])

        def expected(typed):
            # role, name, value, description, help, default action, states, children
            return [("window", "Brimquell", "", "", "", "", ("focusable",), [
                ("dialog", "Brimquell", "", "", "", "", ("focusable",), [
                    ("static text", DEFAULT_CAPTION, "", "", "", "", ("read-only",), []),
                    ("graphic", "Картинка с заданием", "", "", "", "", ("read-only",), []),
                    ("text", DEFAULT_CAPTION, typed, "", "", "", ("focused", "focusable"), []),
                    ("push button", REFRESH_HINT, "", "", "", "Нажать", ("focusable",), []),
                    ("push button", "Подтвержаю", "", "", "", "Нажать", ("focusable",), []),
                ])])]

        def focused():
            # The names of the objects in the focused state, when the object
            # with the focus is the same one.
            lines = msaa("tree")
            flagged = [unhex(v[v.index("name") + 1]) for k, v in lines
                       if k == "node" and int(v[v.index("state") + 1], 16) & 0x4]
            focus = [unhex(v[3]) for k, v in lines if k == "focus"]
            return flagged if flagged == focus else (flagged, focus)

        def accessibility_libraries():
            loaded = {unhex(v[0]).lower() for k, v in msaa("modules") if k == "module"}
            return loaded & {"oleacc.dll", "oleaut32.dll"}

        for challenge in ("q7Zx=", "Brimquell"):
            with self.subTest(challenge=challenge), \
                    Launch(cmdline=b"Brimquell.exe " + challenge.encode()) as run:
                # A start no reader looks at makes no object and loads nothing for them.
                self.assertEqual(accessibility_libraries(), set())
                out = wine(MSAA_PROBE, "tree").stdout.decode()
                lines = report(out.splitlines())
                self.assertEqual(msaa_tree(lines), expected(""), out)
                self.assertEqual(dict(lines)["focus"], ["role", "42", "name",
                                                        DEFAULT_CAPTION.encode().hex()])
                # Each object names its parent in the tree, and pointing at the
                # middle of one with nothing in it finds that one.
                nodes = [(int(v[0]), dict(zip(v[1::2], v[2::2]))) for k, v in lines
                         if k == "node"]
                for i, (depth, f) in enumerate(nodes):
                    parents = [g for d, g in nodes[:i] if d == depth - 1]
                    self.assertEqual(f["parent"], parents[-1]["role"] if parents else "-1", f)
                    leaf = i + 1 == len(nodes) or nodes[i + 1][0] <= depth
                    if leaf:
                        self.assertEqual(f["hit"], f"{f['role']}:{f['name']}", f)
                self.assertEqual(accessibility_libraries(), {"oleacc.dll", "oleaut32.dll"})
                if challenge == "q7Zx=":
                    # Every text the probe read, and its whole output as it is.
                    texts = [msaa_text(x) for _, v in lines for k, x in zip(v, v[1:])
                             if k in ("name", "value", "description", "help", "action")]
                    texts.append(out)
                    self.assertFalse([t for t in texts if "q7Zx" in t], out)
                # The focus as the keyboard moves it.
                for key, name in [("Tab", REFRESH_HINT), ("Tab", "Подтвержаю"),
                                  ("shift+Tab", REFRESH_HINT), ("shift+Tab", DEFAULT_CAPTION)]:
                    xdotool("key", key)
                    wait_for(f"{key}: the focus on {name!r}", lambda: focused() == [name])
                w = run.inspect()
                run.type(w, "42")
                wait_for("the typed answer as the field's value",
                         lambda: msaa_tree(msaa("tree")) == expected("42"))
                # The default actions: a new picture, then the answer written.
                first = screen.grab(run.image_rect(w)).raw
                press(REFRESH_HINT)
                wait_for("a fresh image", lambda: screen.grab(run.image_rect(w)).raw != first)
                self.assertEqual(run.inspect().edit_text(), "42")
                press("Подтвержаю")
                self.assertEqual(run.finish(), (0, "caller"))
                self.assertEqual(run.answer.read_bytes(), b"42\r\n")

    def test_other_ways_of_closing_write_nothing(self):
        def post_close(w):
            fixture("close")

        def window_manager_close(w):
            wid = windows_named("Nolt")[0]
            subprocess.run(["wmctrl", "-i", "-c", hex(wid)], check=True, timeout=10)

        def alt_f4(w):
            xdotool("key", "alt+F4")

        for close in (post_close, window_manager_close, alt_f4):
            with self.subTest(close=close.__name__):
                with Launch() as run:
                    run.answer.write_bytes(b"old\r\n")
                    w = run.inspect()
                    run.type(w, "99")
                    close(w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.read_bytes(), b"old\r\n")

    def test_keys_typed_as_the_window_appears_reach_the_answer_field(self):
        # Typed the moment the window has the keyboard (polled with no pause).
        # Under Wine the first tick has mostly come by then, so this guards
        # more than it finds; the form's tests pin the focus down.
        with Launch(wait_drawn=False) as run:
            window = wait_for("the window on the screen",
                              lambda: (windows_named("Nolt") or [None])[0], step=0)
            wait_for("the keyboard focus", lambda: x11.focused_window() == window, step=0)
            xdotool("type", "--delay", "15", "abcdefgh")
            w = run.wait_drawn()
            self.assertEqual(w.edit_text(), "abcdefgh", "the keys typed as the window appeared")
            run.confirm(w)
            self.assertEqual(run.finish(), (0, "caller"))
            self.assertEqual(run.answer.read_bytes(), b"abcdefgh\r\n")

    def test_a_failed_write_shows_the_error_and_keeps_the_window(self):
        def read_only(run):
            run.answer.write_bytes(b"old\r\n")
            run.answer.chmod(0o444)
            return lambda: run.answer.chmod(0o644)

        def read_only_folder(run):
            run.answer.write_bytes(b"old\r\n")
            run.dir.chmod(0o555)
            return lambda: run.dir.chmod(0o755)

        def disk_full(run):
            # The program's folder is a small disk of its own (see below); all
            # but 64 KiB of it is taken, less than the answer needs.
            filler = run.dir / "filler"
            fill_up(filler, leave=64 * 1024)
            return filler.unlink

        def directory(run):
            run.answer.mkdir()
            return lambda: run.answer.rmdir()

        big = "  " + "Answer 12345 " * 23_000 + " "  # 300 KB (see the megabyte answer)
        # (cause, what the dialog says, the answer)
        causes = [(read_only, "File access denied.", " 3 "),
                  (read_only_folder, "File access denied.", " 3 "),
                  (directory, "File access denied.", " 3 "),
                  (disk_full, "Disk full.", big)]
        for cause, message, answer in causes:
            with self.subTest(cause=cause.__name__):
                folder = None
                if cause is read_only_folder:
                    self.skip_unless_folder_permissions_hold()
                elif cause is disk_full:
                    folder = self.small_disk(2048)
                with Launch(folder=folder) as run:
                    remove_cause = cause(run)
                    w = run.inspect()
                    if len(answer) < 10:
                        run.type(w, answer)
                    else:
                        source = self.scratch_folder(parent=WORK) / "answer.txt"
                        source.write_text(answer)
                        fixture("settext", "--file", winpath(source))
                    run.confirm(w)
                    lines = fixture("dialog", "Brimquell")
                    info = dict(lines)
                    self.assertIn("dialog", info, "no error dialog titled with the program's name")
                    self.assertEqual(info["dialog"][2], "form", "the dialog is the window's own")
                    self.assertEqual(info.get("icon"), ["error"])
                    self.assertIn(message, [unhex(v[-1]) for k, v in lines if k == "control"])
                    if cause is read_only:
                        d = [int(v) for v in info["dialog"][4:8]]
                        left, top = min(d[0], w.left), min(d[1], w.top)
                        right, bottom = max(d[2], w.left + w.width), max(d[3], w.top + w.height)
                        screen.grab((left, top, right - left, bottom - top), "error-dialog.png")
                    self.assertEqual(dict(fixture("dialog", "Brimquell", "--ok"))["dismissed"], ["1"])
                    self.assertTrue(run.running(), "the window closed after a failed write")
                    self.assertTrue(run.inspect().visible)
                    # No partial answer, no temporary file left behind.
                    # Only the full disk had no old answer: one that cannot be deleted stays.
                    left = sorted(p.name for p in run.dir.iterdir()
                                  if p.name != "filler")
                    self.assertEqual(left, ["Brimquell.exe", "cmdline.bin"] if cause is disk_full
                                     else ["Brimquell.exe", "RESULT.txt", "cmdline.bin"])
                    if run.answer.is_file():
                        self.assertEqual(run.answer.read_bytes(), b"old\r\n")
                    remove_cause()
                    run.confirm(w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.read_bytes(), answer.strip().encode() + b"\r\n")

    def hold(self, path, share_delete=False):
        """Another program reading `path`, opened with read and write sharing
        but without delete sharing (or with it); returns what lets it go."""
        flag = self.scratch_folder(parent=WORK) / "release.flag"
        holder = subprocess.Popen(["wine", str(FIXTURE), "hold", winpath(path), winpath(flag)]
                                  + (["--share-delete"] if share_delete else []),
                                  env=WINE_ENV, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

        def release():
            if holder.poll() is None:
                flag.touch()
                holder.wait(timeout=20)
            holder.stdout.close()
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline().split(), [b"held"])
        return release

    def test_a_reader_holding_the_answer_file_does_not_block_the_answer(self):
        # The old answer can be neither deleted nor replaced while it is held,
        # but it can be written: the answer lands in place, and a failure of
        # that rewrite (a full disk here) is reported like any other.
        for disk_full in (False, True):
            with self.subTest(disk_full=disk_full):
                with Launch(folder=self.small_disk(2048) if disk_full else None) as run:
                    run.leave_answer(b"old\r\n")
                    release = self.hold(run.answer)
                    w = run.inspect()
                    answer = "  " + "Answer 12345 " * 23_000 + " "  # 300 KB
                    if disk_full:
                        # Room for the temporary copy, not for a second one in place.
                        fill_up(run.dir / "filler", leave=400 * 1024)
                    source = self.scratch_folder(parent=WORK) / "answer.txt"
                    source.write_text(answer)
                    fixture("settext", "--file", winpath(source))
                    run.confirm(w)
                    if disk_full:
                        lines = fixture("dialog", "Brimquell")
                        self.assertIn("Disk full.",
                                      [unhex(v[-1]) for k, v in lines if k == "control"])
                        self.assertEqual(
                            dict(fixture("dialog", "Brimquell", "--ok"))["dismissed"], ["1"])
                        self.assertTrue(run.running(), "the window closed after a failed write")
                        self.assertEqual(run.answer.read_bytes(), b"", "no partial answer")
                        (run.dir / "filler").unlink()
                        run.confirm(w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.read_bytes(), answer.strip().encode() + b"\r\n")
                    self.assertEqual(run.listing(), ["Brimquell.exe", "RESULT.txt", "cmdline.bin"])
                    release()

    def test_a_held_answer_file_is_never_written_through_a_link_nor_when_it_goes_away(self):
        # The move over a held RESULT.txt is refused; the answer may go into it
        # in place only when it is the answer file itself and stays. Under Wine
        # a Unix link to a file looks like that file (no reparse point), so it
        # is told by where the open file really is, and it is never deleted:
        # Wine's DeleteFileW deletes the file the link leads to. (what, what
        # RESULT.txt is, who holds it, the dialog's text, or None when the
        # answer lands at once)
        def link(run, important):
            os.symlink("../important.txt", run.answer)

        def hard_link(run, important):
            os.link(important, run.answer)

        def plain(run, important):
            run.answer.write_bytes(b"old\r\n")

        table = [("a reader", plain, "reader", None),
                 ("delete sharing", plain, "delete sharing", "File in use."),
                 ("a link, no reader", link, None, None),
                 ("a reader of a link", link, "reader", "File access denied."),
                 ("a reader of a hard link", hard_link, "reader", "File access denied.")]
        for what, make, holder, message in table:
            with self.subTest(holder=what):
                top = self.scratch_folder(parent=WORK)
                important = top / "important.txt"
                important.write_bytes(b"important\r\n")
                (top / "app").mkdir()
                with Launch(folder=top / "app") as run:
                    make(run, important)
                    share_delete = holder == "delete sharing"
                    release = self.hold(run.answer, share_delete) if holder else (lambda: None)
                    w = run.inspect()
                    run.type(w, "5")
                    run.confirm(w)
                    if message:
                        lines = fixture("dialog", "Brimquell")
                        self.assertIn(message, [unhex(v[-1]) for k, v in lines if k == "control"])
                        self.assertEqual(
                            dict(fixture("dialog", "Brimquell", "--ok"))["dismissed"], ["1"])
                        self.assertTrue(run.running(), "the window closed after a failed write")
                        release()
                        if share_delete:
                            # The old answer was deleted: it goes with its reader.
                            wait_for("the old answer gone with its reader",
                                     lambda: not os.path.lexists(run.answer), 10)
                        run.confirm(w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.read_bytes(), b"5\r\n")
                    self.assertFalse(run.answer.is_symlink())
                    self.assertEqual(important.read_bytes(), b"important\r\n", "written through")
                    self.assertEqual(run.listing(), ["Brimquell.exe", "RESULT.txt", "cmdline.bin"])
                    release()

    def test_the_temporary_file_a_killed_write_left_is_cleared(self):
        with Launch() as run:
            # Complete but never moved into place: ours by its name.
            (run.dir / ".RESULT.txt.brimquell-0000abcd").write_bytes(b"9\r\n")
            w = run.inspect()
            run.type(w, "4")
            run.confirm(w)
            self.assertEqual(run.finish(), (0, "caller"))
            self.assertEqual(run.answer.read_bytes(), b"4\r\n")
            self.assertEqual(run.listing(), ["Brimquell.exe", "RESULT.txt", "cmdline.bin"])

    def test_a_file_left_by_a_crashed_write_is_neither_used_nor_in_the_way(self):
        with Launch() as run:
            # What runs that died between creating their temporary file and
            # moving it over the answer leave: names of today's form and of
            # the longer form of earlier versions.
            stale = {f"~{n:05x}.tmp": b"9" for n in (0, 1, 0x12345, 0xfffff)}
            stale.update({f"~RESULT.txt.{pid:x}-{tick:x}-0.tmp": b"9" for pid in (0x20, 0x24)
                          for tick in (0, 0x1234)})
            for name, data in stale.items():
                (run.dir / name).write_bytes(data)
            run.answer.write_bytes(b"old\r\n")
            w = run.inspect()
            run.type(w, "4")
            run.confirm(w)
            self.assertEqual(run.finish(), (0, "caller"))
            self.assertEqual(run.answer.read_bytes(), b"4\r\n")
            left = {p.name: p.read_bytes() for p in run.dir.iterdir() if p.name.startswith("~")}
            self.assertEqual(left, stale, "a stale file was used, moved or a new one left")

    def test_a_caller_that_is_gone_is_not_handed_the_foreground(self):
        with Launch(args=["--destroy-caller"]) as run:
            run.read_until("caller-destroyed")
            # Wine learns where the X window is from the manager, after showing it.
            wait_origin("the window beside where the caller was", run,
                        (CALLER_RECT[0] + 80, CALLER_RECT[1] + 150))
            w = run.inspect()
            run.type(w, "8")
            run.confirm(w)
            self.assertEqual(run.finish()[0], 0)
            self.assertEqual(run.answer.read_bytes(), b"8\r\n")


class NoWindowManagerCases(shared_cases.SharedNoWindowManagerCases, WindowsCase):
    """Without a window manager nothing else decides who gets the foreground:
    the caller raises a second window of its own without activating it, so the
    system falls back to that one unless the program hands the foreground back.
    Started from a shell, nothing is in the foreground at all: GetForegroundWindow
    is NULL."""

    driver = WindowsDriver()

    def test_the_fixture_tells_a_hand_back_from_none(self):
        # A program that takes the foreground and ends without handing it back.
        d = self.scratch_folder("popup-", WORK)
        (d / "cmdline.bin").write_bytes(b"bq-caller.exe popup")
        out = wine(FIXTURE, "run", "--exe", winpath(FIXTURE), "--cmdline-file",
                   winpath(d / "cmdline.bin"), "--second", timeout=30).stdout
        self.assertEqual(dict(report(out))["exit"], ["0", "foreground", "second"])

    def test_a_caller_in_the_corner_puts_it_in_the_corner_and_a_minimised_one_in_the_middle(self):
        # No manager pulls a window back onto the screen here. (caller
        # rectangle, where in the work area): in the bottom-right corner the
        # place beside it is off the screen, and the window goes just into
        # that corner; a minimised caller's rectangle is the system's parking
        # place far off screen: no caller, the middle.
        table = [("corner", (1200, 990, 80, 34), [], lambda l, t, r, b: (r - 286, b - 169)),
                 ("minimised", CALLER_RECT, ["--minimized"],
                  lambda l, t, r, b: (l + (r - l - 286) // 2, t + (b - t - 169) // 2))]
        for what, rect, args, where in table:
            with self.subTest(caller=what):
                with Launch(rect=rect, args=args) as run:
                    w = run.inspect()
                    self.assertEqual((w.left, w.top), where(*w.workarea), "where the window is")
                    screen.grab((0, 0, 1280, 1024), "no-wm-%s-caller.png" % what)
                    run.type(w, "3")
                    run.confirm(w)
                    self.assertEqual(run.finish()[0], 0)
                    self.assertEqual(run.answer.read_bytes(), b"3\r\n")

    def test_confirm_and_close_hand_the_foreground_back(self):
        def confirm(run, w):
            run.confirm(w)

        def close(run, w):
            fixture("close")

        for route in (confirm, close):
            with self.subTest(route=route.__name__):
                with Launch(args=["--second"]) as run:
                    w = run.inspect()
                    self.assertTrue(w.foreground)
                    route(run, w)
                    self.assertEqual(run.finish(), (0, "caller"))
                    self.assertEqual(run.answer.exists(), route is confirm)


class PlacementCases(shared_cases.SharedPlacementCases, WindowsCase):
    """The monitors set up by RandR, on Xorg's dummy driver, with no manager:
    under one, Wine hands a top-level window's place to the manager."""

    driver = WindowsDriver()


class HandBackCases(WindowsCase):
    """Under a manager that gives the X focus to no one when a window closes
    (metacity): the program's own hand-back is all that brings the caller
    back."""

    def test_confirm_and_alt_f4_hand_the_foreground_back_to_the_caller(self):
        def confirm(run, w):
            run.confirm(w)

        def alt_f4(run, w):
            xdotool("key", "alt+F4")

        for route in (confirm, alt_f4):
            with self.subTest(route=route.__name__), Launch(args=["--stay", "5000"]) as run:
                w = run.inspect()
                self.assertTrue(w.foreground)
                caller = windows_named("BqCaller")[0]
                route(run, w)
                # Wine's own idea of the foreground, and the manager's.
                self.assertEqual(run.read_until("exit")[1][1:], ["foreground", "caller"])
                wait_for("the caller's X window active (it is %s)" % x11.root_property(
                    "_NET_ACTIVE_WINDOW").strip(), lambda: "0x%x" % caller in x11.root_property(
                        "_NET_ACTIVE_WINDOW"), timeout=4)
                if route is confirm:
                    screen.grab((0, 0, 1280, 1024), "metacity-handed-back.png")
                self.assertEqual(dict(run.lines)["exit"][0], "0", "exit code")
                self.assertEqual(run.answer.exists(), route is confirm)


class ShellDesktopCases(WindowsCase):
    """Under Wine's own shell desktop (every window inside one X window, with
    a Windows-style task bar at its foot), the nearest thing here to the
    Windows shell: what its task bar does is what Windows' would."""

    def test_the_task_bar_button_brings_the_form_to_the_front_with_the_focus_in_the_field(self):
        with Launch() as run:
            w = run.inspect()
            left, top, width, height = CALLER_RECT
            # Into the caller, beside the dialog: the caller comes to the front
            # and covers it.
            xdotool("mousemove", left + 40, top + height - 40, "click", "1")
            wait_for("the caller in front", lambda: not run.inspect().foreground)
            button = wait_for("the program's task-bar button", lambda: [
                v for k, v in fixture("taskbar") if k == "button" and unhex(v[0]) == "Brimquell"])
            x0, y0, x1, y1 = map(int, button[0][1:5])

            def in_front():
                i = run.inspect()
                return i if i.foreground and i.focus == "Edit" else None
            # Picked; then minimised (the button's Minimize) and restored by
            # the button: each time in front with the keys.
            for typed, what in [("1", "picked"), ("2", "restored")]:
                if what == "restored":
                    fixture("minimize")
                    wait_for("the dialog hidden", lambda: not run.inspect().visible)
                xdotool("mousemove", (x0 + x1) // 2, (y0 + y1) // 2, "click", "1")
                w = wait_for("the dialog %s in front with the focus in the answer field" % what,
                             in_front)
                screen.grab((0, 0, 1280, 800), "shell-task-bar-%s.png" % what)
                # In front: the pixels at its middle are its own, not the caller's.
                image = run.image_rect(w)
                self.assertNotEqual(screen.grab((image[0] + 10, image[1] + 10, 1, 1)).at(0, 0),
                                    screen.grab((left + 40, top + height - 40, 1, 1)).at(0, 0),
                                    "the dialog %s is still behind the caller" % what)
                xdotool("type", "--delay", "15", typed)
            wait_for("the keys in the answer field", lambda: run.inspect().edit_text() == "12")
            run.confirm(w)
            self.assertEqual(run.finish(), (0, "caller"))
            self.assertEqual(run.answer.read_bytes(), b"12\r\n")


@contextlib.contextmanager
def wine_prefix():
    """The outer run: one private Wine prefix, booted once for every part,
    and a copy of it with the bitmap faces in its Fonts folder."""
    if not list(FON_FILES.glob("sserife*.fon")):
        sys.exit(f"missing the bitmap faces in {FON_FILES}: run scripts/install-deps")
    missing = [loc for loc in LOCALES.values() if subprocess.run(
        ["locale"], env={"LC_ALL": loc}, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE).stderr]
    if missing:
        sys.exit(f"missing the locales {missing}: run scripts/install-deps")
    work = Path(tempfile.mkdtemp(prefix="bq-win-e2e-"))
    prefix = work / "prefix"
    try:
        env = wine_env(prefix)
        env.pop("DISPLAY", None)
        subprocess.run(["wineboot", "-i"], env=env, timeout=180, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        copy_prefix(prefix, work / "prefix-fon")
        for fon in FON_FILES.glob("*.fon"):
            shutil.copy(fon, work / "prefix-fon" / "drive_c" / "windows" / "Fonts")
        yield {"BQ_E2E_WORK": str(work), "BQ_E2E_PREFIX": str(prefix)}
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(prefix), timeout=30,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def copy_prefix(source, target):
    """A copy of a booted prefix. The system folder's files (most of its
    600 MB: the DLLs, the fonts) are linked, not copied: once the prefix is
    booted Wine only reads them (a whole run of the suite writes none of them
    in place); the registry and the rest are copied, and new files in any
    folder are the copy's own."""
    system = source / "drive_c" / "windows"

    def link_or_copy(src, dst):
        if Path(src).is_relative_to(system):
            os.link(src, dst)
        else:
            shutil.copy2(src, dst)
    shutil.copytree(source, target, symlinks=True, copy_function=link_or_copy)


@contextlib.contextmanager
def around_part(part):
    """Each part: the prefix the outer run booted (a code-page part: that
    prefix or its copy with the bitmap faces, under its locale), and a warm
    wineserver for the whole part, so that launches cost tens of ms, not 650.
    It opens the files for every Wine process; run by root, it goes without
    the override of file permissions, so that root meets a read-only folder
    as its owner would."""
    global WORK, WINE_ENV, LABEL
    WORK = Path(os.environ["BQ_E2E_WORK"])
    prefix = Path(os.environ["BQ_E2E_PREFIX"])
    extra = {}
    if part.setting and part.setting != "shell":
        fonts, code_page = part.setting
        LABEL = part.name
        prefix = prefix.with_name("prefix-fon") if fonts == "fon" else prefix
        extra = dict(LC_ALL=LOCALES[code_page])
    # The parts run at the same time, and every process of a prefix shares its
    # server, its windows and its registry (one part's terminate or
    # wineserver -k would end another's program): each part has a copy.
    own = WORK / f"prefix-{part.name}"
    copy_prefix(prefix, own)
    WINE_ENV = wine_env(own, **extra)
    server = ["wineserver", "-p"]
    if os.geteuid() == 0 and shutil.which("setpriv"):
        server = ["setpriv", "--bounding-set=-dac_override,-dac_read_search"] + server
    # The server goes into the background once it takes connections.
    server = subprocess.Popen(server, env=WINE_ENV)
    try:
        if server.wait(timeout=60) != 0:
            raise AssertionError("wineserver -p would not start")
        if part.setting == "shell":
            # Every program of the prefix on the desktop named "shell", which
            # Wine's explorer draws with its task bar.
            for key, name, value in [(r"HKCU\Software\Wine\Explorer", "Desktop", "shell"),
                                     (r"HKCU\Software\Wine\Explorer\Desktops", "shell",
                                      "1280x800")]:
                wine("reg", "add", key, "/v", name, "/d", value, "/f", timeout=60)
        yield
    finally:
        subprocess.run(["wineserver", "-k"], env=WINE_ENV, timeout=30)
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
        shutil.rmtree(own, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(cases.run_suite(__file__, "windows", [
        cases.Part("wm", WindowManagerCases, split=3),
        cases.Part("nowm", NoWindowManagerCases, window_manager=None, split=2),
        cases.Part("monitors", PlacementCases, window_manager=None, monitors=True),
        cases.Part("metacity", HandBackCases, window_manager="metacity"),
        cases.Part("shell", ShellDesktopCases, window_manager=None, setting="shell"),
    ] + [cases.Part(f"{fonts}-{cp}", CodePageCases, setting=(fonts, cp))
         for fonts, cp in FOCUSED_RUNS],
        required=[PROGRAM, FIXTURE, CANVAS_CHECK, MSAA_PROBE], prepare=wine_prefix, around_part=around_part,
        part_timeout=400))
