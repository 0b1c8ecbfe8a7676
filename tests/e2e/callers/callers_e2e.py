#!/usr/bin/env python3
"""What callers and packagers rely on, tried on the real programs.

Six parts, each on its own virtual display with openbox (see
tests/e2e/common): the Linux program's --help and --version, its manual page,
the guide's code and pictures and the exe's version resource (info); every
Linux caller in examples/ against the real program (linux) and every Windows
one under Wine in a private prefix (windows), answered through xdotool;
make dist's archives, each unpacked into a fresh folder and run from there
(archives); make install into a DESTDIR and make uninstall, the README's
paths and the Debian changelog (install); and make deb's package, installed
with apt in a fresh Debian 12 root and answering an ordinary user's caller
there (package). Standard library only.
"""
import contextlib
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from common import cases, screen  # noqa: E402
from common.process import wait_for  # noqa: E402
from common.x11 import focused_window, windows_named, xdotool  # noqa: E402

ROOT = Path(__file__).resolve().parents[3]
LINUX = ROOT / os.environ.get("BQ_LINUX_BUILD", "build/linux")
WINDOWS = ROOT / "build" / "windows"
PROGRAM = LINUX / "Brimquell"
EXE = WINDOWS / "Brimquell.exe"
FIXTURE = WINDOWS / "bq-caller.exe"  # the Windows suite's probe of the program's window
MAN_PAGE = LINUX / "Brimquell.1"
EXAMPLES = ROOT / "examples"
# This run's scratch folder (compiled examples, the Wine prefix), made by the
# outer run and named to each part in the environment.
WORK = os.environ.get("BQ_CALLERS_WORK")

# Where the window as designed takes its clicks (96 ppi).
EDIT = (92, 147)
CONFIRM = (267, 147)


def project_version():
    """The version as CMake has it: the one place it is set."""
    cache = (LINUX / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)


def copyright_line():
    """The project's copyright line, as LICENSE has it (the one place)."""
    return re.search(r"(?m)^Copyright .*$", (ROOT / "LICENSE").read_text()).group(0)


def run(args, env=None, timeout=20, **kw):
    return subprocess.run([str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, timeout=timeout, **kw)


def without(*names):
    env = dict(os.environ)
    for n in names:
        env.pop(n, None)
    return env


def window_or_what_was_said(proc, stderr_file):
    """The Linux program's window once it shows; when it never does, the
    failure says whether the process still runs and what it wrote."""
    try:
        return wait_for("the challenge window", lambda: windows_named("Brimquell"))
    except AssertionError as e:
        state = "still running" if proc.poll() is None else "ended with %s" % proc.returncode
        raise AssertionError("%s (the process %s; its stderr: %r)"
                             % (e, state, stderr_file.read_bytes()[-2000:])) from None


class Scratch(cases.Case):
    """A case with folders of its own, removed afterwards."""

    def folder(self, prefix="bq-callers-"):
        return self.scratch_folder(prefix)

    def copy_of_linux_program(self):
        """The program in a folder of its own, started through a symlink on a
        PATH folder elsewhere, as a packager would install it."""
        real = self.folder("bq-real-") / "Brimquell"
        shutil.copy2(PROGRAM, real)
        bin_dir = self.folder("bq-bin-")
        (bin_dir / "Brimquell").symlink_to(real)
        return real, bin_dir / "Brimquell"

    def running_copy(self, program):
        """A copy of the program with its window open, ended after the case."""
        err = self.folder("bq-err-") / "stderr"
        with open(err, "wb") as out:
            proc = subprocess.Popen([str(program)], stdout=subprocess.DEVNULL, stderr=out)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        window_or_what_was_said(proc, err)
        return proc


class ProgramInfo(Scratch):
    def test_help_and_version_answer_without_display_or_lock(self):
        real, link = self.copy_of_linux_program()
        version = project_version()
        self.running_copy(real)  # owns the one-copy guard of this display
        for env in (None, without("DISPLAY")):
            out = run([link, "--version"], env=env)
            self.assertEqual((out.returncode, out.stdout, out.stderr),
                             (0, f"Brimquell {version}\n".encode(), b""))
            out = run([link, "--help"], env=env)
            self.assertEqual((out.returncode, out.stderr), (0, b""))
            text = out.stdout.decode()
            self.assertTrue(text.startswith("Usage: Brimquell [CHALLENGE [CAPTION]]\n"), text)
            self.assertIn("exit code is always 0", text)
            # The real folder, not the symlink's: where this copy's answers land.
            self.assertIn(f"writes its answers to {real.parent}/RESULT.txt\n", text)
        # The file BRIMQUELL_RESULT names, or why it names none.
        for value, line in (("/tmp/x/answer.txt", "writes its answers to /tmp/x/answer.txt"),
                            ("", f"writes its answers to {real.parent}/RESULT.txt"),
                            ("answer.txt", "would write no answer: BRIMQUELL_RESULT is not a "
                                           "full path: answer.txt")):
            out = run([link, "--help"], env=dict(os.environ, BRIMQUELL_RESULT=value))
            self.assertEqual((out.returncode, out.stderr), (0, b""))
            self.assertIn(f"This copy {line}\n", out.stdout.decode())
        self.assertEqual(len(windows_named("Brimquell")), 1)

    def test_anything_else_is_a_challenge(self):
        _, link = self.copy_of_linux_program()
        # With no display a challenge ends with one line on stderr, and exit 0.
        for args in (["--help", "x"], ["x", "--version"], ["-h"], ["--Help"], ["--version=1"],
                     ["--help "], ["help"]):
            out = run([link, *args], env=without("DISPLAY"))
            self.assertEqual((out.returncode, out.stdout), (0, b""), args)
            self.assertIn(b"no X display", out.stderr, args)

    def test_the_manual_page_renders_and_passes_the_linters(self):
        version = project_version()
        lint = run(["mandoc", "-Tlint", "-Wwarning", MAN_PAGE])
        self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, b""))
        troff = run(["groff", "-man", "-ww", "-z", MAN_PAGE])
        self.assertEqual((troff.returncode, troff.stderr), (0, b""))
        page = run(["man", "-l", MAN_PAGE], env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
        self.assertEqual(page.returncode, 0, page.stderr)
        text = re.sub(r".\x08", "", page.stdout.decode())
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE ANSWER FILE",
                        "CALLER PROTOCOL", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES",
                        "COPYRIGHT"):
            self.assertRegex(text, rf"(?m)^{heading}$")
        for word in ("RESULT.txt", "DISPLAY", "FONTCONFIG_FILE", "SIGTERM", "--version",
                     copyright_line(), "MIT License", "THIRD-PARTY-NOTICES.txt"):
            self.assertIn(word, " ".join(text.split()))
        self.assertRegex(text.splitlines()[-1], rf"^Brimquell {re.escape(version)} ")

    def test_the_guides_code_is_the_examples_code(self):
        readme = (ROOT / "README.md").read_text()
        guide = readme.split("\n## Calling Brimquell from a program\n")[1].split("\n## ")[0]
        blocks = re.findall(r"(?ms)^```\w+\n(.*?)^```$", guide)
        self.assertGreaterEqual(len(blocks), 2)
        examples = "\n".join(f.read_text().replace("\r\n", "\n")
                             for f in sorted(EXAMPLES.rglob("caller.*")))
        for block in blocks:
            self.assertIn(block, examples)

    def test_the_changelog_names_this_version_first(self):
        versions = re.findall(r"(?m)^## (\d+\.\d+\.\d+) \(\d{4}-\d\d-\d\d\)$",
                              (ROOT / "CHANGELOG.md").read_text())
        self.assertEqual(versions[:1], [project_version()])
        self.assertIn("1.0.0", versions)
        self.assertEqual(versions, sorted(versions, key=lambda v: [int(n) for n in v.split(".")],
                                          reverse=True))

    def test_the_readmes_pictures_are_committed_with_when_and_where(self):
        readme = (ROOT / "README.md").read_text()
        pictures = re.findall(r"!\[[^\]]*\]\(docs/([^)]+)\)", readme)
        self.assertGreaterEqual(len(pictures), 3)
        notes = (ROOT / "docs" / "pictures.md").read_text()
        for name in pictures:
            self.assertTrue((ROOT / "docs" / name).read_bytes().startswith(b"\x89PNG"), name)
            self.assertRegex(notes, rf"(?m)^\| `{re.escape(name)}` \|.*\| \d{{4}}-\d\d-\d\d \| .+ \|$")

    def test_the_windows_program_carries_the_version(self):
        version = project_version()
        numbers = [int(n) for n in version.split(".")] + [0]
        data = EXE.read_bytes()
        # VS_FIXEDFILEINFO: signature, struct version, then file and product
        # version as two DWORDs each (major << 16 | minor, patch << 16 | build).
        at = data.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreater(at, 0, "no VERSIONINFO resource")
        fixed = struct.unpack_from("<6I", data, at)
        packed = (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3])
        self.assertEqual(fixed[2:4], packed)
        self.assertEqual(fixed[4:6], packed)
        strings = {}
        for key in ("FileVersion", "ProductVersion", "FileDescription", "ProductName",
                    "OriginalFilename", "LegalCopyright"):
            # A String block: its key and NUL in UTF-16, padding to 4 bytes (the
            # resource data is 4-aligned in the file too), the value and NUL.
            at = data.find(f"{key}\0".encode("utf-16-le"))
            self.assertGreater(at, 0, key)
            start = (at + 2 * len(key) + 2 + 3) & ~3
            end = start
            while data[end:end + 2] != b"\0\0":
                end += 2
            strings[key] = data[start:end].decode("utf-16-le")
        self.assertEqual(strings["FileVersion"], version)
        self.assertEqual(strings["ProductVersion"], version)
        self.assertEqual(strings["ProductName"], "Brimquell")
        self.assertEqual(strings["OriginalFilename"], "Brimquell.exe")
        self.assertEqual(strings["LegalCopyright"], f"{copyright_line()}. MIT License.")
        self.assertTrue(strings["FileDescription"])


# --- the callers in examples/ ------------------------------------------------

class Caller:
    """One run of an example caller; the test plays the person at the screen.
    Its output goes to files: a Wine server it starts would hold a pipe open."""

    def __init__(self, test, argv, env=None, cwd=None):
        self.test = test
        self.stopped = False
        out = tempfile.NamedTemporaryFile(dir=WORK, delete=False)
        err = tempfile.NamedTemporaryFile(dir=WORK, delete=False)
        self.out, self.err = Path(out.name), Path(err.name)
        # A session of its own, so that ending it ends the program it started too.
        self.proc = subprocess.Popen([str(a) for a in argv], env=env, cwd=cwd or WORK,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                     start_new_session=True)
        out.close()
        err.close()
        test.addCleanup(self.stop)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.stopped:
            return
        self.stopped = True
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait(timeout=10)

    def finish(self, timeout=30):
        """(exit code, what it printed with Windows' CR LF as LF, its stderr)."""
        code = self.proc.wait(timeout=timeout)
        out = self.out.read_bytes().replace(b"\r\n", b"\n").decode(errors="replace")
        return code, out, self.err.read_bytes()


class LinuxCaller(Caller):
    def window(self):
        w = window_or_what_was_said(self.proc, self.err)
        self.test.assertEqual(len(w), 1)
        wait_for("the focus in the window", lambda: focused_window() == w[0])
        return w[0]

    def answer(self, text):
        w = self.window()
        if text:
            xdotool("type", "--delay", "15", text)
        xdotool("mousemove", "--window", w, *CONFIRM, "click", 1)

    def close_window(self):
        self.window()
        subprocess.run(["wmctrl", "-c", "Brimquell"], check=True, timeout=10)


# What the person types, and what every caller must print: blanks trimmed,
# backslashes as typed (a shell's echo turns \t, \n and \c into a tab, a line
# break and the end), an empty answer that is still an answer.
ANSWERS = [(" 12 ", "12"), ("C:\\temp\\new\\cut", "C:\\temp\\new\\cut"), ("", "")]
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class LinuxExamples(Scratch):
    """The shell, Python and C callers, and the manual page's snippet, each
    finding the program through a symlink on PATH and run from another folder,
    as a caller's would be."""

    @classmethod
    def setUpClass(cls):
        # Open to every user: one case runs the callers as nobody.
        os.chmod(WORK, 0o755)
        cls.c_caller = Path(WORK) / "caller"
        subprocess.run(["cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-O2", "-o",
                        cls.c_caller, EXAMPLES / "linux" / "caller.c"], check=True, timeout=60)
        # The manual page's example as man prints it; its texts are its own.
        page = run(["man", "-l", MAN_PAGE], env=dict(os.environ, MANWIDTH="80")).stdout.decode()
        example = re.sub(r".\x08", "", page).split("\nEXAMPLES\n")[1].split("\n\n")[1]
        cls.man_caller = Path(WORK) / "man-example.sh"
        cls.man_caller.write_text("".join(l[11:] + "\n" for l in example.splitlines()))
        cls.commands = {"sh": [EXAMPLES / "linux" / "caller.sh"],
                        "python": [sys.executable, EXAMPLES / "linux" / "caller.py"],
                        "c": [cls.c_caller],
                        "man page": ["sh", cls.man_caller]}

    def setUp(self):
        self.real, self.link = self.copy_of_linux_program()
        # Installed as a distribution would: a folder only root may write.
        os.chmod(self.real.parent, 0o755)
        os.chmod(self.link.parent, 0o755)
        os.chmod(self.c_caller, 0o755)
        self.answer_file = self.real.parent / "RESULT.txt"
        # Where each caller makes its private folder: empty again once it ends.
        self.tmp = self.folder("bq-tmp-")
        os.chmod(self.tmp, 0o1777)
        self.env = without("BRIMQUELL", "BRIMQUELL_RESULT")
        self.env["PATH"] = f"{self.link.parent}:{self.env['PATH']}"
        self.env["TMPDIR"] = str(self.tmp)

    def start(self, kind, *args, env=None, wrapper=()):
        return LinuxCaller(self, [*wrapper, *self.commands[kind], *args], env=env or self.env)

    def earlier_answer(self):
        self.answer_file.write_bytes(b"an earlier answer\r\n")

    def private_folders(self):
        return sorted(p.name for p in self.tmp.iterdir())

    def test_each_prints_the_answer_as_typed_as_another_user_through_a_folder_of_its_own(self):
        # As nobody, the program where nobody may write: each caller names a
        # file in a folder of its own, private while the window is up and
        # gone afterwards; an answer beside the program is never read.
        self.earlier_answer()
        for kind in self.commands:
            for typed, answer in ANSWERS:
                with self.subTest(kind, typed=typed):
                    with self.start(kind, "7+5=", "Type the sum:", wrapper=NOBODY) as caller:
                        caller.window()
                        folders = list(self.tmp.iterdir())
                        self.assertEqual(len(folders), 1, "one private folder")
                        self.assertEqual((folders[0].stat().st_uid,
                                          folders[0].stat().st_mode & 0o777), (65534, 0o700))
                        caller.answer(typed)
                        self.assertEqual(caller.finish()[:2], (0, f"answer: {answer}\n"))
                    self.assertEqual(self.private_folders(), [], "left behind")
                    self.assertEqual(self.answer_file.read_bytes(), b"an earlier answer\r\n")

    def test_each_finds_no_answer_after_a_close(self):
        for kind in self.commands:
            with self.subTest(kind):
                with self.start(kind, "2+9=") as caller:
                    caller.close_window()
                    self.assertEqual(caller.finish()[:2], (1, "no answer\n"))
                self.assertEqual(self.private_folders(), [])

    def test_a_cancelled_run_leaves_no_answer_and_the_next_caller_its_window(self):
        # timeout's SIGTERM, as the guide gives it; the next caller right after.
        for kind in self.commands:
            with self.subTest(kind):
                answer = self.tmp / "cancelled.txt"
                cancel = dict(self.env, BRIMQUELL=str(self.link), BRIMQUELL_RESULT=str(answer))
                with LinuxCaller(self, ["sh", "-c", 'exec timeout 1 "$BRIMQUELL" 7+5='],
                                 env=cancel) as run_out:
                    run_out.window()
                    self.assertEqual(run_out.finish()[0], 124)
                self.assertFalse(answer.exists())
                with self.start(kind, "7+5=") as caller:
                    caller.answer("12")
                    self.assertEqual(caller.finish()[:2], (0, "answer: 12\n"))

    def test_each_gets_no_answer_beside_a_running_copy_or_without_a_display(self):
        self.running_copy(self.real)
        for kind in self.commands:
            for env in (self.env, dict(self.env, DISPLAY="")):
                with self.subTest(kind, display=env["DISPLAY"]):
                    with self.start(kind, "2+9=", env=env) as caller:
                        self.assertEqual(caller.finish(timeout=10)[:2], (1, "no answer\n"))
                    self.assertEqual(self.private_folders(), [])
        self.assertEqual(len(windows_named("Brimquell")), 1)

    def test_each_stops_with_2_when_the_hand_off_cannot_be_done(self):
        # No folder of its own can be made (a TMPDIR this user cannot write),
        # or no program: the program is never started.
        closed = self.folder("bq-closed-tmp-")
        os.chmod(closed, 0o755)
        no_folder = dict(self.env, TMPDIR=str(closed))
        no_program = dict(self.env, PATH=os.environ["PATH"])
        for case, env in (("no private folder", no_folder), ("no program", no_program)):
            for kind in self.commands:
                if case == "no private folder" and kind == "python":
                    continue  # Python's tempfile goes on to the next temporary folder
                with self.subTest(kind, case=case):
                    with self.start(kind, "7+5=", env=env, wrapper=NOBODY) as caller:
                        code, out, err = caller.finish(timeout=15)
                    self.assertEqual((code, out), (2, ""), err)
                    self.assertTrue(err.strip(), "no message on stderr")
                    self.assertNotIn(b"Traceback", err)
                    self.assertEqual(windows_named("Brimquell"), [])
                    self.assertEqual(os.listdir(closed), [])


def winpath(path):
    return "Z:" + str(path).replace("/", "\\")


def wine_env_in(work, base, **extra):
    env = dict(base, WINEPREFIX=str(Path(work) / "prefix"), WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    env.update(extra)
    return env


def wine_env(**extra):
    return wine_env_in(WORK, os.environ, **extra)


def fixture(*args):
    out = subprocess.run(["wine", FIXTURE, *map(str, args)], env=wine_env(), timeout=20,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return [(w[0], w[1:]) for w in (l.split() for l in out.decode(errors="replace").splitlines()) if w]


class WineWindow:
    """The program's window as the fixture's inspect reports it."""

    def __init__(self, lines):
        self.found = False
        self.focus = None
        self.children = []  # (class, x, y, width, height, text)
        for key, v in lines:
            if key == "window" and v[0] != "none":
                self.found = True
                self.left, self.top = int(v[0]), int(v[1])
            elif key == "focus":
                self.focus = v[0]
            elif key == "child":
                text = bytes.fromhex(v[-1]).decode() if v[-1] != "-" else ""
                self.children.append((v[0], *map(int, v[1:5]), text))

    def click(self, child):
        _, x, y, width, height, _ = child
        xdotool("mousemove", self.left + x + min(20, width // 2), self.top + y + height // 2,
                "click", 1)


class WineCaller(Caller):
    def window(self):
        w = wait_for("the challenge window under Wine", lambda: (
            lambda w: w if w.found and w.focus == "Edit" else None)(WineWindow(fixture("inspect"))),
            timeout=20)
        _, x, y, width, height, _ = next(c for c in w.children if c[0] == "BrimquellImage")
        screen.wait_challenge((w.left + x, w.top + y, width, height))
        return w

    def answer(self, text):
        w = self.window()
        edit = next(c for c in w.children if c[0] == "Edit")
        w.click(edit)
        if text:
            xdotool("type", "--delay", "15", text)
        w.click(w.children[2])  # the confirm button, in creation order

    def close_window(self):
        self.window()
        fixture("close")

    def stop(self):
        # The program runs under the prefix's server, not in the caller's session.
        if not self.stopped and self.proc.poll() is None:
            fixture("terminate")
        super().stop()


def windows_caller(test, folder, kind, *texts, examples=None, setting=None):
    """The C or batch caller in examples (default folder/examples), run under
    Wine; the C caller is told the program by BRIMQUELL, the batch file finds
    it by itself, after the cmd `setting` if one is given."""
    examples = examples or folder / "examples"
    if kind == "c":
        env = wine_env(BRIMQUELL=winpath(folder / "Brimquell.exe"))
        return WineCaller(test, ["wine", examples / "caller.exe", *texts], env)
    # cmd's own quoting: a one-line batch file says exactly what a user would
    # type. It hands over to caller.bat rather than call it: Wine's call
    # makes every exit code but 0 a 1.
    ask = examples.parent / "ask.bat"
    quoted = " ".join(f'"{t}"' for t in texts)
    line = f'@"{winpath(examples)}\\caller.bat" {quoted}\r\n'
    if setting:
        line = f"@{setting}\r\n" + line
    ask.write_bytes(line.encode())
    return WineCaller(test, ["wine", "cmd", "/c", winpath(ask)], wine_env())


class WindowsExamples(Scratch):
    """The C and batch callers under Wine, from the layout of the release
    archive: the program in a folder, the callers in its examples/ folder."""

    @classmethod
    def setUpClass(cls):
        cls.c_caller = Path(WORK) / "caller.exe"
        subprocess.run(["i686-w64-mingw32-gcc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-O2",
                        "-s", "-o", cls.c_caller, EXAMPLES / "windows" / "caller.c"],
                       check=True, timeout=60)

    def setUp(self):
        self.dir = self.folder("bq-win-")
        shutil.copy(EXE, self.dir / "Brimquell.exe")
        (self.dir / "examples").mkdir()
        shutil.copy(self.c_caller, self.dir / "examples" / "caller.exe")
        shutil.copy(EXAMPLES / "windows" / "caller.bat", self.dir / "examples" / "caller.bat")
        self.answer_file = self.dir / "RESULT.txt"

    def start(self, kind, *texts, **kw):
        return windows_caller(self, self.dir, kind, *texts, **kw)

    def test_each_passes_the_texts_and_prints_the_answer_as_typed(self):
        # A caption the C runtime's quoting would mangle: blanks, a tab, a
        # trailing backslash. The batch file passes what cmd was given.
        for kind, caption in (("c", "Type the sum:\t(digits) C:\\"), ("batch", "Type the sum:")):
            for typed, answer in ANSWERS:
                with self.subTest(kind, typed=typed):
                    # Never read: each caller names a file of its own.
                    self.answer_file.write_bytes(b"an earlier answer\r\n")
                    with self.start(kind, "7+5=", caption) as caller:
                        w = caller.window()
                        self.assertIn(caption, [c[5] for c in w.children])
                        caller.answer(typed)
                        self.assertEqual(caller.finish()[:2], (0, f"answer: {answer}\n"))
                    self.assertEqual(self.answer_file.read_bytes(), b"an earlier answer\r\n")

    def test_each_finds_no_answer_after_a_close(self):
        for kind in ("c", "batch"):
            with self.subTest(kind):
                with self.start(kind, "2+9=") as caller:
                    caller.close_window()
                    self.assertEqual(caller.finish()[:2], (1, "no answer\n"))
                self.assertFalse(self.answer_file.exists())

    def test_the_batch_caller_finds_the_program_by_brimquell_or_path(self):
        # The batch file away from the program: only the variable or PATH can
        # lead to it (the guide's set "BRIMQUELL=...", or the folder on PATH).
        elsewhere = self.folder("bq-win-elsewhere-") / "examples"
        elsewhere.mkdir()
        shutil.copy(EXAMPLES / "windows" / "caller.bat", elsewhere / "caller.bat")
        for how, setting in (("BRIMQUELL", f'set "BRIMQUELL={winpath(self.dir)}\\Brimquell.exe"'),
                             ("PATH", f'set "PATH={winpath(self.dir)};%PATH%"')):
            with self.subTest(how):
                with self.start("batch", "7+5=", examples=elsewhere, setting=setting) as caller:
                    caller.answer("12")
                    self.assertEqual(caller.finish()[:2], (0, "answer: 12\n"))
                self.assertFalse(self.answer_file.exists())

    def test_a_cancelled_run_leaves_no_answer_and_the_next_caller_its_window(self):
        # The guide's two ways: WM_CLOSE to the TNolt window, TerminateProcess.
        for cancel in ("close", "terminate"):
            with self.subTest(cancel):
                with self.start("c", "7+5=") as caller:
                    caller.window()
                    fixture(cancel)
                    self.assertEqual(caller.finish()[:2], (1, "no answer\n"))
                self.assertFalse(self.answer_file.exists())
                with self.start("c", "7+5=") as caller:
                    caller.answer("12")
                    self.assertEqual(caller.finish()[:2], (0, "answer: 12\n"))

    def test_an_old_answer_beside_the_program_is_no_hindrance(self):
        # One that could not be deleted (read-only, or held by a reader
        # without delete sharing) once stopped every caller: now none looks
        # there, and it stays as it was.
        flag = self.dir / "release-hold"
        self.addCleanup(flag.touch)

        def read_only():
            self.answer_file.chmod(0o444)  # Wine's read-only attribute

        def held():
            # Another program reading it without delete sharing.
            holder = subprocess.Popen(["wine", FIXTURE, "hold", winpath(self.answer_file),
                                       winpath(flag)], env=wine_env(), stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
            self.addCleanup(holder.wait, 20)
            self.assertIn(b"held", holder.stdout.readline())

        for how in (read_only, held):
            for kind in ("c", "batch"):
                with self.subTest(kind, old_answer=how.__name__):
                    flag.unlink(missing_ok=True)
                    if self.answer_file.exists():
                        self.answer_file.chmod(0o644)
                    self.answer_file.write_bytes(b"OLD-ANSWER\r\n")
                    try:
                        how()
                        with self.start(kind, "7+5=") as caller:
                            caller.answer("12")
                            self.assertEqual(caller.finish()[:2], (0, "answer: 12\n"))
                    finally:
                        flag.touch()
                    self.assertEqual(self.answer_file.read_bytes(), b"OLD-ANSWER\r\n")

    def test_each_stops_with_2_without_the_program(self):
        (self.dir / "Brimquell.exe").unlink()
        for kind in ("c", "batch"):
            with self.subTest(kind):
                code, out, err = self.start(kind, "7+5=").finish()
                self.assertEqual((code, out), (2, ""), err)
                self.assertIn(b"not found", err)

    def test_the_c_caller_refuses_what_the_program_cannot_be_given(self):
        for text in ('say "hi"', ""):
            with self.subTest(text):
                code, out, err = self.start("c", text).finish()
                self.assertEqual((code, out), (2, ""))
                self.assertIn(b"double quote", err)


# --- the release archives ----------------------------------------------------

# What the Linux program may need: what every X desktop has. The C++ runtime,
# linked in, names the dynamic loader itself (for its thread-local storage).
DESKTOP_LIBRARIES = {"libX11.so.6", "libxcb.so.1", "libXrender.so.1", "libXft.so.2",
                     "libXinerama.so.1", "libXrandr.so.2", "libfontconfig.so.1",
                     "libfreetype.so.6", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1",
                     "libc.so.6", "ld-linux-x86-64.so.2"}


# A file the guides may name that is not in the archive: the answer file.
MADE_BY_THE_PROGRAM = {"RESULT.txt"}


def file_names_in(guide):
    """Every file of a folder that a guide names: a relative path ending in
    one of the archives' extensions, or LICENSE (with / for a backslash)."""
    names = re.findall(r"(?<![\w./~\\%$@-])((?:[\w-]+[/\\])*[\w-]+\.(?:1|sh|py|c|bat|exe|md|txt)"
                       r"|LICENSE)(?![\w.])", guide)
    return {n.replace("\\", "/") for n in names}


def listed_in(guide):
    """The files the guide's "What is in this folder" list gives, one a line."""
    section = guide.split("What is in this folder")[1].split("\n\n", 2)[1]
    return {re.match(r"- `?([^`:]+)`?:", line).group(1).replace("\\", "/")
            for line in section.splitlines() if line.startswith("- ")}


def packages_named_by(name):
    """The fonts a Linux program needs, as scripts/install-deps names them."""
    text = (ROOT / "scripts" / "install-deps").read_text()
    return re.search(rf'(?m)^{name}="([^"]*)"', text).group(1).split()


def owner_of(path):
    """The Debian package of an installed file, by the name dpkg knows it
    under (with /usr merged, /lib/... may be the only one)."""
    real = os.path.realpath(path)
    for name in (path, real, real.removeprefix("/usr")):
        out = run(["dpkg", "-S", name])
        if out.returncode == 0:
            return out.stdout.decode().split(":", 1)[0]
    raise AssertionError(f"no package owns {path}")


class Archives(Scratch):
    """make dist's two archives: reproducible, with their sums, laid out as
    their guides say, and each unpacked into a fresh folder runs from there
    with its examples."""

    @classmethod
    def setUpClass(cls):
        cls.version = project_version()
        cls.out = Path(WORK) / "dist"
        subprocess.run([ROOT / "scripts" / "dist", "--out", cls.out], check=True, timeout=120,
                       stdout=subprocess.DEVNULL)
        cls.tar = cls.out / f"Brimquell-{cls.version}-linux-x86_64.tar.gz"
        cls.zip = cls.out / f"Brimquell-{cls.version}-windows-x86.zip"

    def test_the_same_inputs_give_the_same_bytes(self):
        # Other file times, another umask and time zone: nothing of it may show.
        touched = [ROOT / "README.md", ROOT / "LICENSE", ROOT / "CHANGELOG.md",
                   *sorted((ROOT / "release").rglob("*.*")), *sorted(EXAMPLES.rglob("caller.*"))]
        times = [(f, f.stat()) for f in touched]
        self.addCleanup(lambda: [os.utime(f, ns=(st.st_atime_ns, st.st_mtime_ns)) for f, st in times])
        for f in touched:
            os.utime(f, (1e9, 1e9))
        again = self.folder("bq-dist-")
        subprocess.run(["sh", "-c", 'umask 077 && exec "$@"', "sh", ROOT / "scripts" / "dist",
                        "--out", again], check=True, timeout=120, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, TZ="Asia/Tokyo"))
        for name in (self.tar.name, self.zip.name, "SHA256SUMS"):
            self.assertEqual((again / name).read_bytes(), (self.out / name).read_bytes(), name)

    def test_the_sums_check_both_archives(self):
        out = run(["sha256sum", "-c", "SHA256SUMS"], cwd=self.out)
        self.assertEqual((out.returncode, out.stdout.decode(), out.stderr),
                         (0, f"{self.tar.name}: OK\n{self.zip.name}: OK\n", b""))
        # A damaged archive is caught (the sums are of these very bytes).
        damaged = self.folder("bq-sums-")
        shutil.copy(self.out / "SHA256SUMS", damaged)
        shutil.copy(self.zip, damaged)
        (damaged / self.tar.name).write_bytes(self.tar.read_bytes()[:-1])
        self.assertEqual(run(["sha256sum", "-c", "SHA256SUMS"], cwd=damaged).returncode, 1)

    def check_notices(self, text, components, copyright_of):
        """Each component the issue of statically linked code names, with its
        package's copyright file word for word."""
        for name in components:
            self.assertRegex(text, rf"(?m)^\d+\. {re.escape(name)}", name)
        for package in copyright_of:
            copyright_text = (Path("/usr/share/doc") / package / "copyright").read_text()
            self.assertIn(copyright_text.strip().replace("\r\n", "\n"),
                          text.replace("\r\n", "\n"), package)

    def check_guide(self, guide, files):
        """The guide of an unpacked folder names only what is in it, and
        lists all of it."""
        self.assertNotIn("@VERSION@", guide)
        self.assertIn(f"Brimquell {self.version}", guide)
        self.assertEqual(listed_in(guide), files)
        # What is not in the folder is the source tree's, where the guide says
        # the rest is: each such file is there.
        elsewhere = file_names_in(guide) - MADE_BY_THE_PROGRAM - files
        self.assertEqual({n for n in elsewhere if not (ROOT / n).is_file()}, set())

    def test_the_linux_archive(self):
        top = f"Brimquell-{self.version}-linux-x86_64"
        with tarfile.open(self.tar) as tar:
            members = tar.getmembers()
            files = {m.name[len(top) + 1:]: tar.extractfile(m).read()
                     for m in members if m.isfile()}
        self.assertEqual([m.name for m in members], [
            top, f"{top}/Brimquell", f"{top}/Brimquell.1", f"{top}/CHANGELOG.md",
            f"{top}/LICENSE", f"{top}/README.md", f"{top}/THIRD-PARTY-NOTICES.txt",
            f"{top}/examples", f"{top}/examples/caller.c", f"{top}/examples/caller.py",
            f"{top}/examples/caller.sh"])
        self.assertEqual({(m.uid, m.gid, m.mtime) for m in members}, {(0, 0, members[0].mtime)})
        executable = {m.name.rsplit("/", 1)[-1] for m in members if m.isfile() and m.mode & 0o111}
        self.assertEqual(executable, {"Brimquell", "caller.py", "caller.sh"})
        for name in ("LICENSE", "CHANGELOG.md", "examples/caller.sh", "examples/caller.py",
                     "examples/caller.c"):
            self.assertEqual(files[name], (ROOT / name.replace("examples/", "examples/linux/"))
                             .read_bytes(), name)
        self.check_notices(files["THIRD-PARTY-NOTICES.txt"].decode(),
                           ["GCC runtime", "GNU C library start-up files"], ["libc6-dev"])
        guide = files["README.md"].decode()
        self.check_guide(guide, set(files))

        where = self.folder("bq-unpacked-")
        subprocess.run(["tar", "-xzf", self.tar, "-C", where], check=True, timeout=60)
        unpacked = where / top
        needed = set(re.findall(r"\(NEEDED\).*\[(.*)\]",
                                run(["readelf", "-d", unpacked / "Brimquell"]).stdout.decode()))
        self.assertLessEqual(needed, DESKTOP_LIBRARIES)
        # What the guide says the program needs: the package of every library
        # it names, and the faces install-deps installs for it.
        libraries = dict(re.findall(r"(?m)^\s*(\S+) => (\S+)",
                                    run(["ldd", unpacked / "Brimquell"]).stdout.decode()))
        for package in [owner_of(libraries[n]) for n in needed if n in libraries] + \
                packages_named_by("FONTS"):
            self.assertIn(f"`{package}`", guide)
        page = run(["man", "-l", unpacked / "Brimquell.1"], env=dict(os.environ, MANWIDTH="80"))
        self.assertIn(b"CALLER PROTOCOL", page.stdout)

        # The guide's install for one user, as it stands, in a new user's home.
        home = self.folder("bq-home-")
        install = re.search(r"(?ms)^## Install for one user\n.*?^```sh\n(.*?)^```$", guide).group(1)
        env = dict(without("BRIMQUELL"), HOME=str(home))
        done = run(["sh", "-eu", "-c", install], env=env, cwd=self.out)
        self.assertEqual(done.returncode, 0, done.stderr)
        installed = home / ".local" / "opt" / top
        env["PATH"] = f"{home / '.local' / 'bin'}:{env['PATH']}"
        version = run(["Brimquell", "--version"], env=without("DISPLAY") | {"PATH": env["PATH"]})
        self.assertEqual(version.stdout, f"Brimquell {self.version}\n".encode())
        # Its callers, as the guide gives them, from the installed folder.
        commands = re.findall(r"(?m)^ {4,}((?:flock \S+ )?examples/caller\.sh .*)$", guide)
        self.assertEqual(len(commands), 2, commands)
        for command in commands:
            with self.subTest(command):
                with LinuxCaller(self, ["sh", "-c", command], env=env, cwd=installed) as caller:
                    caller.answer("12")
                    self.assertEqual(caller.finish()[:2], (0, "answer: 12\n"))
                self.assertFalse((installed / "RESULT.txt").exists(), "the caller names its own file")

    def test_the_windows_archive(self):
        top = f"Brimquell-{self.version}-windows-x86"
        with zipfile.ZipFile(self.zip) as z:
            infos = z.infolist()
            self.assertEqual([i.filename for i in infos], [
                f"{top}/", f"{top}/Brimquell.exe", f"{top}/CHANGELOG.txt", f"{top}/LICENSE.txt",
                f"{top}/README.txt", f"{top}/THIRD-PARTY-NOTICES.txt",
                f"{top}/examples/", f"{top}/examples/caller.bat", f"{top}/examples/caller.c"])
            files = {i.filename[len(top) + 1:]: z.read(i) for i in infos if not i.is_dir()}
        self.assertEqual(len({i.date_time for i in infos}), 1)
        for name in ("README.txt", "LICENSE.txt", "CHANGELOG.txt", "THIRD-PARTY-NOTICES.txt",
                     "examples/caller.bat", "examples/caller.c"):
            text = files[name]
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"{name}: not CR LF")
        self.assertEqual(files["Brimquell.exe"], EXE.read_bytes())
        for name, source in (("LICENSE.txt", ROOT / "LICENSE"),
                             ("CHANGELOG.txt", ROOT / "CHANGELOG.md"),
                             ("examples/caller.bat", EXAMPLES / "windows" / "caller.bat"),
                             ("examples/caller.c", EXAMPLES / "windows" / "caller.c")):
            self.assertEqual(files[name].replace(b"\r\n", b"\n"),
                             source.read_bytes().replace(b"\r\n", b"\n"), name)
        self.check_notices(files["THIRD-PARTY-NOTICES.txt"].decode(),
                           ["mingw-w64 runtime", "GCC runtime"], ["mingw-w64-i686-dev"])
        self.check_guide(files["README.txt"].decode().replace("\r\n", "\n"), set(files))

        where = self.folder("bq-unpacked-")
        subprocess.run(["unzip", "-q", self.zip, "-d", where], check=True, timeout=60)
        unpacked = where / top
        # The archive's batch caller finds the program by its own place in it.
        with windows_caller(self, unpacked, "batch", "7+5=", "Type the sum:") as caller:
            caller.answer("12")
            self.assertEqual(caller.finish()[:2], (0, "answer: 12\n"))
        self.assertFalse((unpacked / "RESULT.txt").exists(), "the caller names its own file")


# --- make install, and the Debian package in a fresh root ---------------------

INSTALLED = ["usr/bin/Brimquell",
             "usr/share/doc/brimquell/CHANGELOG.md",
             "usr/share/doc/brimquell/LICENSE",
             "usr/share/doc/brimquell/README.md",
             "usr/share/doc/brimquell/THIRD-PARTY-NOTICES.txt",
             "usr/share/doc/brimquell/examples/caller.c",
             "usr/share/doc/brimquell/examples/caller.py",
             "usr/share/doc/brimquell/examples/caller.sh",
             "usr/share/man/man1/Brimquell.1"]


def files_in(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if not p.is_dir())


class Installs(Scratch):
    """make install into a DESTDIR as a packager runs it, with no package
    manager called, and make uninstall after it."""

    def test_make_install_writes_the_listed_files_and_uninstall_takes_them_away(self):
        dest = self.folder("bq-destdir-")
        # Everything the build needs is installed: no apt-get, no sudo.
        fakes = self.folder("bq-no-apt-")
        called = fakes / "called"
        for name in ("apt-get", "apt", "sudo"):
            (fakes / name).write_text(f'#!/bin/sh\necho {name} "$*" >>"{called}"\nexit 1\n')
            (fakes / name).chmod(0o755)
        env = dict(os.environ, PATH=f"{fakes}:{os.environ['PATH']}")
        env.pop("MAKEFLAGS", None)
        # make build has run (make test's): again, it is up to date.
        for target in (["build"], ["install", f"DESTDIR={dest}", "PREFIX=/usr"]):
            out = run(["make", "-C", ROOT, *target], env=env, timeout=600)
            self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace")[-2000:])
            self.assertFalse(called.exists(), called.exists() and called.read_text())
        self.assertEqual(files_in(dest), INSTALLED)
        modes = {f: (dest / f).stat().st_mode & 0o777 for f in INSTALLED}
        self.assertEqual({f for f, m in modes.items() if m == 0o755},
                         {"usr/bin/Brimquell", "usr/share/doc/brimquell/examples/caller.py",
                          "usr/share/doc/brimquell/examples/caller.sh"})
        program = dest / "usr/bin/Brimquell"
        self.assertEqual(run([program, "--version"]).stdout,
                         f"Brimquell {project_version()}\n".encode())
        self.assertNotIn(b".symtab", run(["readelf", "-S", program]).stdout, "not stripped")
        page = run(["man", "-l", dest / "usr/share/man/man1/Brimquell.1"],
                   env=dict(os.environ, MANWIDTH="80"))
        self.assertIn(b"BRIMQUELL_RESULT", page.stdout)
        notices = (dest / "usr/share/doc/brimquell/THIRD-PARTY-NOTICES.txt").read_text()
        self.assertIn("GCC runtime", notices)
        for name in ("README.md", "CHANGELOG.md", "LICENSE"):
            self.assertEqual((dest / "usr/share/doc/brimquell" / name).read_bytes(),
                             (ROOT / name).read_bytes(), name)

        out = run(["make", "-C", ROOT, "uninstall"], env=env, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(files_in(dest), [])
        self.assertEqual(sorted(str(p.relative_to(dest)) for p in dest.rglob("*")),
                         ["usr", "usr/bin", "usr/share", "usr/share/doc", "usr/share/man",
                          "usr/share/man/man1"], "only the shared folders stay")
        self.assertFalse(called.exists())

    def test_the_readme_s_paths_are_there_after_their_commands(self):
        # Run after make build (make test's) and this part's make install,
        # which builds make run's tree: what those two write is there. What
        # make dist, make deb and make run's demo write elsewhere under
        # build/ is named by the script that writes it.
        readme = (ROOT / "README.md").read_text()
        paths = set(re.findall(r"(?<![\w./-])((?:build|docs|release|examples|scripts|tests)"
                               r"/[\w./*-]*[\w*/])", readme))
        self.assertIn("build/run/Brimquell.1", paths)
        scripts = "".join(f.read_text(errors="replace") for f in (ROOT / "scripts").iterdir()
                          if f.is_file())
        missing = []
        for path in sorted(paths):
            first = "/".join(path.split("/")[:2])
            if path.startswith(("build/linux/", "build/run/")) or not path.startswith("build/"):
                found = glob.glob(str(ROOT / path)) if "*" in path else (ROOT / path).exists()
                if not found:
                    missing.append(path)
            elif first.rstrip("/") not in scripts:
                missing.append(path)
        self.assertEqual(missing, [])

    def test_the_debian_changelog_agrees_with_the_project(self):
        debian = re.findall(r"(?m)^brimquell \(([^)]+)\) \w+; urgency=\w+$\n(?:.*\n)*?"
                            r" -- .+>  \w{3}, (\d\d? \w{3} \d{4}) ",
                            (ROOT / "debian" / "changelog").read_text())
        ours = re.findall(r"(?m)^## (\d+\.\d+\.\d+) \((\d{4}-\d\d-\d\d)\)$",
                          (ROOT / "CHANGELOG.md").read_text())
        self.assertEqual(debian[0][0], project_version())
        dates = [subprocess.run(["date", "-u", "-d", d, "+%Y-%m-%d"], stdout=subprocess.PIPE,
                                text=True, check=True).stdout.strip() for _, d in debian]
        self.assertEqual(list(zip([v for v, _ in debian], dates)), ours)


MINBASE = Path("/var/tmp/brimquell-minbase-bookworm")  # made by scripts/install-deps test


class Package(Scratch):
    """make deb's package, lintian-clean, installed with apt in a fresh
    Debian 12 root, and there used by an ordinary user's caller through
    BRIMQUELL_RESULT, /usr/bin untouched."""

    def in_root(self, root, *command):
        """The command in the root, with its kernel file systems, in a mount
        namespace of its own."""
        script = ('root=$1; shift; mount -t proc proc "$root/proc"; mount --bind /dev "$root/dev"; '
                  'exec chroot "$root" "$@"')
        return ["unshare", "--mount", "--propagation", "private", "sh", "-eu", "-c", script, "sh",
                str(root), *command]

    def test_the_package_installs_in_a_fresh_root_and_answers_an_ordinary_user(self):
        if os.geteuid() != 0:
            self.skipTest("needs root (chroot and mounts)")
        self.assertTrue(MINBASE.is_dir(), f"no {MINBASE}: scripts/install-deps test makes it")
        started = time.monotonic()
        built = run([ROOT / "scripts" / "deb"], env=dict(os.environ, BQ_NO_INSTALL_DEPS="1"),
                    timeout=600)
        self.assertEqual(built.returncode, 0, built.stderr.decode(errors="replace")[-3000:])
        lintian = (ROOT / "build" / "deb" / "lintian.txt").read_text()
        self.assertEqual(lintian, "", "lintian's tags")
        deb = ROOT / "build" / "deb" / f"brimquell_{project_version()}_amd64.deb"
        took_deb = time.monotonic() - started

        root = self.folder("bq-package-root-")
        subprocess.run(["cp", "-a", f"{MINBASE}/.", root], check=True, timeout=120)
        # This machine's package sources and lists: the dependencies come from
        # its archive, and from the packages it has downloaded already when
        # there is no network.
        for f in [Path("/etc/apt/sources.list"), *Path("/etc/apt/sources.list.d").glob("*")]:
            if f.is_file():
                shutil.copy(f, root / f.relative_to("/"))
        for f in Path("/var/lib/apt/lists").glob("*_*"):
            shutil.copy(f, root / "var/lib/apt/lists")
        shutil.copy("/etc/resolv.conf", root / "etc/resolv.conf")
        shutil.copy(deb, root / "tmp")
        # The packages it needs that this machine has downloaded already, copied
        # into the root's own cache (sharing the folder would share its lock
        # with every apt run here): with no network, they are all there is.
        wanted = run(self.in_root(root, "sh", "-c", f"cd /tmp && apt-get install -qq --print-uris "
                                  f"--no-install-recommends ./{deb.name}"), timeout=120)
        self.assertEqual(wanted.returncode, 0, wanted.stderr)
        for name in re.findall(r"(?m)^'[^']+' (\S+\.deb) ", wanted.stdout.decode()):
            cached = Path("/var/cache/apt/archives") / name
            if cached.is_file():
                shutil.copy(cached, root / "var/cache/apt/archives")
        install = run(self.in_root(root, "sh", "-c", f"cd /tmp && DEBIAN_FRONTEND=noninteractive "
                                   f"apt install -y --no-install-recommends ./{deb.name}"),
                      timeout=300)
        self.assertEqual(install.returncode, 0, (install.stdout + install.stderr)
                         .decode(errors="replace")[-3000:])
        self.assertIn("Brimquell", files_in(root / "usr/bin"))
        # An ordinary user, who cannot write /usr/bin.
        self.assertEqual(run(self.in_root(root, "useradd", "--create-home", "--uid", "1000",
                                          "user")).returncode, 0)
        usr_bin = files_in(root / "usr/bin")
        took_install = time.monotonic() - started - took_deb
        caller = self.in_root(root, "setpriv", "--reuid=1000", "--regid=1000", "--init-groups",
                              "env", "-i", "HOME=/home/user", "PATH=/usr/bin:/bin",
                              f"DISPLAY={os.environ['DISPLAY']}", "sh",
                              "/usr/share/doc/brimquell/examples/caller.sh", "7+5=",
                              "Type the sum:")
        with LinuxCaller(self, caller, env=os.environ) as user:
            user.answer("12")
            self.assertEqual(user.finish()[:2], (0, "answer: 12\n"))
        self.assertEqual(files_in(root / "usr/bin"), usr_bin)
        self.assertEqual([p for p in root.rglob("RESULT.txt")], [])
        self.assertEqual(os.listdir(root / "tmp"), [deb.name], "the caller's folder is gone")
        print(f"    the package built in {took_deb:.0f} s, installed in the fresh root in "
              f"{took_install:.0f} s", file=sys.stderr)


@contextlib.contextmanager
def scratch_and_prefix():
    """The outer run: this run's scratch folder, and the Wine prefix booting in
    the background while the parts without Wine run."""
    work = tempfile.mkdtemp(prefix="bq-callers-e2e-")
    env = dict(os.environ, BQ_CALLERS_WORK=work)
    env = wine_env_in(work, env)
    env.pop("DISPLAY", None)
    boot = subprocess.Popen(["sh", "-c", 'wineboot -i && wineserver -w && : >"$1"', "sh",
                             os.path.join(work, "prefix-ready")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield {"BQ_CALLERS_WORK": work}
    finally:
        if boot.poll() is None:
            boot.kill()
        boot.wait()
        subprocess.run(["wineserver", "-k"], env=env, timeout=30, stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


@contextlib.contextmanager
def around_part(part):
    """The parts with Wine: the booted prefix, and one server for the whole
    part, so that a launch costs tens of milliseconds. The server puts itself
    in the background; it must be the prefix's first process, and the boot's
    may take a moment to go (exit 2)."""
    if part.name not in ("windows", "archives"):
        yield
        return
    ready = Path(WORK) / "prefix-ready"
    wait_for("the Wine prefix to boot", ready.exists, timeout=180, step=0.1)
    wait_for("wineserver -p to start", lambda: subprocess.run(
        ["wineserver", "-p"], env=wine_env(), timeout=30).returncode == 0, timeout=30, step=0.1)
    try:
        yield
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(), timeout=30, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    sys.exit(cases.run_suite(__file__, "callers", [
        cases.Part("info", ProgramInfo),
        cases.Part("linux", LinuxExamples),
        # One Wine prefix, booted once, with one server: they take turns.
        cases.Part("windows", WindowsExamples, serial="wine"),
        cases.Part("archives", Archives, serial="wine"),
        cases.Part("install", Installs),
        cases.Part("package", Package),
    ], required=[PROGRAM, EXE, FIXTURE, MAN_PAGE], prepare=scratch_and_prefix,
        around_part=around_part, part_timeout=300))
