#!/bin/sh
# A scatter plot moved by hand at the real window on a virtual X server:
# pressed inside its frame, on its title and on the numbers of its x axis,
# each time while it is not selected, and dragged; each time the whole
# plot (its frame, read from the server's frame buffer) lands where the
# drag took it, give or take the view's grid. Then two more scatter plots
# are added, the second of them below the visible part of the page: the
# view scrolls to it, so the screen shows a frame where the first plot's
# was no longer.
# Only menus, dialogs and places the program drew are used. Skipped
# (status 77) without Xvfb, xdotool or ImageMagick's convert.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
command -v convert >/dev/null 2>&1 || exit 77
HAND_FRAMEBUFFER=1
. "$(dirname "$0")/hand_support.sh"
HERE=$(cd "$(dirname "$0")" && pwd)

program_with_modules Graph UserFunc
cp "$HERE/plots_both_ways.csv" "$WORK/plots.csv"
start_program plots.csv

wait_until front_modal 200 || fail "the import options did not come up"
xdotool key Return
wait_until "front_window | grep -q ' plots.csv$'" 200 || fail "the text file did not open"
wait_until '! front_modal' || fail "the import options stayed"

# Scatter Plots (the browser's second line) with a as x and b as y, as in
# the hand_plots test.
choose "View" "New View"
wait_until "front_window | grep -q ' View 1$'" || fail "New View made no view"
wait_until '[ -n "$(window_content Variables)" ]' 200 || fail "the Variables window did not come up"
settle
add_scatter_plot() {
  at 92 221
  set -- $(window_content Variables)
  at $(($1 + 28)) $(($2 + 108))
  at $(($1 + 74)) $(($2 + 9))
  at $(($1 + 28)) $(($2 + 121))
  at $(($1 + 74)) $(($2 + 24))
  at 107 120
  wait_until front_modal 200 || fail "Add brought no options dialog"
  at $(label_centre OK)
  wait_until '! front_modal' 200 || fail "the options dialog stayed"
}
add_scatter_plot

# The page, from 143 right of and 40 below the view's content (past the
# browser and the header), in the screen's pixels; the window's own
# pixels are the screen's less the window's corner (X, Y).
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
set -- $(window_content "View 1")
CX=$1
CY=$2
PL=$((X + CX + 143))
PT=$((Y + CY + 40))
SHOT="$WORK/screen.png"
# A click on the desk right of the page leaves nothing selected.
deselect() { at $((CX + 720)) $((CY + 100)); xdotool mousemove --window "$WINDOW" 1000 740; settle; }
# places: the graph's places on the screen now (plot_places.sh), once it
# is drawn whole.
places() {
  wait_until 'convert xwd:"$WORK/fb/Xvfb_screen0" "$SHOT" 2>/dev/null &&
    sh "$HERE/plot_places.sh" "$SHOT" $PL $PT $((PL + 600)) $((PT + 560)) >"$WORK/places" 2>&1' ||
    fail "the graph is not drawn: $(cat "$WORK/places")"
  cat "$WORK/places"
}
# drag_by WHAT H V DH DV: a drag from the screen point (H, V) by (DH, DV);
# the frame must move by as much, within the grid's 8 pixels.
drag_by() {
  set -- $(places) "$@"
  before_left=$1
  before_top=$2
  shift 8
  what=$1
  drag $(($2 - X)) $(($3 - Y)) $(($2 - X + $4)) $(($3 - Y + $5))
  deselect
  set -- $(places) "$what" "$4" "$5"
  dh=$(($1 - before_left))
  dv=$(($2 - before_top))
  echo "pressed $what, dragged by (${10}, ${11}): the frame moved by ($dh, $dv)"
  [ $((dh - ${10})) -le 8 ] && [ $((${10} - dh)) -le 8 ] && [ $((dv - ${11})) -le 8 ] && [ $((${11} - dv)) -le 8 ] ||
    fail "pressed $what and dragged by (${10}, ${11}), the plot's frame moved by ($dh, $dv)"
}

deselect
set -- $(places)
drag_by "inside the frame" $((($1 + $3) / 2)) $((($2 + $4) / 2)) 40 30
set -- $(places)
drag_by "on the title" $5 $6 50 20
set -- $(places)
drag_by "on the x axis's numbers" $7 $8 30 40

# The page has room for one more plot below this one, in sight; the one
# after it lands below the visible part, and the view follows it. Each is
# added with nothing selected, so that it is a plot of its own rather than
# another series of the last one. Whether the first plot is still where it
# was is read from its frame's top edge: a dark row of the screen.
# first_frame_shown: whether the screen still shows that edge.
first_frame_shown() {
  convert xwd:"$WORK/fb/Xvfb_screen0" -crop "$(($3 - $1 + 1))x1+$1+$2" -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk '$1 + $2 + $3 >= 200 { light++ } END { exit light > 0 }'
}
deselect
set -- $(places)
FIRST="$1 $2 $3"
add_scatter_plot
deselect
first_frame_shown $FIRST || fail "the second plot, added in sight, scrolled the view"
add_scatter_plot
deselect
wait_until '! first_frame_shown $FIRST' 600 || fail "the view still shows the first plot where it was: the new plot came unseen"
places >/dev/null

kill -KILL $PID
wait $PID 2>/dev/null
PID=
exit 0
