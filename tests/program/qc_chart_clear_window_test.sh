#!/bin/sh
# A control chart cleared from its view at the real window, on a virtual X
# server, leaves nothing on the screen: the thickness and the batch of
# qc_xbar_split.csv go to the holding area with the Variables window's
# button, the X-bar line chart is added from the view's analysis browser
# with its options dialog confirmed as it comes, and once the window shows
# it (its limit labels beside the plot) Edit > Clear takes it away. The
# window's picture is then read until the page is empty; a part of a
# label the cleared area missed would stay for good (the last picture is
# kept as WORK/cleared.png). Only menus and places the program drew are
# used. Skipped (status 77) without Xvfb, xdotool or ImageMagick.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
HERE=$(cd "$(dirname "$0")" && pwd)
command -v import >/dev/null 2>&1 || exit 77
. "$HERE/hand_support.sh"

cp "$HERE/qc_xbar_split.csv" "$WORK/qc_xbar_split.csv"
# The analysis browser needs only the quality control module.
program_with_modules QC UserFunc

text_file_in_new_view qc_xbar_split.csv
# The Variables window lists thickness and batch from 241, 13 apart; its
# Variables button is at the top.
at 700 400
at 870 241
at 918 157
at 870 254
at 918 157
# The analysis browser: the X-bar Chart heading, its X-bar Chart heading,
# its Line Chart, then Add.
at 47 207
at 59 220
at 98 233
at 107 120
wait_until front_modal 100 || fail "the X-bar chart's options did not come up"
xdotool key Return
wait_until '! front_modal' 100 || fail "the options dialog stayed"

# The window's picture, read until it shows the page as wanted (each read
# takes a moment of its own).
page_is() {
  tries=0
  until import -window "$WINDOW" "$WORK/$2.png" 2>/dev/null &&
    sh "$HERE/qc_page_marks.sh" "$1" "$WORK/$2.png" >"$WORK/checks" 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 40 ] || { cat "$WORK/checks"; fail "the page is not $1 (see $WORK/$2.png)"; }
    sleep 0.5
  done
}
page_is drawn drawn
choose "Edit" "Clear"
page_is empty cleared
# The Clear changed the view: Quit asks whether to save it, answered by
# the alert's drawn Don't Save button.
choose "File" "Quit"
wait_until front_modal 200 || fail "Quit asked nothing about the changed view"
settle
set -- $(label_centre "Don't Save")
[ -n "${1:-}" ] || fail "the question shows no Don't Save: $(front_window)"
xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
wait_quit
exit 0
