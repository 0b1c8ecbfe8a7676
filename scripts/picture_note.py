#!/usr/bin/env python3
"""docs/pictures.md: when, where and by which make target each committed
picture under docs/ was made. Each generator records its own row here; the
rest of the table is left as it is.

    scripts/picture_note.py FILE WHAT MADE-BY      (today, this machine)
"""
import datetime
import os
import platform
import re
import sys
from pathlib import Path

NOTES = Path(__file__).resolve().parents[1] / "docs" / "pictures.md"
HEADER = """# The pictures in docs/

Made by the make targets named here, on the date and machine given; each
target rewrites its own rows.

| picture | what | made by | date | machine |
|---|---|---|---|---|
"""


def today():
    return datetime.date.today().isoformat()


def machine():
    """For example "15-core AMD EPYC, Debian GNU/Linux 12 (bookworm)"."""
    model = platform.machine()
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    system = platform.system()
    try:
        system = re.search(r'^PRETTY_NAME="?([^"\n]*)', open("/etc/os-release").read(),
                           re.M).group(1)
    except (OSError, AttributeError):
        pass
    return f"{os.cpu_count()}-core {model}, {system}"


def record(picture, what, made_by, date=None, where=None):
    rows = {}
    if NOTES.exists():
        for line in NOTES.read_text().splitlines():
            m = re.match(r"^\| `([^`]+)` \|", line)
            if m:
                rows[m.group(1)] = line
    rows[picture] = f"| `{picture}` | {what} | `{made_by}` | {date or today()} | {where or machine()} |"
    NOTES.write_text(HEADER + "".join(rows[k] + "\n" for k in sorted(rows)))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        sys.exit(2)
    record(*sys.argv[1:4])
