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
# The saved data sets are read back by a run without a screen. Keys are sent
# once the window they are for is in front (read from the program's screen
# file, NUMBROOK_SCREEN_GEOMETRY), never after a fixed pause: the sanitizer
# build, or a loaded machine, takes several times as long to get there.
# Skipped (status 77) without Xvfb, xdotool or a session bus.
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
mkdir -p "$WORK/home" "$WORK/geo"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME NUMBROOK_SCRIPT WAYLAND_DISPLAY SDL_VIDEODRIVER
export NUMBROOK_SCREEN_GEOMETRY="$WORK/geo"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() { echo "$1"; cat "$WORK/err" 2>/dev/null; [ -n "${PID:-}" ] && kill $PID 2>/dev/null; exit 1; }

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --version prints the version without starting; how long it takes is what
# merely starting this build of the program costs on this machine.
start=$(now_ms)
version=$(DISPLAY=:1999 "$EXE" --version 2>"$WORK/err")
[ $? -eq 0 ] || fail "--version failed"
case "$version" in "Numbrook Version "*) ;; *) fail "--version printed: $version" ;; esac
process_start=$(($(now_ms) - start))

# No server behind DISPLAY: a message and status 4, at once (a start that
# hangs is cut off at 30 s).
start=$(now_ms)
DISPLAY=:1999 timeout 30 "$EXE" >"$WORK/out" 2>"$WORK/err"
status=$?
[ $status -eq 4 ] || fail "a DISPLAY without a server ended with status $status"
grep -q "there is no display" "$WORK/err" || fail "a DISPLAY without a server gave no message"
[ $(($(now_ms) - start)) -le $((process_start + 10000)) ] || fail "a DISPLAY without a server took too long to be refused"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
# A test stopped from outside (a time-out) takes its server down too.
trap 'exit 1' HUP INT TERM
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

printf 'dose\tgroup\n1.5\ta\n2.5\tb\n4\ta\n' >"$WORK/trial.tsv"
printf 'weight\n10\n20\n' >"$WORK/second.txt"
cp "$WORK/trial.tsv" "$WORK/trial.before"

# wait_until CONDITION WHAT: polls every 50 ms, up to 60 s, while the
# program runs; fails saying WHAT was waited for.
wait_until() {
  i=0
  until eval "$1"; do
    kill -0 $PID 2>/dev/null || fail "the program ended while waiting for $2"
    [ $i -lt 1200 ] || fail "waited in vain for $2 (front window: $(front_window))"
    sleep 0.05
    i=$((i + 1))
  done
}
# The title of the front window that is no floating window (kind 9), from
# the screen file's lines "window SLEFT STOP SRIGHT SBOTTOM CLEFT CTOP
# CRIGHT CBOTTOM HILITED KIND MODAL TITLE".
front_window() {
  awk '$1 == "window" && $11 != 9 { for (k = 0; k < 12; k++) sub(/^[^ ]+ /, ""); print; exit }' \
    "$WORK/geo/screen" 2>/dev/null
}
wait_front() { wait_until "[ \"\$(front_window)\" = \"$1\" ]" "the window \"$1\" in front"; }
wait_file() { wait_until "[ -s \"$1\" ]" "$1"; }

(cd "$WORK" && exec "$EXE" "$WORK/trial.tsv") >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window"
# The import options: their defaults, confirmed.
wait_front "Text Import"
xdotool windowfocus --sync "$WINDOW"
xdotool key Return
wait_front "trial.tsv"
# Save of the imported set: the proposal is taken as it stands.
xdotool key ctrl+s
wait_front "Save"
xdotool key Return
wait_file "$WORK/trial.nkd"
cmp -s "$WORK/trial.tsv" "$WORK/trial.before" || fail "saving the imported set changed trial.tsv"
ls "$WORK" | grep -q '^trial\.tsv\.' && fail "a second text file was written beside trial.tsv"

wait_front "trial.nkd"

# A second start hands its file over and ends quickly: within 3 s of what
# starting the program costs at all (its own window, or a wait for a reply
# that never comes, would take longer).
start=$(now_ms)
(cd "$WORK" && timeout 60 "$EXE" "$WORK/second.txt") >"$WORK/out2" 2>"$WORK/err2"
status=$?
elapsed=$(($(now_ms) - start))
[ $status -eq 0 ] || fail "the second start ended with status $status: $(cat "$WORK/err2")"
[ $elapsed -lt $((process_start + 3000)) ] ||
  fail "the hand-over took $elapsed ms, $process_start ms of them to start the program"
# The keys go to the window that opened the file: its import options, then
# its Save.
wait_front "Text Import"
xdotool key Return
wait_front "second.txt"
xdotool key ctrl+s
wait_front "Save"
xdotool key Return
wait_file "$WORK/second.nkd"
wait_front "second.nkd"

# Both sets were saved and not changed since: Quit asks nothing.
xdotool key ctrl+q
i=0
while kill -0 $PID 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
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
