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

. "$HERE/qc_window_support.sh"
xbar_line_chart_by_hand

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
