#!/bin/sh
# scripts/with-xvfb ended in each way it can be: each case checks the exit
# status, how soon it ended, and that its server is gone and left no socket
# or lock (scripts/x-displays-left on the display it recorded).
# Usage: tests/with_xvfb_test.sh SCRIPTS_FOLDER
set -u
scripts=$1
work=$(mktemp -d)
pid=""
cleanup() {
  [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null
  [ ! -s "$work/record" ] || kill -KILL "$(cut -d' ' -f2 "$work/record")" 2>/dev/null
  pkill -KILL -f "sleep 6[0-9]\\.$$" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Whether a process runs (a zombie nobody has reaped yet has ended).
running() {
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

failures=0
fail() {
  echo "FAIL: $what: $*"
  sed 's/^/    /' "$work/err"
  failures=$((failures + 1))
}

# case_ WHAT COMMAND HOW EXPECTED-STATUS WITHIN-SECONDS
# COMMAND runs on the display (the script notes the display's number and its
# server's process id in $work/record); HOW is what befalls the script then:
# "none", or the signal it is sent (TERM, INT, HUP, KILL).
case_() {
  what=$1
  rm -f "$work/info" "$work/record" "$work/err"
  : >"$work/record"
  # As from a terminal: a background command of a script starts with SIGINT
  # ignored, which a shell then cannot trap.
  BQ_X_DISPLAYS=$work/record env --default-signal=INT "$scripts/with-xvfb" --no-wm -- sh -c '
    echo "$DISPLAY" >"$1.tmp" && mv "$1.tmp" "$1"
    eval "$2"' sh "$work/info" "$2" >/dev/null 2>"$work/err" &
  pid=$!
  i=0
  while [ ! -s "$work/info" ] && running "$pid" && [ $i -lt 400 ]; do
    i=$((i + 1))
    sleep 0.05
  done
  [ -s "$work/info" ] || { fail "the command never ran"; return; }
  server=$(cut -d' ' -f2 "$work/record")
  [ "$3" = none ] || kill -s "$3" "$pid"
  start=$(date +%s)
  i=0
  while running "$pid" && [ $i -lt $(($5 * 20 + 100)) ]; do
    i=$((i + 1))
    sleep 0.05
  done
  if running "$pid"; then
    fail "still running $(($(date +%s) - start)) s after it was to end (within $5 s)"
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  status=$?
  pid=""
  took=$(($(date +%s) - start))
  [ "$3" = KILL ] || [ "$status" -eq "$4" ] || fail "exit status $status, not $4"
  [ "$took" -le "$5" ] || fail "ended after $took s, not within $5 s"
  # A killed script's server goes by itself, soon after.
  i=0
  while running "$server" && [ $i -lt 100 ]; do
    i=$((i + 1))
    sleep 0.05
  done
  if running "$server"; then
    fail "its server (process $server) still runs"
    kill -KILL "$server"
    sleep 0.5
    n=$(cut -d' ' -f1 "$work/record")
    timeout 5 xdpyinfo -display ":$n" >/dev/null 2>&1 || rm -f "/tmp/.X11-unix/X$n"
  fi
  "$scripts/x-displays-left" "$work/record" >>"$work/err" || fail "its display is left"
  rm -f "$work/info"
}

# The commands sleep by a name of this run's own, so that a case's leftover
# can be found and ended.
nap="exec sleep 6$(($$ % 10)).$$"
case_ "the command ends" 'exit 7' none 7 5
case_ "SIGTERM to the script alone" "$nap" TERM 143 5
case_ "SIGINT to the script alone" "$nap" INT 130 5
case_ "SIGHUP to the script alone" "$nap" HUP 129 5
case_ "SIGKILL to the script alone" "$nap" KILL 0 5
# A server that cannot act on SIGTERM is killed after its grace, and its
# socket and lock go with it.
case_ "the server stopped" 'kill -STOP "$(cut -d" " -f2 "$BQ_X_DISPLAYS")"' none 0 10
pkill -KILL -f "sleep 6[0-9]\\.$$" 2>/dev/null

[ "$failures" -eq 0 ] || exit 1
echo "with_xvfb_test: every case as expected"
