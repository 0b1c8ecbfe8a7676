"""The behaviours both programs share, written once: a case here runs in the
Linux suite and in the Windows suite, each through its own driver (a
subclass of Driver: how that suite starts its program, looks at its window
and waits for its end). A suite mixes SharedCases into the part whose
display has the usual desktop (openbox) and sets `driver`.

A driver's runs are the suite's own launches (tests/e2e/common/launch.py's
ProgramCopy: the program's folder and its answer file); the driver does to
them what the cases ask. Points in a window are in the window's own
coordinates at 96 ppi, which both programs share. What only one program can
show (its window's properties, its own report of the layout) is checked in
that driver's hooks.
"""
import time

from . import launch, screen, x11
from .process import sh, wait_for

# Where on the window the cases press and click.
HEADER = (143, 12)
HEADER_LEFT = (30, 6)
IMAGE = (140, 70)
BOTTOM_BAR = (195, 150)  # between the answer field and the buttons
PANEL_RGB = (91, 123, 178)  # the panels' colour, under the buttons' glyphs too

# Where the window opens on the monitors, with no manager to move it: (what,
# the monitors as (mode, left, top), the first the primary one; the caller's
# (left, top, width, height); where the window's top-left goes; the monitors
# a change makes while it is open, or None; where it goes then). Where all of
# it would show, exactly 80 right of and 150 below the caller; else moved by
# the least distance onto the monitor that shows most of it.
PLACEMENT = [
    ("a screen of 640 x 480", [("640x480", 0, 0)], (100, 250, 400, 200), (180, 311), None, None),
    ("1280 x 800 beside 1920 x 1080", [("1280x800", 0, 0), ("1920x1080", 1280, 0)],
     (300, 600, 400, 100), (380, 631), None, None),
    ("portrait 800 x 1280", [("800x1280", 0, 0)], (100, 1000, 400, 100), (180, 1111), None, None),
    ("a caller partly off the left edge", [("1280x1024", 0, 0)], (-200, 300, 300, 200),
     (0, 450), None, None),
    ("rotated while open", [("1280x800", 0, 0)], (692, 400, 200, 100), (772, 550),
     [("800x1280", 0, 0)], (514, 550)),
    ("whole on the second monitor: beside", [("1280x800", 0, 0), ("1920x1080", 1280, 0)],
     (1500, 100, 400, 300), (1580, 250), None, None),
]


class Driver:
    """What the shared cases do to a program. A run is what launch() yields."""

    # How long a copy that finds another running may take to end.
    at_once = 2.0

    def launch(self, case, caller=True, cwd=None, text=None):
        """A context manager: a fresh copy started (by the caller fixture, or
        from a shell with caller=False; in `cwd`; with the challenge `text`),
        yielding the run once its first image is drawn and its answer field
        has the keys; on exit whatever is left of it ends."""
        raise NotImplementedError

    def copy(self, case):
        """Another copy of the program in a folder of its own, for the case
        (a launch.ProgramCopy, removed after it)."""
        raise NotImplementedError

    def run_copy(self, exe, *args):
        """Starts the program `exe` with `args` and waits for its end: its exit code."""
        raise NotImplementedError

    def start_copies(self, case, n):
        """A context manager: `n` copies started at once, yielding the run of
        the one whose window comes up."""
        raise NotImplementedError

    def copies_ended(self, run, count):
        """Waits until `count` of the copies have ended: (who, exit code) of each."""
        raise NotImplementedError

    def who(self, run):
        """Who of the copies holds the window, as copies_ended names them."""
        raise NotImplementedError

    def windows(self):
        """The program's windows on the display (its challenge windows)."""
        raise NotImplementedError

    def geometry(self, run):
        """(left, top, width, height) of the window on the screen."""
        raise NotImplementedError

    def layout(self, run):
        """The picture's and the two buttons' rectangles, in window coordinates:
        (image, [refresh, confirm])."""
        raise NotImplementedError

    def type(self, run, text):
        """Types `text` into the answer field."""
        raise NotImplementedError

    def keys(self, text):
        """Types `text` to whatever has the keyboard."""
        x11.xdotool("type", "--delay", "15", text)

    def press(self, *keys):
        """Presses the keys named as xdotool names them ("Tab", "shift+Tab")
        to whatever has the keyboard, one after another."""
        x11.xdotool("key", "--delay", "30", *keys)

    # Whether Tab moves the focus from the answer field to the buttons.
    keyboard_focus = True

    def field(self, run):
        """What the answer field shows now, to compare with later."""
        raise NotImplementedError

    def wait_typed(self, run, before, text):
        """Waits until the answer field, which showed `before`, holds `text`
        (as far as the program lets it be seen)."""
        raise NotImplementedError

    def confirm(self, run):
        raise NotImplementedError

    def wait_exit(self, run, timeout=15):
        """Waits for the program's end: (exit code, whether the caller is
        active again, or None where that cannot be told)."""
        raise NotImplementedError

    def close(self, run):
        """Closes the window as a user would, through the window manager."""
        raise NotImplementedError

    def work_area(self, run):
        """(left, top, right, bottom) of the work area the window opened on."""
        raise NotImplementedError

    def in_front(self, run):
        """Whether the window is in front with the keyboard."""
        raise NotImplementedError

    def cover(self, case, run):
        """Puts another window in front of the program's, with the keyboard."""
        raise NotImplementedError

    def density(self, ppi):
        """A context manager: the desktop at `ppi` for the launches in it."""
        raise NotImplementedError

    def launch_beside(self, case, rect):
        """A context manager: a copy started by a caller at `rect` (left, top,
        width, height), yielding once its window is up with the keys in the
        field; not waiting for the picture, which may be off the screen."""
        raise NotImplementedError

    def controls(self, run):
        """The answer field's and the two buttons' rectangles, in window coordinates."""
        raise NotImplementedError

    def wait_monitors(self, rects):
        """Waits until the program would read the monitors `rects` (left, top,
        right, bottom each) that the X server now has."""

    # Why the program cannot be told of a change of the monitors while it
    # runs, where it cannot; None where it can.
    unseen_layout_changes = None

    def ink_right(self, shot, image):
        """The rightmost column of the picture (a rectangle of `shot`) with
        character ink in it, or -1."""
        raise NotImplementedError

    # --- hooks: what only one program shows

    def check_no_caller(self, case):
        """Before a launch from a shell: that nothing on the desktop could pass for a caller."""

    def check_copies(self, case, run, ended):
        """After a race of copies: what else the program shows of it."""

    def check_task_bar_entry(self, case, run):
        """That the window is listed by the task bar, as "Brimquell"."""

    def density_facts(self, run, shot):
        """More of what a launch at some density shows: merged into what the
        densities case collects."""
        return {}

    def check_densities(self, case, seen):
        """More checks of what the launches at 96, 144 and 192 ppi showed."""


class _Shared:
    """What the cases of both parts do, for a unittest case class that sets `driver`."""

    driver = None

    def confirm_expecting(self, run, answer):
        """Confirms; the program ends with code 0 having written `answer`, and
        the caller is active again where that can be told."""
        self.driver.confirm(run)
        code, active = self.driver.wait_exit(run)
        self.assertEqual(code, 0, "exit code")
        self.assertEqual(run.answer_bytes(), answer, "the answer file")
        if active is not None:
            self.assertTrue(active, "the caller is not active again")

    def wait_origin(self, run, expected, what):
        """Waits until the window's top-left corner is at `expected`; if it
        never is, fails saying where it is."""
        try:
            wait_for(what, lambda: self.driver.geometry(run)[:2] == expected)
        except AssertionError:
            raise AssertionError("%s: the window is at %r, not %r"
                                 % (what, self.driver.geometry(run)[:2], expected)) from None

    def without_a_caller(self, endings):
        # (how it ends, the answer file then)
        d = self.driver
        for ending, answer in endings:
            with self.subTest(ending):
                d.check_no_caller(self)
                with d.launch(self, caller=False) as run:
                    left, top, right, bottom = d.work_area(run)
                    x, y, w, h = d.geometry(run)
                    self.assertEqual((x, y), (left + (right - left - w) // 2,
                                              top + (bottom - top - h) // 2),
                                     "the window is not in the middle of the work area")
                    d.type(run, "12")
                    if ending == "confirm":
                        self.confirm_expecting(run, answer)
                    else:
                        d.close(run)
                        code, _ = d.wait_exit(run)
                        self.assertEqual((code, run.answer_bytes()), (0, answer),
                                         "closing wrote an answer or failed")


class SharedNoWindowManagerCases(_Shared):
    """The cases, one method each, on a display with no window manager."""

    def test_no_wm_without_a_caller_the_window_opens_in_the_middle_and_confirms(self):
        self.without_a_caller([("confirm", b"12\r\n")])


class SharedPlacementCases(_Shared):
    """On a server whose monitors the case sets up (a part with monitors=True),
    with no window manager: where the window goes is the program's alone, and
    each monitor's work area is the whole monitor."""

    def on_a_monitor(self, run, where, what):
        """The window is at `where`, and the answer field and both buttons are
        each wholly on a monitor."""
        d = self.driver
        self.wait_origin(run, where, what)
        shown = x11.monitors()
        x, y = where
        for name, (left, top, w, h) in zip(("the field", "refresh", "confirm"), d.controls(run)):
            r = (x + left, y + top, x + left + w, y + top + h)
            self.assertTrue(any(m[0] <= r[0] and m[1] <= r[1] and r[2] <= m[2] and r[3] <= m[3]
                                for m in shown), "%s: %s %r is on no monitor of %r"
                            % (what, name, r, shown))

    def placement_table(self, changes):
        """The rows of PLACEMENT with a change while open, or those without."""
        d = self.driver
        try:
            for what, heads, caller, where, after, then in PLACEMENT:
                if bool(after) != changes:
                    continue
                with self.subTest(what):
                    x11.set_monitors(heads)
                    d.wait_monitors(x11.monitors())
                    with d.launch_beside(self, caller) as run:
                        shot = "placement-%s.png" % what.split(":")[0].replace(" ", "-")
                        try:
                            self.on_a_monitor(run, where, "where it opens")
                            if after:
                                x11.set_monitors(after)
                                self.on_a_monitor(run, then, "after the change")
                        finally:
                            edges = x11.monitors()
                            screen.grab((0, 0, max(m[2] for m in edges),
                                         max(m[3] for m in edges)), shot)
                        d.type(run, "7")
                        self.confirm_expecting(run, b"7\r\n")
        finally:
            x11.set_monitors([("1280x1024", 0, 0)])

    def test_the_field_and_both_buttons_open_on_a_monitor(self):
        self.placement_table(changes=False)

    def test_the_field_and_both_buttons_stay_on_a_monitor_when_the_monitors_change(self):
        if self.driver.unseen_layout_changes:
            self.skipTest(self.driver.unseen_layout_changes)
        self.placement_table(changes=True)


class SharedCases(_Shared):
    """The cases, one method each, on a display with openbox, the usual desktop."""

    def test_without_a_caller_the_window_opens_in_the_middle_of_the_work_area(self):
        # Started from a shell, with whatever the desktop had active before gone.
        self.without_a_caller([("confirm", b"12\r\n"), ("close", None)])

    def test_a_second_copy_ends_at_once_and_the_first_goes_on(self):
        # Started from the first one's folder and from a folder of its own.
        d = self.driver
        with d.launch(self) as run:
            empty = d.field(run)
            d.type(run, "7")
            d.wait_typed(run, empty, "7")
            where = d.geometry(run)
            other = d.copy(self)
            for exe in (run.exe, other.exe):
                started = time.monotonic()
                self.assertEqual(d.run_copy(exe, "other", "text"), 0, "second copy exit code")
                self.assertLess(time.monotonic() - started, d.at_once,
                                "the second copy did not end at once")
            self.assertEqual(len(d.windows()), 1, "the second copy showed a window")
            self.assertEqual(d.geometry(run), where, "the first window moved")
            d.wait_typed(run, empty, "7")
            self.assertEqual((run.answer_bytes(), other.answer_bytes()), (None, None),
                             "a copy wrote an answer")
            self.confirm_expecting(run, b"7\r\n")

    def test_fifty_launches_at_once_leave_one_window_and_the_others_end_at_once(self):
        d, n = self.driver, 50
        with d.start_copies(self, n) as run:
            # The others end by themselves while the window of the one is up.
            ended = d.copies_ended(run, n - 1)
            self.assertEqual([code for _, code in ended], [0] * (n - 1), "exit codes")
            self.assertNotIn(d.who(run), [who for who, _ in ended], "the window's copy ended")
            d.check_copies(self, run, ended)
            self.assertEqual(len(d.windows()), 1, "windows")
            self.assertIsNone(run.answer_bytes(), "a copy wrote an answer")
            d.type(run, "50")
            self.confirm_expecting(run, b"50\r\n")

    def test_only_the_header_drags_the_window_with_any_button(self):
        # (where the drag starts, which button, how far, whether the window follows)
        table = [(HEADER, 1, (100, 50), True), (HEADER, 3, (-60, 40), True),
                 (HEADER_LEFT, 3, (100, 50), True), (IMAGE, 1, (50, 50), False),
                 (BOTTOM_BAR, 1, (100, 50), False)]
        d = self.driver
        with d.launch(self) as run:
            typed = ""
            for at, button, (dx, dy), moves in table:
                with self.subTest(at=at, button=button):
                    x, y = d.geometry(run)[:2]
                    x11.drag((x + at[0], y + at[1]), (dx, dy), button)
                    if moves:
                        self.wait_origin(run, (x + dx, y + dy), "the window after the drag")
                    else:
                        # Nothing to wait for when nothing moves: a key typed
                        # after it reaches the field once the drag has been
                        # handled (a move in progress would hold the keys).
                        before, typed = d.field(run), typed + "1"
                        d.keys("1")
                        d.wait_typed(run, before, typed)
                        self.assertEqual(d.geometry(run)[:2], (x, y), "the window moved")
            self.confirm_expecting(run, typed.encode() + b"\r\n")

    def test_a_click_on_the_header_that_does_not_move_is_only_a_click(self):
        d = self.driver
        with d.launch(self) as run:
            x, y = d.geometry(run)[:2]
            empty = d.field(run)
            # Press and release at once: a move the manager started then would
            # keep the window on the pointer and take the keys until the next
            # click. The pause keeps the move apart from the click, as a hand does.
            x11.xdotool("mousemove", x + HEADER[0], y + HEADER[1], "click", 1,
                        "sleep", "0.2", "mousemove_relative", "--", 100, 60)
            # A move in progress would hold the keys: once the key is in the
            # field, the pointer's move has been handled too.
            d.keys("7")
            d.wait_typed(run, empty, "7")
            self.assertEqual(d.geometry(run)[:2], (x, y), "the window moved")
            self.confirm_expecting(run, b"7\r\n")

    def test_the_task_bar_lists_brimquell_and_picking_it_brings_the_window_back(self):
        d = self.driver
        with d.launch(self) as run:
            d.check_task_bar_entry(self, run)
            d.cover(self, run)
            wait_for("the other window in front", lambda: not d.in_front(run))
            # The window switcher's pick: the client list's "Brimquell".
            sh("wmctrl", "-a", "Brimquell")
            wait_for("the dialog in front with the keys", lambda: d.in_front(run))
            x, y, w, h = d.geometry(run)
            screen.grab((max(x - 40, 0), max(y - 40, 0), w + 80, h + 80),
                        "picked-from-the-client-list.png")
            empty = d.field(run)
            d.keys("5")
            d.wait_typed(run, empty, "5")
            self.confirm_expecting(run, b"5\r\n")

    def test_every_action_by_the_keyboard(self):
        # Typed "11", then the keys: Tab and Shift+Tab go round the field,
        # refresh and confirm; Space or Enter on a focused button presses it;
        # in the field Enter and Escape do nothing and Space is a blank. A
        # window that stays has the focus back in the field: a "1" typed after
        # the keys comes in after them, and confirm writes what it then holds.
        # (keys, whether they confirm, the answer file)
        table = [("Return", False, b"111\r\n"), ("Tab space", False, b"111\r\n"),
                 ("Tab Return", False, b"111\r\n"), ("Tab Tab space", True, b"11\r\n"),
                 ("shift+Tab space", True, b"11\r\n"), ("Tab Tab Return", True, b"11\r\n"),
                 ("Escape", False, b"111\r\n"), ("Tab Tab Tab space", False, b"11 1\r\n")]
        d = self.driver
        if not d.keyboard_focus:
            self.skipTest("this program's answer field keeps Tab to itself")
        for keys, confirms, answer in table:
            with self.subTest(keys=keys), d.launch(self) as run:
                empty = d.field(run)
                d.type(run, "11")
                d.wait_typed(run, empty, "11")
                d.press(*keys.split())
                if confirms:
                    code, active = d.wait_exit(run)
                    self.assertEqual((code, run.answer_bytes()), (0, answer))
                    if active is not None:
                        self.assertTrue(active, "the caller is not active again")
                    continue
                before = d.field(run)
                d.keys("1")
                d.wait_typed(run, before, answer[:-2].decode())
                self.assertEqual(len(d.windows()), 1, "the window went")
                self.assertIsNone(run.answer_bytes(), "the keys wrote an answer")
                self.confirm_expecting(run, answer)

    def test_the_answer_lands_beside_the_program_whatever_the_current_directory(self):
        elsewhere = self.scratch_folder("bq-e2e-cwd-", getattr(self.driver, "work", None))
        with self.driver.launch(self, cwd=elsewhere) as run:
            self.driver.type(run, "8")
            self.confirm_expecting(run, b"8\r\n")
            self.assertEqual(list(elsewhere.iterdir()), [],
                             "something was written to the current directory")

    def test_at_96_144_and_192_ppi_the_same_window_and_buttons_only_sharper(self):
        # Eighteen characters: the 18th is cut at the right edge of the picture
        # at every density, which a pitch that did not grow with the
        # characters would leave far from it.
        d, seen = self.driver, {}
        for ppi in (96, 144, 192):
            with d.density(ppi), d.launch(self, text="W" * 18) as run:
                x, y, w, h = d.geometry(run)
                shot = screen.grab((x, y, w, h), "dpi%d.png" % ppi)
                image, buttons = d.layout(run)
                glyphs = []
                for bx, by, bw, bh in buttons:
                    # Inside the edge a button under the pointer raises.
                    ink = [(px, py) for py in range(by + 1, by + bh - 1)
                           for px in range(bx + 1, bx + bw - 1) if shot.at(px, py) != PANEL_RGB]
                    glyphs.append((max(p for p, _ in ink) - min(p for p, _ in ink) + 1,
                                   max(q for _, q in ink) - min(q for _, q in ink) + 1))
                seen[ppi] = dict(size=(w, h), image=image, glyphs=glyphs,
                                 ink=d.ink_right(shot, image), **d.density_facts(run, shot))
        self.assertEqual(seen[96]["size"], (286, 169))
        self.assertEqual(seen[144]["size"], (429, 254))
        self.assertEqual(seen[192]["size"], (572, 338))
        for ppi in (96, 144, 192):
            at = seen[ppi]
            # The glyphs are drawn for it: as large as the button grew, not 32 px in the middle.
            self.assertEqual(len(at["glyphs"]), 2, ppi)
            for (gw, gh), (w96, h96) in zip(at["glyphs"], seen[96]["glyphs"]):
                self.assertLessEqual(abs(gw - w96 * ppi / 96), 2.5, (ppi, at["glyphs"]))
                self.assertLessEqual(abs(gh - h96 * ppi / 96), 2.5, (ppi, at["glyphs"]))
            # The characters spread with the picture: the 18th reaches its right edge.
            self.assertGreaterEqual(at["ink"], at["image"][2] - 8,
                                    "at %d ppi the ink ends at column %d of %d"
                                    % (ppi, at["ink"], at["image"][2]))
        d.check_densities(self, seen)


def copy_of(case, program, **kw):
    """A launch.ProgramCopy of `program` that goes with the case."""
    copy = launch.ProgramCopy(program, **kw)
    case.addCleanup(copy.close)
    return copy
