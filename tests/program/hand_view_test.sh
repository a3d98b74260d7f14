#!/bin/sh
# A view's texts and templates by hand at the real window, on a virtual X
# server:
# - a text file of times and a 0/1 number column is given to a survival
#   analysis with the number column as Censor: the Hints window names the
#   column as not used, with the reason;
# - a new, empty view gets a template of three drawings chosen from the
#   View menu: no other view comes up, and the three drawings show on its
#   page (read from the server's frame buffer); a curve placed there with
#   the Drawing palette keeps its settled segment drawn while the next
#   point is being placed.
# Then, started again: a view whose data set was moved away is opened, the
# open dialog asks "Where is "Seen.nkd"?" (read from the texts the program
# lists for the dialog), and Escape leaves no view behind; the template
# Stats, chosen then with no data set open, asks which data set to show,
# and Escape leaves no view behind either.
# Started a third time, in a folder that holds only the data set Renamed
# (one column b, a name the template does not know): Stats asks for the
# data set, Renamed is picked by a double click in the open dialog's list,
# the Substitutes dialog's browser lists b though Renamed has no window
# yet, and b dragged onto the stand-in for a and OK give a view of b's
# descriptive statistics (its lower rows read from the frame buffer).
# The view, the template and the data sets are made first by runs without
# a screen.
# Only menus, pop-ups and places the program drew are used. Skipped
# (status 77) without Xvfb or xdotool.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
od --endian=big -An -N1 /dev/zero >/dev/null 2>&1 || exit 77
HAND_FRAMEBUFFER=1
. "$(dirname "$0")/hand_support.sh"

# The fixtures, made by a run without a screen with every module: a data
# set of one column a (1.5, 2.5, 4) saved as Seen.nkd, a view of its
# descriptive statistics saved as Seen.nkv and as the template Stats, and
# a view of a rectangle, an oval and a line drawn with the palette saved as
# the template Shapes.
# one_column_data_set NAME VALUE...: the script lines of a run without a
# screen that type a new data set's first column and name it NAME (its
# name cell clicked twice, the default name deleted).
one_column_data_set() {
  name=$1
  shift
  printf 'menu File > New Data Set\nclick 110 191\n'
  for value in "$@"; do printf 'type %s\nkey return\n' "$value"; done
  printf 'click 100 120\nclick 100 120\n'
  printf 'key delete\n%.0s' 1 2 3
  printf 'key forwarddelete\n%.0s' 1 2 3 4 5
  printf 'type %s\nkey return\n' "$name"
}

TEMPLATES="$HOME/.config/Numbrook/Templates"
mkdir -p "$TEMPLATES"
cat >"$WORK/make.script" <<EOF
$(one_column_data_set a 1.5 2.5 4)
file $WORK/Seen
key s cmd
menu View > New View
click 870 241
click 918 157
pause 10
click 80 208
click 107 120
pause 10
button OK
pause 30
file $WORK/Seen
key s cmd
file $TEMPLATES/Stats
menu File > Save As...
menu View > New View
click 483 32
click 786 156
drag 220 150 320 230
click 761 181
drag 350 150 450 230
click 811 131
drag 220 300 400 340
file $TEMPLATES/Shapes
key s cmd
menu File > Quit
EOF
# It has a home of its own: the window run's first start must find the
# template in its templates folder, not a list stored before it was made.
mkdir -p "$WORK/make_home"
(cd "$WORK" && unset DISPLAY NUMBROOK_SCREEN_GEOMETRY && HOME="$WORK/make_home" NUMBROOK_SCRIPT="$WORK/make.script" "$EXE") \
  >"$WORK/make.out" 2>"$WORK/make.err" || fail "the fixtures were not made: $(cat "$WORK/make.err")"
[ -s "$WORK/Seen.nkv" ] && [ -s "$TEMPLATES/Shapes.nkv" ] && [ -s "$TEMPLATES/Stats.nkv" ] ||
  fail "the fixtures were not saved"
# The data set goes where the view will not find it.
mkdir -p "$WORK/moved"
mv "$WORK/Seen.nkd" "$WORK/moved/"
# The data set Renamed (b: 2, 3, 5, 7, 11), alone in a folder of its own.
mkdir -p "$WORK/pick"
cat >"$WORK/renamed.script" <<EOF
$(one_column_data_set b 2 3 5 7 11)
file $WORK/pick/Renamed
key s cmd
menu File > Quit
EOF
(cd "$WORK" && unset DISPLAY NUMBROOK_SCREEN_GEOMETRY && HOME="$WORK/make_home" NUMBROOK_SCRIPT="$WORK/renamed.script" "$EXE") \
  >"$WORK/make.out" 2>"$WORK/make.err" || fail "Renamed was not made: $(cat "$WORK/make.err")"
[ -s "$WORK/pick/Renamed.nkd" ] || fail "Renamed was not saved"
BUILT=$(dirname "$EXE")

printf 'time,status\n9,1\n13,1\n13,0\n18,1\n23,1\n28,0\n31,1\n34,1\n' >"$WORK/times.csv"

# The window run has the survival module alone in its browser.
program_with_modules Survival UserFunc

# The texts the program lists for the window in front that is not a
# floater, or for the window titled $1: what follows each "text" line's
# rectangle, one a line.
front_texts() {
  awk "$TEXT_AWK"' $1 == "window" { if (in_front) exit; in_front = $11 != 9; next }
                   in_front && $1 == "text" { print text(5) }' "$G/screen"
}
texts_of() {
  awk -v t="$1" "$TEXT_AWK"' $1 == "window" { if (mine) exit; mine = text(12) == t; next }
                             mine && $1 == "text" { print text(5) }' "$G/screen"
}

start_program times.csv

# The text file's import options come first.
wait_until front_modal 200 || fail "the import options did not come up"
xdotool key Return
wait_until "front_window | grep -q ' times.csv$'" 200 || fail "the text file did not open"
wait_until '! front_modal' || fail "the import options stayed"

# A survival analysis with time as the time and the 0/1 status as the
# censor: the browser's first line is the analysis; with it highlighted
# the Variables window shows its role buttons (time, censor, group from
# 157, 15 apart) above its list (time at 286, status at 299).
choose "View" "New View"
wait_until "front_window | grep -q ' View 1$'" || fail "New View made no view"
settle
at 92 208
at 862 286
at 918 157
at 862 299
at 918 172
settle
at 92 208
at 107 120
wait_until front_modal 100 || fail "the survival analysis' options did not come up"
xdotool key Return
wait_until '! front_modal' 100 || fail "the options dialog stayed"
wait_until 'texts_of Hints | grep -qF "Not used, as its role wants another appearance"' 200 ||
  fail "the Hints window does not say why status is not used: $(texts_of Hints)"
texts_of Hints | grep -F "Not used, as its role wants another appearance" | grep -q 'status' ||
  fail "the hint does not name status: $(texts_of Hints)"

# A template applied by hand to a new, empty view.
choose "View" "New View"
wait_until "front_window | grep -q ' View 2$'" || fail "the second New View made no view"
choose "View" "Shapes"
settle
[ "$(front_window)" = "8 View 2" ] || fail "after the template the window in front is $(front_window)"
[ -z "$(window_rect 'View 3')" ] || fail "the template opened as a view of its own"
# Its page shows the three drawings, placed one under the other from the
# page's top-left corner: the rectangle's top edge, the oval's left side
# and the line's middle, in the server's frame buffer (places from the
# view's content, below its 30-pixel header and right of its 140-pixel
# browser). The pointer waits off the page.
xdotool mousemove --window "$WINDOW" 1000 740
settle
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
set -- $(window_content "View 2")
CX=$1
CY=$2
SHOT="$WORK/screen.xwd"
cp "$WORK/fb/Xvfb_screen0" "$SHOT"
u32() { od --endian=big -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
pixels=$(($(u32 "$SHOT" 0) + $(u32 "$SHOT" 76) * 12))
line=$(u32 "$SHOT" 48)
# Whether any pixel of the box (from the view's content, inclusive) is
# dark: one read a row (every STEP-th row when told), four bytes a pixel
# (blue, green, red, pad).
dark_in() {
  y=$2
  while [ "$y" -le "$4" ]; do
    off=$((pixels + (y + CY + Y) * line + ($1 + CX + X) * 4))
    od -An -v -tu1 -j "$off" -N $((($3 - $1 + 1) * 4)) "$SHOT" |
      awk '{ for (i = 1; i <= NF; i++) { n++; if (n % 4 == 0) { if (s < 300) d = 1; s = 0 } else s += $i } }
           END { exit d ? 0 : 1 }' && return 0
    y=$((y + ${5:-1}))
  done
  return 1
}
dark_in 190 52 250 64 || fail "the template's rectangle is not on the page"
dark_in 160 190 176 220 || fail "the template's oval is not on the page"
dark_in 262 284 282 308 || fail "the template's line is not on the page"
dark_in 460 70 660 320 5 && fail "something is drawn on the page away from the template's drawings"

# A curve placed by hand in that empty part of the page, with the curve
# tool of the Drawing palette (opened from the tool bar; the tool 63
# pixels right and down from the palette's content): three clicks along a
# line, then the pointer held away from it. While the next point is still
# being placed, the segment between the first two, which no later point
# changes, stays drawn beside the moving preview; a double click ends it.
xdotool mousemove --window "$WINDOW" 483 32 click 1
wait_until '[ -n "$(window_content Drawing)" ]' 200 || fail "the tool bar's drawing button showed no Drawing palette"
settle
set -- $(window_content Drawing)
at $(($1 + 63)) $(($2 + 63))
for x in 480 560 640; do
  xdotool mousemove --window "$WINDOW" $((CX + x)) $((CY + 120)) click 1
  settle
done
xdotool mousemove --window "$WINDOW" $((CX + 640)) $((CY + 260))
settle
cp "$WORK/fb/Xvfb_screen0" "$SHOT"
dark_in 500 112 540 128 || fail "the settled first segment of the curve is not drawn while the next point is placed"
dark_in 632 180 648 240 || fail "the curve's preview does not follow the pointer"
xdotool click --repeat 2 --delay 80 1
settle
cp "$WORK/fb/Xvfb_screen0" "$SHOT"
dark_in 500 112 540 128 || fail "the placed curve is not on the page"

# Nothing here is saved: the program is stopped, not asked to quit.
kill -KILL $PID
wait $PID 2>/dev/null
PID=

# Started with the view: its question comes before the Hints window.
rm -f "$G/screen" "$G/choices"
(cd "$WORK" && exec "$EXE" Seen.nkv) >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' 2>/dev/null | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window the second time"

# The view asks for its data set by name; Escape gives the view up.
wait_until front_modal 1200 || fail "opening the view asked nothing"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null
wait_until 'front_texts | grep -qxF "Where is \"Seen.nkd\"?"' 100 ||
  fail "the open dialog's prompt is not \"Where is \"Seen.nkd\"?\": $(front_texts)"
xdotool key Escape
wait_until '! front_modal' 100 || fail "the open dialog stayed"
settle
[ -z "$(window_rect Seen.nkv)" ] || fail "a view came up although its data set was not given"

# With no data set open, the template Stats asks at once which data set to
# show (not where its own is); Escape gives it up and no view comes up.
choose "View" "Stats"
wait_until front_modal 200 || fail "the template asked for no data set"
wait_until 'front_texts | grep -qxF "Choose the data set to show in \"Stats.nkv\":"' 100 ||
  fail "the open dialog's prompt is not the template's question: $(front_texts)"
xdotool key Escape
wait_until '! front_modal' 100 || fail "the open dialog stayed"
settle
[ -z "$(window_rect 'View 1')" ] && [ -z "$(window_rect Stats.nkv)" ] ||
  fail "a view came up although the template was given up"

choose "File" "Quit"
wait_quit

# Started a third time in the folder of Renamed alone, with the module of
# the template's analysis, so that the open dialog lists Renamed.nkd on
# its first line (16 pixels a line, the first 55 below the dialog's
# content).
for f in "$BUILT"/Plug-ins/BasicStat.*; do
  ln -f "$f" "$WORK/program/Plug-ins/" 2>/dev/null || cp "$f" "$WORK/program/Plug-ins/"
done
rm -f "$G/screen" "$G/choices"
(cd "$WORK/pick" && exec "$EXE") >"$WORK/out" 2>"$WORK/err" &
PID=$!
WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' 2>/dev/null | head -1)
[ -n "$WINDOW" ] || fail "the program showed no window the third time"
wait_until 'grep -q "^window.* Hints$" "$G/screen"' 1200 || fail "the Hints window did not come up the third time"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null
choose "View" "Stats"
wait_until front_modal 200 || fail "the template asked for no data set the third time"
set -- $(window_content Open)
xdotool mousemove --window "$WINDOW" $(($1 + 57)) $(($2 + 55)) click --repeat 2 --delay 80 1
wait_until "front_window | grep -q ' Substitutes for '" 400 || fail "picking Renamed brought no Substitutes dialog"
settle
# The browser (from 239 across and 52 down in the dialog's content) lists
# b on its first line; the stand-in's row is 35 down.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
set -- $(awk '$1 == "window" && $11 != 9 { print $6, $7; exit }' "$G/screen")
CX=$1
CY=$2
cp "$WORK/fb/Xvfb_screen0" "$SHOT"
dark_in 236 52 256 64 || fail "the Substitutes dialog's browser lists nothing for Renamed"
xdotool mousemove --window "$WINDOW" $((CX + 260)) $((CY + 58)) mousedown 1
for k in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$WINDOW" $((CX + 260 - k * 19)) $((CY + 58 - k * 3))
  sleep 0.05
done
xdotool mouseup 1
settle
at $(label_centre OK)
wait_until "[ -n \"\$(window_rect 'View 1')\" ]" 400 || fail "OK in the Substitutes dialog brought no view"
wait_until '! front_modal' 100 || fail "a dialog stayed after the Substitutes dialog"
# The view's table of b runs down to its Minimum, Maximum and # Missing
# rows, 140 to 170 below the view's content; without a variable the view
# says so in one line at the table's top.
xdotool mousemove --window "$WINDOW" 1000 740
settle
set -- $(window_content "View 1")
CX=$1
CY=$2
cp "$WORK/fb/Xvfb_screen0" "$SHOT"
dark_in 170 140 270 170 || fail "the view shows no table of b's statistics"

kill -KILL $PID
wait $PID 2>/dev/null
PID=
exit 0
