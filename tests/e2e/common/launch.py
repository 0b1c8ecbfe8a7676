"""A fresh copy of a program in a folder of its own, where its answer file
lands, as a context manager: the suite's launch starts it on entry, and on
exit whatever is left of it ends and the folder goes."""
import os
import shutil
import tempfile
from pathlib import Path

ANSWER = "RESULT.txt"


class ProgramCopy:
    """`program` copied into `folder` (a new temporary folder under `parent`
    when none is given) under its own name. Subclasses start it in start()
    and end it in stop()."""

    def __init__(self, program, folder=None, parent=None, prefix="bq-e2e-"):
        self.dir = Path(folder) if folder else Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
        self.exe = self.dir / Path(program).name
        self.answer = self.dir / ANSWER
        if not self.exe.exists():
            shutil.copy2(program, self.exe)

    def start(self):
        pass

    def stop(self):
        pass

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- the answer file

    def answer_bytes(self):
        """What the answer file holds, or None when there is none."""
        return self.answer.read_bytes() if self.answer.is_file() else None

    def leave_answer(self, data, read_only=False):
        """Puts an answer from an earlier run beside the program; its path."""
        self.answer.write_bytes(data)
        if read_only:
            os.chmod(self.answer, 0o444)
        return self.answer

    def listing(self):
        """The names in the program's folder, sorted."""
        return sorted(os.listdir(self.dir))
