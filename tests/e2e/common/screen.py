"""Screenshots: the RGB pixels of a rectangle of the screen, what the cases
look at, and the same pixels saved as a PNG among the suite's artefacts."""
import struct
import zlib
from pathlib import Path

from .process import sh, wait_for

# build/artifacts/<suite>/, set by the runner.
artifacts = Path("build") / "artifacts"


class Picture:
    """RGB pixels of a rectangle of the screen, top row first."""

    def __init__(self, width, height, raw):
        self.width, self.height, self.raw = width, height, raw

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])

    def region(self, left, top, width, height):
        """The pixels of a part of the picture, row by row, as (r, g, b)."""
        return [self.at(x, y) for y in range(top, top + height) for x in range(left, left + width)]

    def count(self, rgb):
        """How many pixels have the colour `rgb`."""
        return sum(1 for i in range(0, len(self.raw), 3) if tuple(self.raw[i:i + 3]) == rgb)

    def has_dark(self, below=100):
        """Whether any pixel is dark in all three channels, as text ink is."""
        return any(max(self.raw[i:i + 3]) < below for i in range(0, len(self.raw), 3))

    def save(self, name):
        """Writes the picture to the artefact folder as `name` (a PNG)."""
        rows = b"".join(b"\0" + self.raw[y * self.width * 3:(y + 1) * self.width * 3]
                        for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        artifacts.mkdir(parents=True, exist_ok=True)
        (artifacts / name).write_bytes(
            b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
        return self

    # Characters and lines of the challenge never have blue in them; the white
    # ground does, and so do all but one noise dot in 255.

    def ink_columns(self, left, top, width, height):
        """Columns of a challenge picture with character strokes in them. A line
        crosses a column in one pixel (they are never steeper than 104 / 280),
        so a column with six or more blue-free pixels holds part of a character."""
        cols = []
        for x in range(left, left + width):
            n = sum(1 for y in range(top, top + height) if self.at(x, y)[2] == 0)
            if n >= 6:
                cols.append(x - left)
        return cols

    def ink_right_edge(self, left, top, width, height):
        """Rightmost column of a challenge picture that holds character ink, or
        -1. The three lines share one pen colour, the most common blue-free
        colour, which is left out; a column then needs more than stray dots."""
        blue_free = {}
        for y in range(height):
            for x in range(width):
                p = self.at(left + x, top + y)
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
        inked = [x for x, n in columns.items() if n >= 3]
        return max(inked) if inked else -1


def grab(rect, save=None):
    """The screen's pixels in `rect` (left, top, width, height); with `save`,
    also kept among the artefacts under that name."""
    left, top, width, height = rect
    crop = "%dx%d+%d+%d" % (width, height, left, top)
    raw = sh("import", "-window", "root", "-crop", crop, "-depth", "8", "rgb:-",
             timeout=20).stdout
    if len(raw) != width * height * 3:
        raise AssertionError("screenshot of %s has the wrong size" % crop)
    picture = Picture(width, height, raw)
    return picture.save(save) if save else picture


def wait_steady(what, rect, ready=lambda picture: True, timeout=10.0):
    """The pixels of `rect` (or of what the callable `rect` gives, for a window
    that may still move) once `ready` holds for them and two grabs in a row
    agree: a window that is still being drawn or placed does not."""
    last = [None]

    def probe():
        where = rect() if callable(rect) else rect
        picture = grab(where)
        steady = last[0] == (where, picture.raw)
        last[0] = (where, picture.raw)
        return picture if steady and ready(picture) else None
    return wait_for(what, probe, timeout, step=0.02)


def wait_challenge(rect, timeout=10.0):
    """The pixels of a challenge picture at `rect` once it is on the screen:
    white ground, mostly, drawn whole."""
    return wait_steady("the challenge picture on the screen", rect,
                       lambda p: p.count((255, 255, 255)) * 2 > p.width * p.height, timeout)
