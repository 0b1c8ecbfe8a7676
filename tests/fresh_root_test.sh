#!/bin/sh
# scripts/test-in-fresh-root ended in each way it can be, with a stub in place
# of debootstrap (it mounts /proc in the root as the real one does, and makes
# a root of a few copied programs) and of make in the root, so that a case
# takes seconds. Each case checks the exit status and that no mount, folder,
# log, lock or process of the run is left (a run killed by SIGKILL leaves its
# folder to the next start, which must remove it); one case checks what the
# start clears of earlier runs, and what it must leave alone.
# Usage: tests/fresh_root_test.sh SCRIPT   (as root; skipped otherwise)
set -u
[ "$(id -u)" -eq 0 ] || { echo "fresh_root_test: needs root (mounts, namespaces); skipped"; exit 77; }
# In a mount namespace of its own: the mounts it makes, and any the script
# leaves, go with it.
if [ -z "${BQ_FRESH_ROOT_TEST_NS:-}" ]; then
  BQ_FRESH_ROOT_TEST_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi
script=$(realpath "$1")
prefix=/var/tmp/bq-fresh-root.
work=$(mktemp -d)
tag=$$
held=""
cleanup() {
  [ -z "$held" ] || kill "$held" 2>/dev/null
  for p in $(processes_of "987.$tag"); do kill -KILL "$p" 2>/dev/null; done
  for f in $(cat "$work/made" 2>/dev/null); do
    for point in $(awk -v dir="$f" 'index($5, dir) == 1 { print $5 }' /proc/self/mountinfo |
      sort -r); do
      umount "$point"
    done
    rm -rf --one-file-system "$f" "$f.log" "$f.lock" "$f.keep"
  done
  umount -R "$work" 2>/dev/null
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# Processes whose command line holds TEXT (its last character in brackets,
# so that grep's own command line does not).
processes_of() {
  grep -l -- "$(printf '%s' "$1" | sed 's/\(.\)$/[\1]/')" /proc/[0-9]*/cmdline 2>/dev/null |
    sed 's|/proc/\([0-9]*\)/.*|\1|' | grep -vx "$$"
}
running() {
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# A repository of its own holding the script, whose Makefile names the
# install step of the target "test".
mkdir -p "$work/repo/scripts"
cp "$script" "$work/repo/scripts/test-in-fresh-root"
cp "$(dirname "$script")/debian-mirror" "$work/repo/scripts/debian-mirror"
printf 'deps-test:\ntest:\n' >"$work/repo/Makefile"
git -C "$work/repo" init -q
git -C "$work/repo" add -A
git -C "$work/repo" -c user.name=test -c user.email=test@localhost commit -qm stub

# The stub debootstrap: what it and the make in the root do comes from
# $work/mode ("DEBOOTSTRAP DEPS TEST", each "ok", "hang" or a status to end
# with); it notes the root in $work/root, and the stage reached in
# $work/stage (the make in the root notes it in the root's /stage).
cat >"$work/debootstrap" <<EOF
#!/bin/sh
set -eu
root=""
for arg; do before=\$root; root=\$arg; done
root=\$before
echo "\$root" >>"$work/made"
echo "\$root" >"$work/root"
read -r own deps suite <"$work/mode"
mkdir -p "\$root/proc"
mount -t proc proc "\$root/proc"
echo debootstrap >"$work/stage"
case \$own in
  hang) (sleep 987.$tag &); sleep 987.$tag ;;
  ok) ;;
  *) echo "E: the stub fails"; umount "\$root/proc"; exit "\$own" ;;
esac
cd "\$root"
mkdir -p sys dev tmp root usr/bin usr/lib usr/lib64 usr/local/bin etc/apt/sources.list.d \
  etc/apt/apt.conf.d var/cache/apt/archives
ln -s usr/bin bin
ln -s usr/lib lib
ln -s usr/lib64 lib64
for program in /usr/bin/env /bin/sh /usr/bin/sleep /usr/bin/cat; do
  cp "\$program" usr/bin/
  for lib in \$(ldd "\$program" | grep -o '/[^ ]*'); do cp -L --parents "\$lib" .; done
done
echo "\$deps" >mode-deps-test
echo "\$suite" >mode-test
cat >usr/local/bin/make <<'MAKE'
#!/bin/sh
echo "\$1" >/stage
read -r mode <"/mode-\$1"
case \$mode in
  hang) (sleep 987.$tag &); exec sleep 987.$tag ;;
  ok) exit 0 ;;
  *) exit "\$mode" ;;
esac
MAKE
chmod +x usr/local/bin/make
umount "\$root/proc"
EOF
chmod +x "$work/debootstrap"

failures=0
fail() {
  echo "FAIL: $what: $*"
  sed 's/^/    /' "$work/out"
  failures=$((failures + 1))
}

# Runs the script (the case's output in $work/out); its process id in $pid.
start() {
  rm -f "$work/root" "$work/stage"
  echo "$1" >"$work/mode"
  # As from a terminal: a background command of a script starts with SIGINT
  # ignored.
  DEBOOTSTRAP=$work/debootstrap env --default-signal=INT "$work/repo/scripts/test-in-fresh-root" \
    >"$work/out" 2>&1 &
  pid=$!
}
# Waits for the script to end (up to $1 s); its status in $status.
finish() {
  i=0
  while running "$pid" && [ $i -lt $(($1 * 20)) ]; do
    i=$((i + 1))
    sleep 0.05
  done
  if running "$pid"; then
    fail "still running after $1 s"
    kill -KILL "$pid"
  fi
  wait "$pid"
  status=$?
}
# Nothing of the run whose root was $1 may be left (but its folder, log and
# lock when $2 is "folder-kept").
nothing_left() {
  # A killed script's processes go by themselves, within moments.
  i=0
  while [ -n "$(processes_of "987.$tag")$(processes_of "$1")" ] && [ $i -lt 100 ]; do
    i=$((i + 1))
    sleep 0.05
  done
  left=$( (processes_of "987.$tag"; processes_of "$1") | sort -u | tr '\n' ' ')
  [ -z "$left" ] || fail "processes left: $left"
  ! grep -qF " $1" /proc/self/mountinfo || fail "mounts left: $(grep -F " $1" /proc/self/mountinfo)"
  if [ "${2:-}" != folder-kept ]; then
    # After a signal, the removal ends after the script.
    i=0
    while { [ -e "$1" ] || [ -e "$1.lock" ]; } && [ $i -lt 100 ]; do
      i=$((i + 1))
      sleep 0.05
    done
    for f in "$1" "$1.log" "$1.lock"; do
      [ ! -e "$f" ] || fail "$f is left"
    done
  fi
}

# case_ WHAT MODE STAGE SIGNAL EXPECTED-STATUS
# STAGE: where the signal is sent ("debootstrap", "deps-test", "test"), or
# "none" for a run left to end.
case_() {
  what=$1
  start "$2"
  if [ "$3" != none ]; then
    i=0
    while ! { [ "$3" = debootstrap ] && [ -s "$work/stage" ]; } &&
      ! { [ -s "$work/root" ] && [ "$(cat "$(cat "$work/root")/stage" 2>/dev/null)" = "$3" ]; } &&
      running "$pid" && [ $i -lt 600 ]; do
      i=$((i + 1))
      sleep 0.05
    done
    running "$pid" || { fail "it ended before the stage $3"; wait "$pid"; return; }
    kill -s "$4" "$pid"
  fi
  finish 5
  root=$(cat "$work/root" 2>/dev/null)
  [ -n "$root" ] || { fail "no root was made"; return; }
  [ "$4" = KILL ] || [ "$status" -eq "$5" ] || fail "exit status $status, not $5"
  if [ "$4" = KILL ]; then
    nothing_left "$root" folder-kept
    # The next start clears what the killed run left.
    start "ok ok ok"
    finish 60
    [ "$status" -eq 0 ] || fail "the next run's exit status $status, not 0"
    nothing_left "$root"
    nothing_left "$(cat "$work/root")"
  else
    nothing_left "$root"
  fi
}

case_ "make passes" "ok ok ok" none - 0
case_ "make fails" "ok ok 2" none - 2
case_ "the install step fails" "ok 2 ok" none - 2
case_ "debootstrap fails" "1 ok ok" none - 3
for stage in debootstrap deps-test test; do
  mode=$(case $stage in debootstrap) echo "hang ok ok" ;; deps-test) echo "ok hang ok" ;;
    test) echo "ok ok hang" ;; esac)
  case_ "SIGTERM during $stage" "$mode" $stage TERM 143
  case_ "SIGINT during $stage" "$mode" $stage INT 130
  case_ "SIGKILL of the script alone during $stage" "$mode" $stage KILL -
done

# What a start clears: an ended run's root (with a mount left in it, which
# must be unmounted, not removed through: the mount's own files stay), its
# log and lock, a stray log, and a root from before locks that has not changed
# for an hour. What it leaves: a root whose run holds its lock, a root from
# before locks that changed lately, a kept one, and folders of other names.
what="an earlier run's leftovers"
mkdir -p "$work/mounted"
: >"$work/mounted/must-stay"
ended=$(mktemp -d "${prefix}XXXXXX")
echo "$ended" >>"$work/made"
mkdir -p "$ended/proc"
: >"$ended.log"
: >"$ended.lock"
mount --bind "$work/mounted" "$ended/proc"
stray=$(mktemp -u "${prefix}XXXXXX")
: >"$stray.log"
legacy_old=$(mktemp -d "${prefix}XXXXXX")
echo "$legacy_old" >>"$work/made"
: >"$legacy_old/file"
touch -d '2 hours ago' "$legacy_old/file" "$legacy_old"
legacy_new=$(mktemp -d "${prefix}XXXXXX")
echo "$legacy_new" >>"$work/made"
live=$(mktemp -d "${prefix}XXXXXX")
echo "$live" >>"$work/made"
: >"$live.lock"
(exec 7>"$live.lock" && flock 7 && exec sleep 987.$tag) &
held=$!
kept=$(mktemp -d "${prefix}XXXXXX")
echo "$kept" >>"$work/made"
: >"$kept.keep"
other1=${prefix}x$(basename "$work")
other2=/var/tmp/bq-fresh-root$(basename "$work" | cut -c6-11)
mkdir -p "$other1" "$other2"
echo "$other1 $other2" | tr ' ' '\n' >>"$work/made"
i=0
while flock -n "$live.lock" true && [ $i -lt 100 ]; do
  i=$((i + 1))
  sleep 0.05
done
start "ok ok ok"
finish 60
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
for f in "$ended" "$ended.log" "$ended.lock" "$stray.log" "$legacy_old"; do
  [ ! -e "$f" ] || fail "$f is left"
done
! grep -qF " $ended" /proc/self/mountinfo || fail "the mount in $ended is left"
[ -e "$work/mounted/must-stay" ] || fail "the mount's own files were removed through it"
for f in "$legacy_new" "$live" "$live.lock" "$kept" "$other1" "$other2"; do
  [ -e "$f" ] || fail "$f was removed"
done
kill "$held"
wait "$held" 2>/dev/null
held=""
nothing_left "$(cat "$work/root")"

[ "$failures" -eq 0 ] || exit 1
echo "fresh_root_test: every case as expected"
