#!/bin/sh
# A caller of Brimquell in the POSIX shell, as the README's callers' guide
# tells it: a private folder of the caller's own for the answer, named to the
# program by BRIMQUELL_RESULT, the program run (the shell waits for it), then
# the file's presence is the answer.
#   caller.sh CHALLENGE [CAPTION]      (BRIMQUELL names the program; default: on PATH)
# Exit code: 0 and "answer: ..." printed for an answer, 1 and "no answer" for
# none, 2 with a message on stderr when the hand-off could not be done.
set -u
[ $# -ge 1 ] && [ -n "$1" ] || { echo "usage: caller.sh CHALLENGE [CAPTION]" >&2; exit 2; }

prog=${BRIMQUELL:-Brimquell}
command -v "$prog" >/dev/null || { echo "caller.sh: $prog not found" >&2; exit 2; }
# A new folder only this user can enter: no earlier answer can be in it, and
# no other caller's; the program's own folder may be one we cannot write.
dir=$(mktemp -d) || { echo "caller.sh: cannot make a temporary folder" >&2; exit 2; }
trap 'rm -rf "$dir"' EXIT
answer_file=$dir/RESULT.txt

BRIMQUELL_RESULT=$answer_file "$prog" "$@" || true  # the exit code is always 0

if [ -f "$answer_file" ]; then
  answer=$(cat "$answer_file") || { echo "caller.sh: cannot read $answer_file" >&2; exit 2; }
  cr=$(printf '\r'); answer=${answer%"$cr"}    # the bytes before CR LF
  printf '%s\n' "answer: $answer"    # echo would expand backslashes in it
else
  echo "no answer"      # closed, another copy running, or no display
  exit 1
fi
