#!/bin/sh
# A double click on a row number in the real window, on a virtual X
# server: over a data set of five rows imported at the start, the number
# of row 3 double-clicked where the program drew it is drawn afresh (grey,
# excluded) while row 2's stays as it was; the data set saved and read
# back without a screen shows row 3 excluded and the mean of the included
# rows (1, 2, 4, 5: 3) in a formula column over it. Double-clicked again,
# and deselected, its number is drawn as before. Pixels are read from the server's screen
# at places the program drew the window (its screen file). Skipped
# (status 77) without Xvfb, xdotool or an od that reads big-endian.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
HAND_FRAMEBUFFER=1
od --endian=big -An -N1 /dev/zero >/dev/null 2>&1 || exit 77
. "$(dirname "$0")/hand_support.sh"

printf 'x\n1\n2\n3\n4\n5\n' >"$WORK/five.csv"
TITLE=five.csv

# Offsets in the data set window's content: the first row's top, the row
# height and the row numbers' column.
ROW1_Y=108
ROW_H=11
NUMBERS_X=4
NUMBERS_W=30

# row_pixels ROW FILE: the pixels of the row's number, read from the
# server's screen (an XWD image: a header, the colour map, then four bytes
# a pixel), one line per pixel line.
row_pixels() {
  cp "$WORK/fb/Xvfb_screen0" "$WORK/shot.xwd"
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  set -- "$1" "$2" $(window_content "$TITLE")
  u32() { od --endian=big -An -tu4 -j "$1" -N4 "$WORK/shot.xwd" | tr -d ' '; }
  base=$(($(u32 0) + $(u32 76) * 12))
  pitch=$(u32 48)
  top=$(($4 + ROW1_Y + ($1 - 1) * ROW_H))
  y=1
  : >"$2"
  while [ $y -lt $ROW_H ]; do
    off=$((base + (top + y + Y) * pitch + ($3 + NUMBERS_X + X) * 4))
    od -An -tx1 -v -j "$off" -N $((NUMBERS_W * 4)) "$WORK/shot.xwd" | tr -d ' \n' >>"$2"
    echo >>"$2"
    y=$((y + 1))
  done
}

double_click_row() {
  set -- "$1" $(window_content "$TITLE")
  xdotool mousemove --window "$WINDOW" $(($2 + NUMBERS_X + 10)) $(($3 + ROW1_Y + ($1 - 1) * ROW_H + ROW_H / 2)) \
    click --repeat 2 --delay 80 1
  settle
}

start_program five.csv
wait_until front_modal 200 || fail "the import options did not come up"
xdotool key Return
wait_until "front_window | grep -q ' five.csv$'" 200 || fail "the text file did not open"
wait_until '! front_modal' || fail "the import options stayed"
settle
row_pixels 2 "$WORK/row2_before.txt"
row_pixels 3 "$WORK/row3_before.txt"

double_click_row 3
row_pixels 2 "$WORK/row2_after.txt"
row_pixels 3 "$WORK/row3_after.txt"
cmp -s "$WORK/row3_before.txt" "$WORK/row3_after.txt" && fail "row 3's number was not drawn afresh after the double click"
cmp -s "$WORK/row2_before.txt" "$WORK/row2_after.txt" || fail "row 2's number changed with row 3's double click"

choose "File" "Save As…"
wait_until 'front_modal' 100 || fail "Save As showed no dialog"
xdotool key ctrl+a
xdotool type --delay 30 "Five.nkd"
xdotool key Return
wait_until "[ -s \"$WORK/Five.nkd\" ]" 200 || fail "Five.nkd was not saved"
dismiss_dialogs
TITLE=Five.nkd
wait_until "front_window | grep -q ' Five.nkd$'" 200 || fail "the saved data set is not named Five.nkd"

double_click_row 3
# A cell of row 1 chosen takes the highlight off row 3.
click_in "$TITLE" 70 $((ROW1_Y + ROW_H / 2))
settle
row_pixels 3 "$WORK/row3_again.txt"
cmp -s "$WORK/row3_before.txt" "$WORK/row3_again.txt" || fail "row 3's number was not drawn as before after a second double click"
quit_without_saving

printf '%s\n' 'menu Data > New Formula...' 'click 380 200' 'type Mean(x, IncludedRows)' 'button Apply' \
  'dump cells' 'menu File > Quit' 'button Don'"'"'t Save' >"$WORK/read.script"
got=$(cd "$WORK" && unset DISPLAY NUMBROOK_SCREEN_GEOMETRY && NUMBROOK_SCRIPT="$WORK/read.script" "$EXE" "$WORK/Five.nkd" 2>>"$WORK/err")
want=$(printf 'cells "Five.nkd"\n\tx\tColumn 2\ntype\tInteger\tReal\n1\t1\t3.000\n2\t2\t3.000\n3 excluded\t3\t3.000\n4\t4\t3.000\n5\t5\t3.000')
[ "$got" = "$want" ] || fail "read back, the data set shows
$got
instead of
$want"
exit 0
