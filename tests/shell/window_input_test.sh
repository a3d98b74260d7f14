#!/bin/sh
# A user at the real window: on a virtual X server, keys and clicks sent the
# way a desktop sends them (xdotool) make a data set, type two values into
# it, save it through the Save dialog and quit. The saved file is then read
# back by a run without a screen, which must show the typed values. Skipped
# (status 77) without Xvfb or xdotool.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
command -v Xvfb >/dev/null 2>&1 || exit 77
command -v xdotool >/dev/null 2>&1 || exit 77

rm -rf "$WORK"
mkdir -p "$WORK/home"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME NUMBROOK_SCRIPT WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# The desktop libraries keep threads and memory of their own to the end of
# the process, where the sanitizer build's leak tracer cannot follow them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

fail() { echo "$1"; cat "$WORK/err" 2>/dev/null; kill $PID 2>/dev/null; exit 1; }

(cd "$WORK" && exec "$EXE") >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window"
# Its menu bar and first windows are drawn after the window appears.
sleep 2
xdotool windowfocus --sync "$WINDOW"

xdotool key ctrl+n
sleep 1
# The grey corner cell of the new sheet: each value typed there makes a row.
xdotool mousemove --window "$WINDOW" 110 191 click 1
sleep 0.5
xdotool type --delay 40 "1.5"
xdotool key Return
xdotool type --delay 40 "2.5"
xdotool key Return
sleep 0.5
xdotool key ctrl+s
sleep 2
# The Save dialog's name field holds the selected default name.
xdotool type --delay 40 "Typed"
xdotool key Return
i=0
while [ ! -s "$WORK/Typed.nkd" ] && [ $i -lt 300 ]; do
  kill -0 $PID 2>/dev/null || fail "the program ended before it saved"
  sleep 0.1
  i=$((i + 1))
done
[ -s "$WORK/Typed.nkd" ] || fail "Typed.nkd was not saved"
xdotool key ctrl+q
i=0
while kill -0 $PID 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 $PID 2>/dev/null && fail "Quit did not end the program"
wait $PID
status=$?
[ $status -eq 0 ] || fail "the program ended with status $status"

# Read back without a screen.
printf 'dump cells\nmenu File > Quit\n' >"$WORK/read.script"
unset DISPLAY
cells=$(cd "$WORK" && NUMBROOK_SCRIPT="$WORK/read.script" "$EXE" "$WORK/Typed.nkd" 2>"$WORK/err")
expected=$(printf 'cells "Typed.nkd"\n\tColumn 1\ntype\tReal\n1\t1.500\n2\t2.500')
[ "$cells" = "$expected" ] || fail "the saved data set reads back as:
$cells"
exit 0
