#!/bin/sh
# A user at the real window types formulas: on a virtual X server, with
# keys and clicks sent as a desktop sends them (xdotool), a text file of
# two columns is opened, the formula window is opened from the tool bar's
# formula button and `ln(x)*2` typed (the name completed after "ln", its
# "(" not doubled, ")" stepping out of the parentheses) and applied; then
# `Mean(x)` is typed and applied the same way. The criteria window, opened
# from the tool bar's criteria button (its list's "New Criteria..."),
# takes `x >`, which is no criteria yet: the program must go back to rest
# (it redrew the window without end), then ` 5` and Make Active. What the
# typing gives is checked exactly by the formula window's unit tests; here
# the screenshots formulas.png and criteria.png show it. Positions are
# those the window draws at its top-left (tool bar buttons, the list line,
# the buttons of the formula and criteria windows); no drop-down menu is
# used, so the test does not depend on how menus are hit.
# Skipped (status 77) without Xvfb or xdotool.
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
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
printf 'x,y\n1,2\n6,3\n7,4\n2,5\n9,8\n' >"$WORK/d.csv"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
trap 'kill $XVFB 2>/dev/null' EXIT
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

fail() { echo "$1"; cat "$WORK/err" 2>/dev/null; kill $PID 2>/dev/null; exit 1; }
# The program's own CPU ticks (user + system).
ticks() { awk '{print $14 + $15}' /proc/$PID/stat; }
at() { xdotool mousemove --window "$WINDOW" "$1" "$2" click 1; }
# Whether the formula window still stands over the sheet: its text box is
# white where the sheet is grey. A formula that compiles closes the window
# at Apply; one that does not keeps it open with the error selected.
# (Needs ImageMagick's import; without it this check is left out.)
formula_window_open() {
  command -v import >/dev/null 2>&1 || return 1
  import -window "$WINDOW" -crop 1x1+400+250 txt:- 2>/dev/null | grep -qi "#FFFFFF"
}

(cd "$WORK" && exec "$EXE" d.csv) >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window"
sleep 2
xdotool windowfocus --sync "$WINDOW"
# The Text Import dialog: OK.
xdotool key Return
sleep 1
# A click on the sheet's grey area makes it the target of the tool bar.
at 500 400
sleep 0.5

# The formula button of the tool bar: a new formula column.
at 306 33
sleep 1
xdotool type --delay 60 'ln(x)*2'
sleep 0.5
xdotool mousemove --window "$WINDOW" 400 200
sleep 0.5
at 544 441
sleep 1
formula_window_open && fail "ln(x)*2 was not applied"
at 500 400
sleep 0.5
at 306 33
sleep 1
xdotool type --delay 60 'Mean(x)'
sleep 0.5
xdotool mousemove --window "$WINDOW" 400 200
sleep 0.5
at 544 441
sleep 1
formula_window_open && fail "Mean(x) was not applied"
import -window "$WINDOW" "$WORK/formulas.png" 2>/dev/null

# The criteria button, then "New Criteria..." in its list.
at 500 400
sleep 0.5
at 329 33
sleep 1
xdotool mousemove --window "$WINDOW" 405 308 click --repeat 2 --delay 80 1
sleep 1.5
at 300 170
sleep 0.3
xdotool type --delay 60 'x >'
sleep 1.5
before=$(ticks)
sleep 2
after=$(ticks)
# At rest the program spends next to nothing; a redraw loop spends it all.
[ $((after - before)) -lt 60 ] || fail "with an unfinished criteria the program used $((after - before)) ticks in 2 s"
xdotool type --delay 60 ' 5'
sleep 0.5
xdotool mousemove --window "$WINDOW" 400 200
sleep 0.5
import -window "$WINDOW" "$WORK/criteria.png" 2>/dev/null
# Make Active, then the program must still answer: SIGTERM ends the
# session as a logout does, asking to save the changed data set; the
# alert's "Don't Save" (drawn at its bottom right) lets it end.
at 548 442
sleep 1
kill -TERM $PID
sleep 1.5
import -window "$WINDOW" "$WORK/quit.png" 2>/dev/null
at 646 418
i=0
while kill -0 $PID 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 $PID 2>/dev/null && fail "the program did not end after SIGTERM and Don't Save"
wait $PID
status=$?
[ $status -eq 0 ] || fail "the program ended with status $status"
exit 0
