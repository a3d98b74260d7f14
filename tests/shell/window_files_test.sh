#!/bin/sh
# Files at the real window, on a virtual X server with a session bus of its
# own, driven by keys as a desktop sends them (xdotool):
#  - a DISPLAY that names no server ends the start at once with a message;
#  - --version prints the version without starting;
#  - a text file named on the command line is imported, and plain Save
#    proposes the program's own data set, trial.nkd beside it, leaving the
#    text file as it was;
#  - a second start hands its file to the running program quickly, and the
#    keys typed next reach the window that opened it (its import is
#    confirmed and it is saved the same way);
#  - Quit after that asks nothing: both imports were saved.
# The saved data sets are read back by a run without a screen. Skipped
# (status 77) without Xvfb, xdotool or a session bus.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
command -v Xvfb >/dev/null 2>&1 || exit 77
command -v xdotool >/dev/null 2>&1 || exit 77
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  command -v dbus-run-session >/dev/null 2>&1 || exit 77
  exec dbus-run-session -- sh "$0" "$@"
fi

rm -rf "$WORK"
mkdir -p "$WORK/home"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME NUMBROOK_SCRIPT WAYLAND_DISPLAY SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() { echo "$1"; cat "$WORK/err" 2>/dev/null; [ -n "${PID:-}" ] && kill $PID 2>/dev/null; exit 1; }

# No server behind DISPLAY: a message and status 4, at once.
start=$(date +%s)
DISPLAY=:1999 "$EXE" >"$WORK/out" 2>"$WORK/err"
status=$?
[ $status -eq 4 ] || fail "a DISPLAY without a server ended with status $status"
grep -q "there is no display" "$WORK/err" || fail "a DISPLAY without a server gave no message"
[ $(($(date +%s) - start)) -le 10 ] || fail "a DISPLAY without a server took too long to be refused"

version=$(DISPLAY=:1999 "$EXE" --version 2>"$WORK/err")
[ $? -eq 0 ] || fail "--version failed"
case "$version" in "Numbrook Version "*) ;; *) fail "--version printed: $version" ;; esac

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

printf 'dose\tgroup\n1.5\ta\n2.5\tb\n4\ta\n' >"$WORK/trial.tsv"
printf 'weight\n10\n20\n' >"$WORK/second.txt"
cp "$WORK/trial.tsv" "$WORK/trial.before"

# Waits (up to 20 s) for a file to appear, the program still running.
wait_file() {
  i=0
  while [ ! -s "$1" ] && [ $i -lt 200 ]; do
    kill -0 $PID 2>/dev/null || fail "the program ended while waiting for $1"
    sleep 0.1
    i=$((i + 1))
  done
  [ -s "$1" ] || fail "$1 did not appear"
}

(cd "$WORK" && exec "$EXE" "$WORK/trial.tsv") >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window"
sleep 2
xdotool windowfocus --sync "$WINDOW"
# The import options: their defaults, confirmed.
xdotool key Return
sleep 1
# Save of the imported set: the proposal is taken as it stands.
xdotool key ctrl+s
sleep 1.5
xdotool key Return
wait_file "$WORK/trial.nkd"
cmp -s "$WORK/trial.tsv" "$WORK/trial.before" || fail "saving the imported set changed trial.tsv"
ls "$WORK" | grep -q '^trial\.tsv\.' && fail "a second text file was written beside trial.tsv"

# A second start hands its file over and ends quickly.
start=$(date +%s%N)
(cd "$WORK" && "$EXE" "$WORK/second.txt") >"$WORK/out2" 2>"$WORK/err2"
status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
[ $status -eq 0 ] || fail "the second start ended with status $status: $(cat "$WORK/err2")"
[ $elapsed -lt 3000 ] || fail "the hand-over took $elapsed ms"
sleep 1
# The keys go to the window that opened the file: its import options, then
# its Save.
xdotool key Return
sleep 1
xdotool key ctrl+s
sleep 1.5
xdotool key Return
wait_file "$WORK/second.nkd"

# Both sets were saved and not changed since: Quit asks nothing.
xdotool key ctrl+q
i=0
while kill -0 $PID 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 $PID 2>/dev/null && fail "Quit asked something or did not end the program"
wait $PID
status=$?
[ $status -eq 0 ] || fail "the program ended with status $status"

printf 'dump cells\nmenu File > Quit\n' >"$WORK/read.script"
unset DISPLAY
cells=$(cd "$WORK" && NUMBROOK_SCRIPT="$WORK/read.script" "$EXE" "$WORK/trial.nkd" 2>"$WORK/err")
expected=$(printf 'cells "trial.nkd"\n\tdose\tgroup\ntype\tReal\tText\n1\t1.5\ta\n2\t2.5\tb\n3\t4.0\ta')
[ "$cells" = "$expected" ] || fail "trial.nkd reads back as:
$cells"
cells=$(cd "$WORK" && NUMBROOK_SCRIPT="$WORK/read.script" "$EXE" "$WORK/second.nkd" 2>"$WORK/err")
case "$cells" in *weight*) ;; *) fail "second.nkd reads back as:
$cells" ;; esac
exit 0
