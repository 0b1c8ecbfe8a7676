"""The X display the cases run on: its windows, the pointer and keys through
xdotool, and a server of a case's own for a display that must go away."""
import contextlib
import os
import socket
import subprocess
import time

from .process import sh, wait_for


def xdotool(*args, env=None):
    return sh("xdotool", *args, env=env).stdout.decode()


def windows_named(name, pid=None, env=None):
    """Visible windows whose whole title is `name` (of process `pid`), by id."""
    args = ["xdotool", "search", "--all", "--onlyvisible"]
    if pid:
        args += ["--pid", str(pid)]
    args += ["--name", "^%s$" % name]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10,
                         env=env)
    return [int(w) for w in out.stdout.split()]


def geometry(window):
    """(x, y, width, height) of a window's client area on the root."""
    info = {}
    for line in sh("xwininfo", "-id", window).stdout.decode().splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            info[k.strip()] = v.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def frame_geometry(window):
    """The geometry of the window manager's frame around a client window."""
    tree = sh("xwininfo", "-tree", "-id", window).stdout.decode()
    parent = [l for l in tree.splitlines() if "Parent window id:" in l][0].split()[3]
    return geometry(int(parent, 16))


def focused_window():
    out = sh("xdotool", "getwindowfocus", check=False).stdout.split()
    return int(out[0]) if out else 0


def window_pid(window):
    out = sh("xprop", "-id", window, "_NET_WM_PID").stdout.decode()
    if "=" not in out:
        raise AssertionError("the window has no _NET_WM_PID")
    return int(out.split("=")[1])


def root_property(name):
    return sh("xprop", "-root", name, check=False).stdout.decode()


# The outputs of Xorg's dummy driver (scripts/xorg-dummy.conf) the layouts use.
DUMMY_OUTPUTS = ("DUMMY0", "DUMMY1")


def set_monitors(heads):
    """Makes the monitors of a server with the dummy driver (a part with
    monitors=True) `heads`: (mode "WxH", left, top) each, the first the
    primary one, and the screen just as large as they need."""
    width = max(x + int(mode.split("x")[0]) for mode, x, _ in heads)
    height = max(y + int(mode.split("x")[1]) for mode, _, y in heads)
    args = ["--fb", "%dx%d" % (width, height)]
    for i, output in enumerate(DUMMY_OUTPUTS):
        if i < len(heads):
            mode, x, y = heads[i]
            # A second output lists no modes until it is given one; given again it says so.
            sh("xrandr", "--addmode", output, mode, check=False)
            args += ["--output", output, "--mode", mode, "--pos", "%dx%d" % (x, y)]
            if i == 0:
                args.append("--primary")
        else:
            args += ["--output", output, "--off"]
    sh("xrandr", *args)
    expected = sorted((x, y, x + int(m.split("x")[0]), y + int(m.split("x")[1]))
                      for m, x, y in heads)
    wait_for("the monitors %r" % (heads,), lambda: sorted(monitors()) == expected)


def monitors():
    """The server's monitors as RandR lists them: (left, top, right, bottom) each."""
    out = []
    for line in sh("xrandr", "--listmonitors").stdout.decode().splitlines()[1:]:
        # " 0: +*DUMMY0 1280/339x800/212+0+0  DUMMY0"
        size, x, y = line.split()[2].split("+")
        w, h = (int(v.split("/")[0]) for v in size.split("x"))
        out.append((int(x), int(y), int(x) + w, int(y) + h))
    return out


def window_exists(window_id):
    return sh("xwininfo", "-id", window_id, check=False).returncode == 0


def drag(start, delta, button=1):
    """Presses `button` at `start` (on the root), moves by `delta` and lets go;
    the caller waits for where the window goes. The pauses are part of the
    gesture: openbox takes a press and a move that come at once for no drag."""
    xdotool("mousemove", start[0], start[1], "sleep", "0.05", "mousedown", button,
            "sleep", "0.05", "mousemove_relative", "--", delta[0], delta[1], "sleep", "0.05",
            "mouseup", button)


def record_server(number, server, started, ended=None):
    """Notes a server this run started (`started`: time.time() just before),
    and once more when it has ended, for the check after the run that none of
    its displays is left (scripts/x-displays-left)."""
    record = os.environ.get("BQ_X_DISPLAYS")
    if record:
        with open(record, "a") as f:
            f.write("%s %d %d%s\n" % (number, server.pid, int(started),
                                      "" if ended is None else " %d" % int(ended)))


def end_server(server, number, started=None):
    """Ends a server of the run's own the way that lets it remove its socket
    and lock: SIGTERM and a wait. Only one still there after 5 s is killed, and
    then its socket and lock are removed here, while the lock still names it.
    With `started` (as given to record_server), its end is noted too."""
    try:
        _end(server, number)
    finally:
        if started is not None:
            record_server(number, server, started, time.time())


def _end(server, number):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=5)
            return
        except subprocess.TimeoutExpired:
            server.kill()
    server.wait()
    lock = "/tmp/.X%s-lock" % number
    try:
        with open(lock) as f:
            ours = f.read().strip() == str(server.pid)
    except OSError:
        ours = False
    if ours:
        for path in ("/tmp/.X11-unix/X%s" % number, lock):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(path)


@contextlib.contextmanager
def private_server(screens=()):
    """An Xvfb of the block's own, with no window manager: yields an environment
    whose DISPLAY is that server once it takes connections, and the server, so
    that the block can take it away (end_server). Ended after the block if
    still there. `screens` ("WxHxD" each) gives it those X screens instead of
    the one default."""
    read_end, write_end = os.pipe()
    layout = [a for i, size in enumerate(screens) for a in ("-screen", str(i), size)]
    started = time.time()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", *layout],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = None
    try:
        number = os.read(read_end, 16).decode().strip()
        record_server(number, server, started)
        env = dict(os.environ, DISPLAY=":" + number)
        # The number can come before the server takes connections.
        wait_for("the server on :" + number, lambda: subprocess.run(
            ["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0)
        yield env, server
    finally:
        os.close(read_end)
        end_server(server, number, started)


@contextlib.contextmanager
def mute_server():
    """A display that takes a client's connection and never answers it, as a
    frozen desktop or a forwarded display whose tunnel has died does: a TCP
    listener on the loopback (a display number no local X server has, since
    the suites' servers take no TCP). Yields the DISPLAY value and a function
    that tells whether a client has sent its connection request."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        # Port 6000 + N is display N; the kernel's ephemeral ports are above.
        listener.bind(("127.0.0.1", 0))
        port = listener.getsockname()[1]
        if port < 6000:
            raise AssertionError("no port above 6000 for a display: %d" % port)
        listener.listen(4)
        listener.setblocking(False)
        clients = []

        def sent(client):
            # The client's byte order and versions come first: 12 bytes.
            try:
                return len(client.recv(12, socket.MSG_PEEK)) == 12
            except BlockingIOError:
                return False

        def asked():
            with contextlib.suppress(BlockingIOError):
                clients.append(listener.accept()[0])
                clients[-1].setblocking(False)
            return any(sent(c) for c in clients)

        try:
            yield "127.0.0.1:%d" % (port - 6000), asked
        finally:
            for c in clients:
                c.close()
    finally:
        listener.close()
