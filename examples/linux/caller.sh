#!/bin/sh
# A caller of Brimquell in the POSIX shell, as the README's callers' guide
# tells it: delete the answer file beside the real program, run the program
# (the shell waits for it), then the file's presence is the answer.
#   caller.sh CHALLENGE [CAPTION]      (BRIMQUELL names the program; default: on PATH)
# Exit code: 0 and "answer: ..." printed for an answer, 1 and "no answer" for
# none, 2 with a message on stderr when the hand-off could not be done.
set -u
[ $# -ge 1 ] && [ -n "$1" ] || { echo "usage: caller.sh CHALLENGE [CAPTION]" >&2; exit 2; }

# The answer lands beside the program itself, symlinks resolved.
prog=$(readlink -f "$(command -v "${BRIMQUELL:-Brimquell}")") || {
  echo "caller.sh: ${BRIMQUELL:-Brimquell} not found" >&2; exit 2; }
answer_file=$(dirname "$prog")/RESULT.txt

# An earlier answer would pass for this one: it must go, or nothing can be told.
rm -f "$answer_file" || { echo "caller.sh: cannot delete $answer_file" >&2; exit 2; }
"$prog" "$@" || true  # the exit code is always 0: nothing to learn from it

if [ -f "$answer_file" ]; then
  answer=$(cat "$answer_file") || { echo "caller.sh: cannot read $answer_file" >&2; exit 2; }
  cr=$(printf '\r'); answer=${answer%"$cr"}    # the bytes before CR LF
  printf '%s\n' "answer: $answer"    # echo would expand backslashes in it
else
  echo "no answer"      # closed, another copy running, or no display
  exit 1
fi
