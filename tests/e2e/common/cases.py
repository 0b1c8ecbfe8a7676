"""The case style of the end-to-end suites and the runner that gives each part
of a suite a virtual display of its own.

A suite is one script with unittest.TestCase classes, one class per part (for
example the cases with a window manager and those without). Run plainly, the
script is the outer run: it checks that what it drives is built, empties the
suite's artefact folder, sets up what all parts share, and starts itself once
per part on its own Xvfb (scripts/with-xvfb). There, with --part, it runs that
part's cases in the order they are written. Arguments select cases by part of
their name.

The parts run at the same time (at most BQ_E2E_JOBS at once; 1 runs them one
after another), except those that name the same `serial` resource, which take
turns in the order they are written. Each part's output is held back and
printed whole, in the order the parts are written.
"""
import argparse
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

from . import screen

ROOT = Path(__file__).resolve().parents[3]


class Part:
    """One part of a suite: its cases, the window manager its display has
    (openbox, another that scripts/with-xvfb starts, or None),
    anything else the suite's around_part sets up for it (`setting`), and what
    it shares with other parts that makes them take turns (`serial`, any name:
    for example one Wine prefix, whose server and windows all its parts see),
    and whether its X server has monitors that xrandr sets up (`monitors`:
    Xorg with the dummy driver, in place of Xvfb).
    With `split`, its cases are dealt out in turn to that many parts, NAME-1,
    NAME-2 and so on, which run at the same time like any others."""

    def __init__(self, name, cases, window_manager="openbox", setting=None, serial=None,
                 split=1, monitors=False):
        self.name, self.cases, self.window_manager = name, cases, window_manager or None
        self.setting, self.serial, self.split = setting, serial, split
        self.monitors = monitors
        self.share = (0, 1)  # this part's cases: every share[1]-th, from share[0]

    def pieces(self):
        if self.split <= 1:
            return [self]
        out = []
        for k in range(self.split):
            piece = Part("%s-%d" % (self.name, k + 1), self.cases, self.window_manager,
                         self.setting, self.serial, monitors=self.monitors)
            piece.share = (k, self.split)
            out.append(piece)
        return out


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


def _cases_in_written_order(part, names):
    loader = unittest.TestLoader()
    methods = loader.getTestCaseNames(part.cases)
    methods.sort(key=lambda m: getattr(part.cases, m).__code__.co_firstlineno)
    first, every = part.share
    methods = [m for m in methods[first::every] if not names or any(n in m for n in names)]
    return unittest.TestSuite(part.cases(m) for m in methods)


def _stop(*_):
    # unittest records any other exception as the case's error and goes on.
    raise KeyboardInterrupt("ended by SIGTERM")


def _inner(part, names, around_part):
    # Ended by the outer run (out of time, or interrupted): what around_part
    # set up (a Wine server, say) is still taken down.
    signal.signal(signal.SIGTERM, _stop)
    print("%s, %s:" % (part.name, "with " + part.window_manager if part.window_manager
                        else "without a window manager"))
    sys.stdout.flush()
    with (around_part(part) if around_part else contextlib.nullcontext()):
        result = unittest.TextTestRunner(stream=sys.stdout, verbosity=0, resultclass=_Result) \
            .run(_cases_in_written_order(part, names))
    return 0 if result.wasSuccessful() else 1


def _jobs():
    value = os.environ.get("BQ_E2E_JOBS", "")
    if value:
        if not value.isdigit() or int(value) < 1:
            sys.exit("BQ_E2E_JOBS must be a whole number of at least 1, not %r" % value)
        return int(value)
    return max(1, min(6, (os.cpu_count() or 2) // 2))


_running = set()  # the parts' process groups, to end when the outer run ends early


def _end_group(proc):
    """Ends a part's process group: its display, its manager and its cases,
    which take down what they set up on SIGTERM."""
    for sig, grace in ((signal.SIGTERM, 20), (signal.SIGKILL, 10)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            pass


def _run_part(script, part, names, env, part_timeout):
    """One part on a display of its own: (exit status, its whole output, seconds)."""
    wm = ["--wm", part.window_manager] if part.window_manager else ["--no-wm"]
    cmd = [str(ROOT / "scripts" / "with-xvfb")] + wm + (["--monitors"] if part.monitors else [])
    cmd += ["--", sys.executable, "-u", str(Path(script).resolve()), "--part", part.name, *names]
    started = time.monotonic()
    with tempfile.TemporaryFile() as out:
        # A group of its own, so that all of it can be ended, not only the shell.
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        _running.add(proc)
        try:
            rc = proc.wait(timeout=part_timeout)
        except subprocess.TimeoutExpired:
            _end_group(proc)
            rc = None
        finally:
            _running.discard(proc)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    if rc is None:
        text += "the %s part ran out of time (%d s)\n" % (part.name, part_timeout)
        rc = 1
    return rc, text, time.monotonic() - started


def _outer(script, parts, names, required, prepare, part_timeout):
    missing = [str(p) for p in required if not Path(p).exists()]
    if missing:
        print("missing %s: build it first (make build)" % ", ".join(missing), file=sys.stderr)
        return 1
    shutil.rmtree(screen.artifacts, ignore_errors=True)
    screen.artifacts.mkdir(parents=True, exist_ok=True)
    parts = [p for p in parts if _cases_in_written_order(p, names).countTestCases()]
    signal.signal(signal.SIGTERM, _stop)  # ends the parts too, and what prepare set up
    # Parts that share something run in one line, one after another; the lines
    # run side by side, as many at once as there are jobs.
    lines = {}
    for part in parts:
        lines.setdefault(part.serial or id(part), []).append(part)
    slots = threading.Semaphore(_jobs())
    results = {part.name: None for part in parts}
    done = threading.Condition()
    status = 0
    with (prepare() if prepare else contextlib.nullcontext()) as env:
        env = dict(os.environ, **(env or {}))

        def run_line(line):
            for part in line:
                with slots:
                    try:
                        result = _run_part(script, part, names, env, part_timeout)
                    except BaseException as e:  # the runner itself: still a result
                        result = (1, "the %s part could not run: %r\n" % (part.name, e), 0.0)
                with done:
                    results[part.name] = result
                    done.notify_all()

        threads = [threading.Thread(target=run_line, args=(line,), daemon=True)
                   for line in lines.values()]
        for t in threads:
            t.start()
        try:
            for part in parts:
                with done:
                    done.wait_for(lambda: results[part.name] is not None)
                rc, text, took = results[part.name]
                sys.stdout.write(text)
                if rc != 0:
                    print("the %s part FAILED (exit %d, %.0f s)" % (part.name, rc, took))
                else:
                    print("the %s part passed (%.0f s)" % (part.name, took))
                sys.stdout.flush()
                status |= 1 if rc else 0
            for t in threads:
                t.join()
        finally:
            # Interrupted: the parts still running are ended with the run.
            for proc in list(_running):
                _end_group(proc)
    return status


def run_suite(script, suite, parts, required=(), prepare=None, around_part=None,
              part_timeout=None):
    """The suite's main. `suite` names its artefact folder, build/artifacts/<suite>/.
    `prepare` (outer run, once) and `around_part` (inner run, per part, given
    the part) are optional context managers; what `prepare` yields is added
    to the environment of every part."""
    parts = [piece for part in parts for piece in part.pieces()]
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
