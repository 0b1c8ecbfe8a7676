"""The case style of the end-to-end suites and the runner that gives each part
of a suite a virtual display of its own.

A suite is one script with unittest.TestCase classes, one class per part (for
example the cases with a window manager and those without). Run plainly, the
script is the outer run: it checks that what it drives is built, empties the
suite's artefact folder, sets up what all parts share, and starts itself once
per part on its own Xvfb (scripts/with-xvfb). There, with --part, it runs that
part's cases in the order they are written. Arguments select cases by part of
their name.
"""
import argparse
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

from . import screen

ROOT = Path(__file__).resolve().parents[3]


class Part:
    """One part of a suite: its cases, whether its display has openbox, and
    anything else the suite's around_part sets up for it (`setting`)."""

    def __init__(self, name, cases, window_manager=True, setting=None):
        self.name, self.cases, self.window_manager = name, cases, window_manager
        self.setting = setting


class Case(unittest.TestCase):
    """The base of every case: scratch folders that go with the case."""

    def scratch_folder(self, prefix="bq-e2e-", parent=None):
        folder = Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
        self.addCleanup(shutil.rmtree, folder, True)
        return folder


class _Result(unittest.TextTestResult):
    """One line per case as it ends: ok, FAIL or skip, and its time."""

    def startTest(self, test):
        super().startTest(test)
        self._started = time.monotonic()
        self._bad = len(self.failures) + len(self.errors)
        self._skips = len(self.skipped)

    def stopTest(self, test):
        super().stopTest(test)
        took = time.monotonic() - self._started
        line = "  ok   %s (%.1f s)" % (test._testMethodName, took)
        if len(self.failures) + len(self.errors) > self._bad:
            line = "  FAIL %s (%.1f s)" % (test._testMethodName, took)
        elif len(self.skipped) > self._skips:
            line = "  skip %s: %s" % (test._testMethodName, self.skipped[-1][1])
        self.stream.writeln(line)
        self.stream.flush()


def _cases_in_written_order(cases, names):
    loader = unittest.TestLoader()
    methods = [m for m in loader.getTestCaseNames(cases)
               if not names or any(n in m for n in names)]
    methods.sort(key=lambda m: getattr(cases, m).__code__.co_firstlineno)
    return unittest.TestSuite(cases(m) for m in methods)


def _inner(part, names, around_part):
    print("%s, with%s a window manager:" % (part.name, "" if part.window_manager else "out"))
    sys.stdout.flush()
    with (around_part(part) if around_part else contextlib.nullcontext()):
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=0, resultclass=_Result) \
            .run(_cases_in_written_order(part.cases, names))
    return 0 if result.wasSuccessful() else 1


def _outer(script, parts, names, required, prepare, part_timeout):
    missing = [str(p) for p in required if not Path(p).exists()]
    if missing:
        print("missing %s: build it first (make build)" % ", ".join(missing), file=sys.stderr)
        return 1
    shutil.rmtree(screen.artifacts, ignore_errors=True)
    screen.artifacts.mkdir(parents=True, exist_ok=True)
    status = 0
    with (prepare() if prepare else contextlib.nullcontext()) as env:
        env = dict(os.environ, **(env or {}))
        for part in parts:
            if not _cases_in_written_order(part.cases, names).countTestCases():
                continue
            cmd = [str(ROOT / "scripts" / "with-xvfb")] + ([] if part.window_manager else ["--no-wm"])
            cmd += ["--", sys.executable, str(Path(script).resolve()), "--part", part.name, *names]
            try:
                rc = subprocess.run(cmd, env=env, timeout=part_timeout).returncode
            except subprocess.TimeoutExpired:
                print("the %s part ran out of time" % part.name, file=sys.stderr)
                rc = 1
            status |= rc
    return status


def run_suite(script, suite, parts, required=(), prepare=None, around_part=None,
              part_timeout=None):
    """The suite's main. `suite` names its artefact folder, build/artifacts/<suite>/.
    `prepare` (outer run, once) and `around_part` (inner run, per part, given
    the part) are optional context managers; what `prepare` yields is added
    to the environment of every part."""
    parser = argparse.ArgumentParser(description=(sys.modules["__main__"].__doc__ or "").strip(),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="run only the cases whose names contain one")
    parser.add_argument("--part", choices=[p.name for p in parts],
                        help="run one part here, on the current display")
    args = parser.parse_args()
    screen.artifacts = ROOT / "build" / "artifacts" / suite
    if args.part:
        return _inner(next(p for p in parts if p.name == args.part), args.names, around_part)
    return _outer(script, parts, args.names, required, prepare, part_timeout)
