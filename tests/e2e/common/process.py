"""Running the commands a case needs, and waiting for what it expects; both
fail the case with a message that says what did not happen."""
import subprocess
import time


def sh(*args, timeout=10, check=True, **kw):
    """Runs a command and returns what it printed; a failure fails the case."""
    out = subprocess.run([str(a) for a in args], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=timeout, **kw)
    if check and out.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (
            args[0], out.returncode, out.stderr.decode(errors="replace")))
    return out


def wait_for(what, probe, timeout=10.0, step=0.02):
    """Polls `probe` until it gives something true and returns that; after
    `timeout` seconds without, the case fails, naming `what`."""
    until = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > until:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(step)
