#!/bin/sh
# A caller of Brimquell in the POSIX shell, as the README's callers' guide
# tells it: delete the answer file beside the real program, run the program
# (the shell waits for it), then the file's presence is the answer.
#   caller.sh CHALLENGE [CAPTION]      (BRIMQUELL names the program; default: on PATH)
# Prints "answer: ..." and exits 0, or prints "no answer" and exits 1.
set -eu
[ $# -ge 1 ] && [ -n "$1" ] || { echo "usage: caller.sh CHALLENGE [CAPTION]" >&2; exit 2; }

# The answer lands beside the program itself, symlinks resolved.
prog=$(readlink -f "$(command -v "${BRIMQUELL:-Brimquell}")") || {
  echo "caller.sh: Brimquell not found" >&2; exit 2; }
answer_file=$(dirname "$prog")/RESULT.txt

# An earlier answer would pass for this one: it must go first.
rm -f "$answer_file"
"$prog" "$@" || true  # the exit code is always 0: nothing to learn from it

if [ -f "$answer_file" ]; then
  answer=$(cat "$answer_file"); cr=$(printf '\r')
  answer=${answer%"$cr"}    # the bytes before CR LF
  echo "answer: $answer"
else
  echo "no answer"      # closed, another copy running, or no display
  exit 1
fi
