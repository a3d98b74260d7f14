#!/bin/sh
# Data set commands by hand at the real window, on a virtual X server, in
# one run of the program: the Variables window follows the data set
# brought forward by a click; with a view in front a Data menu command
# first asks which data set it is for (Cancel stops there, OK goes on to
# the command); Edit List opens the categories of the data set in front;
# and in New Variables' number field the Edit menu's Cut, Copy and Paste,
# chosen at their drawn places while the dialog is up, are offered as the
# field's selection allows and do what they say (the columns made are read
# back from the saved data set by a run without a screen). Only menus,
# windows and cells at their drawn places are used. Skipped (status 77)
# without Xvfb, xdotool or ImageMagick's import.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
command -v import >/dev/null 2>&1 || exit 77
. "$(dirname "$0")/hand_support.sh"

# The first cell of the grey new column, from a new data set's content.
CELL_X=90
CELL_Y=113
# Columns of a new data set are this far apart.
COLUMN=90

# A digest of the pixels of a window's content.
content_digest() {
  set -- $(awk -v t="$1" "$TEXT_AWK"' $1 == "window" && text(12) == t { print $6, $7, $8 - $6, $9 - $7; exit }' "$G/screen")
  [ -n "${4:-}" ] || fail "no window \"$1\" to look at"
  import -window "$WINDOW" -crop "${3}x${4}+${1}+${2}" +repage rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# enabled MENU ITEM: whether the item is drawn enabled when its menu drops
# down (the menu is closed again without a choice).
enabled() {
  t=$(title_named "$1")
  press_title "$t"
  id=$(title_field "$t" 3)
  k=$(item_named "$id" "$2")
  state=$(item_field "$id" "$k" 8)
  release_outside
  [ -n "$k" ] || fail "the $1 menu shows no \"$2\""
  [ "$state" = 1 ]
}

expect_front() {
  wait_until "[ \"\$(front_window | cut -d' ' -f2-)\" = \"$1\" ]" ||
    fail "$2: \"$(front_window | cut -d' ' -f2-)\" is in front, not \"$1\""
}

start_program

choose "File" "New Data Set"
expect_front "Data Set 1" "New Data Set"
click_in "Data Set 1" $CELL_X $CELL_Y
xdotool type --delay 40 "1"
xdotool key Return
choose "File" "New Data Set"
expect_front "Data Set 2" "a second New Data Set"
click_in "Data Set 2" $CELL_X $CELL_Y
xdotool type --delay 40 "2"
xdotool key Return
click_in "Data Set 2" $((CELL_X + COLUMN)) $CELL_Y
xdotool type --delay 40 "3"
xdotool key Return

# The Variables window lists the front data set's columns: it changes when
# a click on the strip of Data Set 1 left showing brings that one forward,
# and comes back when Data Set 2 is in front again.
wait_until 'window_rect "Variables" | grep -q .' || fail "the Variables window did not come up"
settle
second=$(content_digest "Variables")
click_in "Data Set 1" 4 200
expect_front "Data Set 1" "a click on its strip"
wait_until "[ \"\$(content_digest Variables)\" != \"$second\" ]" ||
  fail "the Variables window still lists what it listed for Data Set 2"
# Its list is read once it is drawn whole: a change seen may be the first
# of its redraw.
settle
first=$(content_digest "Variables")
choose "Window" "Data Set 2"
expect_front "Data Set 2" "Window > Data Set 2"
wait_until "[ \"\$(content_digest Variables)\" = \"$second\" ]" ||
  fail "the Variables window did not list Data Set 2's columns again"
choose "Window" "Data Set 1"
wait_until "[ \"\$(content_digest Variables)\" = \"$first\" ]" ||
  fail "the Variables window did not list Data Set 1's columns again"

# With a view in front, Sort first asks for its data set: Cancel ends it
# there; OK goes on to the Sort dialog.
choose "View" "New View"
expect_front "View 1" "View > New View"
choose "Data" "Sort…"
expect_front "Choose Data Set" "Sort with a view in front"
xdotool key Escape
expect_front "View 1" "Cancel in the data set chooser"
choose "Data" "Sort…"
expect_front "Choose Data Set" "Sort again"
xdotool key Return
expect_front "Sort" "OK in the data set chooser"
xdotool key Escape
expect_front "View 1" "Cancel in Sort"

# Edit List in front of a data set: its document's categories.
choose "Window" "Data Set 1"
expect_front "Data Set 1" "Window > Data Set 1"
choose "Data" "Edit List…"
expect_front "Categories" "Edit List"
# Done, at the left of the dialog's three buttons.
click_in "Categories" 109 229
expect_front "Data Set 1" "closing the categories"

# New Variables opens with its number field's "1" selected: Cut and Copy
# are offered, Paste not yet. Copy keeps the text; Cut takes it and leaves
# only Paste; two Pastes make "11", and Create makes eleven columns.
choose "Data" "New Variables…"
wait_until 'front_modal' || fail "New Variables showed no dialog"
enabled "Edit" "Cut" || fail "Cut is not offered for the field's selected text"
enabled "Edit" "Copy" || fail "Copy is not offered for the field's selected text"
enabled "Edit" "Paste" && fail "Paste is offered with nothing copied"
choose "Edit" "Copy"
enabled "Edit" "Paste" || fail "Paste is not offered after Copy"
choose "Edit" "Cut"
enabled "Edit" "Cut" && fail "Cut is still offered for an empty field"
enabled "Edit" "Copy" && fail "Copy is still offered for an empty field"
choose "Edit" "Paste"
choose "Edit" "Paste"
xdotool key Return
expect_front "Data Set 1" "Create"

xdotool key ctrl+s
wait_until 'front_modal' || fail "Save showed no dialog"
xdotool type --delay 30 "Made"
xdotool key Return
wait_until "[ -s \"$WORK/Made.nkd\" ]" || fail "Made.nkd was not saved"
# The Variables window comes up over the data set by itself.
printf 'pause 20\ndump browser\nmenu File > Quit\n' >"$WORK/read.script"
columns=$(cd "$WORK" && unset DISPLAY NUMBROOK_SCREEN_GEOMETRY &&
  NUMBROOK_SCRIPT="$WORK/read.script" "$EXE" "$WORK/Made.nkd" 2>>"$WORK/err" | grep -c '^  "')
[ "$columns" = 12 ] || fail "the saved data set has $columns columns, not the first and eleven new ones"

quit_without_saving
exit 0
