#!/usr/bin/env python3
"""A caller of Brimquell in Python, as the README's callers' guide tells it.

    caller.py CHALLENGE [CAPTION]      (BRIMQUELL names the program; default: on PATH)

Exit code: 0 and "answer: ..." printed for an answer, 1 and "no answer" for
none, 2 with a message on stderr when the hand-off could not be done.
ask() is the part to copy into a program of your own.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def ask(challenge, caption=None, program="Brimquell"):
    """The answer as bytes (b"" for an empty one), or None for no answer.
    Raises OSError when the hand-off cannot be done: the program is not
    found, or no private folder can be made or the answer read."""
    found = shutil.which(program)
    if found is None:
        raise FileNotFoundError(f"{program} not found")
    # A new folder only this user can enter: no earlier answer can be in it,
    # and no other caller's; the program's own folder may be one we cannot write.
    with tempfile.TemporaryDirectory() as folder:
        answer_file = os.path.join(folder, "RESULT.txt")
        env = dict(os.environ, BRIMQUELL_RESULT=answer_file)
        # Empty arguments cannot be passed (the program drops them).
        args = [found, challenge] + ([caption] if caption else [])
        subprocess.run(args, env=env, check=False)  # waits; the exit code is always 0
        try:
            with open(answer_file, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None  # closed, another copy running, or no display
    return data[:-2] if data.endswith(b"\r\n") else data


def main():
    if len(sys.argv) < 2 or not sys.argv[1]:
        print("usage: caller.py CHALLENGE [CAPTION]", file=sys.stderr)
        return 2
    caption = sys.argv[2] if len(sys.argv) > 2 else None
    try:
        answer = ask(sys.argv[1], caption, os.environ.get("BRIMQUELL", "Brimquell"))
    except OSError as e:
        print(f"caller.py: {e}", file=sys.stderr)
        return 2
    if answer is None:
        print("no answer")
        return 1
    sys.stdout.buffer.write(b"answer: " + answer + b"\n")  # UTF-8 as typed
    return 0


if __name__ == "__main__":
    sys.exit(main())
