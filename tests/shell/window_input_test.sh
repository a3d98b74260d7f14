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
. "$(dirname "$0")/../program/hand_support.sh"

start_program
windows=$(window_count)
xdotool key ctrl+n
wait_until "[ \$(window_count) -gt $windows ]" 200 || fail "Ctrl+N made no data set"
settle
# The grey corner cell of the new sheet: each value typed there makes a row.
xdotool mousemove --window "$WINDOW" 110 191 click 1
settle
xdotool type --delay 40 "1.5"
xdotool key Return
xdotool type --delay 40 "2.5"
xdotool key Return
settle
xdotool key ctrl+s
wait_until front_modal 200 || fail "Ctrl+S showed no Save dialog"
settle
# The Save dialog's name field holds the selected default name.
xdotool type --delay 40 "Typed"
xdotool key Return
wait_until '[ -s "$WORK/Typed.nkd" ] || ! kill -0 $PID 2>/dev/null' 600
kill -0 $PID 2>/dev/null || fail "the program ended before it saved"
[ -s "$WORK/Typed.nkd" ] || fail "Typed.nkd was not saved"
settle
xdotool key ctrl+q
wait_quit

# Read back without a screen.
printf 'dump cells\nmenu File > Quit\n' >"$WORK/read.script"
unset DISPLAY
cells=$(cd "$WORK" && NUMBROOK_SCRIPT="$WORK/read.script" "$EXE" "$WORK/Typed.nkd" 2>"$WORK/err")
expected=$(printf 'cells "Typed.nkd"\n\tColumn 1\ntype\tReal\n1\t1.500\n2\t2.500')
[ "$cells" = "$expected" ] || fail "the saved data set reads back as:
$cells"
exit 0
