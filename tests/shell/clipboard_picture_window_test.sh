#!/bin/sh
# Copies reaching other programs, by hand at the real window on a virtual X
# server. A rectangle drawn with the palette in a new view, chosen by its
# drawn edge and copied with Edit > Copy: once the program is left for
# another (the keyboard focus given to the desktop, as a click in another
# program gives it), xclip finds image/png among the clipboard's targets
# and pastes a PNG of the rectangle's size (its pixels are checked where a
# PNG can be read, in the display's tests). Then a cell chosen where it is
# drawn in a data set and copied the same way: xclip pastes its value as
# text, through the window layer as before, and no picture is offered any
# more. Last, Quit ends the program cleanly. Skipped (status 77) without
# Xvfb, xdotool or xclip.
# Arguments: the executable, a scratch folder.
#
# Positions are window pixels of the frame, as the drawing window test
# finds them: New View at 38,32 and the Draw Palette at 483,32 of the tool
# bar, the palette's arrow at 761,131 and its rectangle at 786,156; a data
# set's first row 113 below its content's top, its second column 90 right.
set -u
EXE=$1
WORK=$2
command -v xclip >/dev/null 2>&1 || exit 77
. "$(dirname "$0")/../program/hand_support.sh"

printf 'x\ty\n1.5\t20\n2.5\t30\n' >"$WORK/small.txt"
start_program "$WORK/small.txt"
wait_until front_modal 200 || fail "the text file's import options did not come up"
xdotool key Return
wait_until "front_window | grep -q ' small.txt$'" 200 || fail "the text file did not open"
W=$WINDOW

click() { xdotool mousemove --window "$W" "$1" "$2" click 1; settle; }
# leave_and_paste TARGET FILE EXPECTED: the program loses the keyboard to
# the desktop (its root window) and hands its clipboard over; xclip pastes
# the target into the file, tried again until it holds EXPECTED; then the
# program gets the keyboard back.
ROOT=$(xdotool search --maxdepth 0 --name '' 2>/dev/null | head -1)
[ -n "$ROOT" ] || fail "no root window to give the keyboard to"
leave_and_paste() {
  xdotool windowfocus "$ROOT" 2>/dev/null
  n=0
  until timeout 5 xclip -selection clipboard -t "$1" -o >"$2" 2>/dev/null && grep -q "$3" "$2"; do
    n=$((n + 1))
    [ $n -lt 20 ] || break
    sleep 0.3
  done
  xdotool windowfocus --sync "$W" 2>/dev/null
  settle
}
u32() { od --endian=big -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

# A view, the palette, a rectangle drawn and chosen with the arrow by its
# left edge.
first_view_by_tool_bar
click 483 32
wait_until '[ -n "$(window_content "Drawing")" ]' 200 || fail "the pencil showed no draw palette"
settle
click 786 156
drag 300 300 400 360
click 761 131
click 300 330
choose "Edit" "Copy"
leave_and_paste TARGETS "$WORK/targets" image/png
grep -qx 'image/png' "$WORK/targets" || fail "the clipboard offers no image/png: $(cat "$WORK/targets")"
timeout 10 xclip -selection clipboard -t image/png -o >"$WORK/item.png" || fail "xclip pasted no image/png"
[ "$(od -An -tx1 -N8 "$WORK/item.png" | tr -d ' ')" = 89504e470d0a1a0a ] || fail "the picture pasted is no PNG"
width=$(u32 "$WORK/item.png" 16)
height=$(u32 "$WORK/item.png" 20)
# The rectangle as it lies on the grid (96 x 62) and the item's margin.
[ "$width" -ge 96 ] && [ "$width" -le 106 ] && [ "$height" -ge 62 ] && [ "$height" -le 72 ] ||
  fail "the rectangle came as a picture $width x $height"

# Then a cell of the data set (brought to the front by its strip left of
# the view), as text: the selection goes back to the window layer, and no
# picture is offered any more.
click_in "small.txt" 5 200
wait_until "front_window | grep -q ' small.txt$'" 200 || fail "the data set did not come to the front"
click_in "small.txt" 90 113
settle
choose "Edit" "Copy"
leave_and_paste UTF8_STRING "$WORK/text" 20
[ "$(cat "$WORK/text")" = "20" ] || fail "the cell copied pasted as \"$(cat "$WORK/text")\""
timeout 5 xclip -selection clipboard -t TARGETS -o | grep -qx 'image/png' && fail "a text copy still offers a picture"

# Quit, the view not saved: the program ends with status 0.
choose "File" "Quit"
wait_until 'front_modal' 200 || fail "Quit asked nothing about the new view"
xdotool key d
wait_quit
exit 0
