#!/bin/sh
# Runs the program in its real window on a virtual X server, with a session
# bus of its own: SIGTERM and the automation bus's Quit each end it with
# status 0 (the display and the clipboard taken down in order). Skipped
# (status 77) without Xvfb or a session bus to run it with.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
command -v Xvfb >/dev/null 2>&1 || exit 77
command -v dbus-send >/dev/null 2>&1 || exit 77
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  command -v dbus-run-session >/dev/null 2>&1 || exit 77
  exec dbus-run-session -- sh "$0" "$@"
fi

rm -rf "$WORK"
mkdir -p "$WORK/home"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME NUMBROOK_SCRIPT WAYLAND_DISPLAY
# The desktop libraries keep threads and memory of their own to the end of
# the process, where the sanitizer build's leak tracer cannot follow them;
# leaks are the headless runs' to find.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
# A test stopped from outside (a time-out) takes its server down too.
trap 'exit 1' HUP INT TERM
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

NAME=org.numbrook.NumbrookSSD
fail() { echo "$1"; cat "$WORK/err" 2>/dev/null; exit 1; }

# Starts the program and waits until it answers on the bus (it takes its
# name after its signal handlers are in place).
start() {
  (cd "$WORK" && exec "$EXE") >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  i=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$NAME" 2>/dev/null | grep -q "boolean true"; do
    kill -0 $PID 2>/dev/null || fail "the program ended before it was ready"
    [ $i -lt 600 ] || fail "the program never took its bus name"
    sleep 0.1
    i=$((i + 1))
  done
}

# Waits for the program to end and checks its status.
ended() {
  wait $PID
  status=$?
  [ $status -eq 0 ] || fail "$1: exit status $status"
}

start
kill -TERM $PID
ended "SIGTERM"

start
dbus-send --session --print-reply --dest="$NAME" /org/numbrook/NumbrookSSD/Dispatch \
  org.numbrook.NumbrookSSD.Dispatch.Quit >/dev/null || fail "the bus's Quit was refused"
ended "the bus's Quit"

[ -f "$WORK/home/.config/Numbrook/Numbrook Preferences" ] || fail "no preferences file in ~/.config/Numbrook"
exit 0
