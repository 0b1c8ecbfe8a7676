#!/usr/bin/env python3
"""What callers and packagers rely on, tried on the real programs.

Run by tests/e2e/callers/run on a private Xvfb with openbox: the Linux
program's --help and --version, its manual page, the version in the Windows
program's resources. Standard library only.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
LINUX = ROOT / "build" / "linux"
WINDOWS = ROOT / "build" / "windows"
PROGRAM = LINUX / "Brimquell"
EXE = WINDOWS / "Brimquell.exe"
MAN_PAGE = LINUX / "Brimquell.1"


def project_version():
    """The version as CMake has it: the one place it is set."""
    cache = (LINUX / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)


def run(args, env=None, timeout=20, **kw):
    return subprocess.run([str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, timeout=timeout, **kw)


def without(*names):
    env = dict(os.environ)
    for n in names:
        env.pop(n, None)
    return env


def windows_named(name):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", f"^{name}$"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    return [int(w) for w in out.stdout.split()]


def wait_until(predicate, what, timeout=10.0, step=0.02):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


class Scratch(unittest.TestCase):
    """A case with a folder of its own, removed afterwards."""

    def folder(self, prefix="bq-callers-"):
        d = Path(tempfile.mkdtemp(prefix=prefix))
        self.addCleanup(shutil.rmtree, d, True)
        return d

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
        proc = subprocess.Popen([str(program)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        wait_until(lambda: windows_named("Nolt"), "the first copy's window")
        return proc


class ProgramInfo(Scratch):
    def test_help_and_version_answer_without_display_or_lock(self):
        real, link = self.copy_of_linux_program()
        version = project_version()
        self.running_copy(real)  # holds the lock for this display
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
        self.assertEqual(len(windows_named("Nolt")), 1)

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
                        "CALLER PROTOCOL", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"):
            self.assertRegex(text, rf"(?m)^{heading}$")
        for word in ("RESULT.txt", "DISPLAY", "XDG_RUNTIME_DIR", "Brimquell-:N.lock", "--version"):
            self.assertIn(word, text)
        self.assertRegex(text.splitlines()[-1], rf"^Brimquell {re.escape(version)} ")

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
                    "OriginalFilename"):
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
        self.assertTrue(strings["FileDescription"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", help="run only the cases whose names contain this")
    args = parser.parse_args()
    for f in (PROGRAM, EXE, MAN_PAGE):
        if not f.exists():
            print(f"missing {f}: build both programs first (make build)", file=sys.stderr)
            return 1
    loader = unittest.TestLoader()
    if args.only:
        loader.testNamePatterns = [f"*{args.only}*"]
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(c) for c in (ProgramInfo,))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
