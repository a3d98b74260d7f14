#!/bin/sh
# Redraws the pictures of docs/user.md from the program as it is: the real
# SDL2 window on a virtual X server, driven with xdotool as the hand tests
# drive it (tests/program/hand_support.sh), a small text file trial.txt of
# two columns (dose, group) opened from the command line. Each picture is
# a part of the server's screen, in shades of grey:
#   import-options.png  the text import options, as the file opens
#   data-set.png        the data set window with its column rows
#   type-pop-up.png     the Type pop-up of the dose column, held open
#   view-roles.png      a view of dose's descriptive statistics by group
#   save-dialog.png     Save As of the data set read from trial.txt
#   print-dialog.png    the Print dialog (no print server: "PDF file" alone)
# Look at each before committing it.
# Usage: docs/images/redraw.sh EXECUTABLE [SCRATCH-FOLDER]
set -u
EXE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
WORK=${2:-/tmp/numbrook-doc-images}
IMAGES=$(cd "$(dirname "$0")" && pwd)
# The machine's printers stay out of the pictures.
export CUPS_SERVER="$WORK/no-print-server"
command -v import >/dev/null 2>&1 || { echo "ImageMagick's import is needed"; exit 77; }
. "$IMAGES/../../tests/program/hand_support.sh"
mkdir -p "$WORK/run"
printf 'dose\tgroup\n1.5\ta\n2.5\tb\n4.0\ta\n7.0\tb\n3.5\ta\n2.0\tb\n' >"$WORK/run/trial.txt"

# shot NAME LEFT TOP WIDTH HEIGHT: that part of the program's screen.
shot() {
  xdotool mousemove --window "$WINDOW" 1020 764 2>/dev/null
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  import -window root -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage -colorspace Gray "$IMAGES/$1.png" ||
    fail "$1 was not taken"
}
# shot_front NAME: the window in front, with its frame.
shot_front() {
  set -- "$1" $(front_rect)
  shot "$1" "$2" "$3" $(($4 - $2)) $(($5 - $3))
}

(cd "$WORK/run" && exec "$EXE" trial.txt) >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' 2>/dev/null | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window"
wait_until front_modal 1200 || fail "the import options did not come up"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null
shot_front import-options
xdotool key Return
wait_until "front_window | grep -q ' trial.txt$'" 200 || fail "trial.txt did not open"
shot data-set 0 0 640 272

# The Type pop-up of dose, held open until it is taken.
xdotool mousemove --window "$WINDOW" 98 133 mousedown 1
wait_until 'grep -q "^menu" "$G/screen"' || { xdotool mouseup 1; fail "the Type pop-up did not open"; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
import -window root -crop "640x310+$X+$Y" +repage -colorspace Gray "$IMAGES/type-pop-up.png"
release_outside

choose "File" "Save As…"
wait_until front_modal 200 || fail "Save As showed no dialog"
shot_front save-dialog
xdotool key Escape
wait_until '! front_modal' 200 || fail "the save dialog stayed"

choose "File" "Print…"
wait_until front_modal 200 || fail "Print showed no dialog"
shot_front print-dialog
xdotool key Escape
wait_until '! front_modal' 200 || fail "the print dialog stayed"

# dose given the role Variables and group Split by, then Descriptive
# Statistics added from the browser.
choose "View" "New View"
wait_until "front_window | grep -q ' View 1$'" 200 || fail "New View made no view"
sleep 0.5
at 870 241
at 918 157
at 870 254
at 918 187
at 100 208
at 107 120
wait_until front_modal 200 || fail "the options did not come up"
xdotool key Return
wait_until '! front_modal' 200 || fail "the options stayed"
shot view-roles 0 0 1010 440

kill -KILL $PID
wait $PID 2>/dev/null
PID=
echo "redrawn in $IMAGES: look at each picture before committing it"
