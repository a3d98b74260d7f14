#!/bin/sh
# A hand at the real window, on a virtual X server: every item of every menu
# of the bar is pointed at where it is drawn (the places the program's own
# drawing used, read from its screen file), must be the item highlighted
# there, and released there must be the choice the program carries out;
# disabled items and separators choose nothing. Then the Window menu's
# commands move the windows and bring a buried one forward, the Type
# pop-up opens with the current type under the pointer and chooses the type
# released on, Escape cancels command dialogs found by their drawn button
# titles, and Quit from its drawn line ends the program. Skipped
# (status 77) without Xvfb or xdotool.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
. "$(dirname "$0")/hand_support.sh"

start_program
choose "File" "New Data Set"
wait_until '[ "$(front_window)" = "8 Data Set 1" ]' || fail "New Data Set made no window"
# One value in the grey corner cell makes a first column.
click_in "Data Set 1" 90 113
xdotool type --delay 40 "1"
xdotool key Return

# Every item of every menu, at the centre of its drawn line: one press on
# each title, the pointer moved over each item in turn. An enabled item is
# the one highlighted there (and what a release there chooses: the choice
# is the highlighted item); a disabled item or a separator highlights none.
bar=$(title_count)
[ "$bar" -ge 9 ] || fail "the menu bar shows $bar titles"
t=1
checked=0
while [ $t -le "$bar" ]; do
  title=$(title_text $t)
  id=$(title_field $t 3)
  press_title $t
  count=$(item_count "$id")
  k=1
  while [ $k -le "$count" ]; do
    text=$(item_text "$id" $k)
    xdotool mousemove --window "$WINDOW" $(item_centre "$id" $k)
    if [ "$(item_field "$id" $k 8)" = 1 ]; then
      wait_until "[ \"\$(highlighted $id)\" = $k ]" ||
        fail "$title > $text: item $(highlighted "$id") is highlighted at its centre"
      checked=$((checked + 1))
    else
      wait_until '[ -z "$(highlighted '"$id"')" ]' 200 || fail "$title > $text (disabled) highlights item $(highlighted "$id")"
    fi
    k=$((k + 1))
  done
  release_outside
  [ "$(last_choice)" = "menu 0 0 " ] || fail "a release outside the $title menu chose $(last_choice)"
  t=$((t + 1))
done
[ $checked -ge 30 ] || fail "only $checked enabled menu items were found"

# Released on their drawn lines, items do what they say.
choose "Numbrook" "About Numbrook…"
wait_until 'front_modal' || fail "About showed nothing"
# A click away from its page pop-up closes the about box.
set -- $(front_rect)
xdotool mousemove --window "$WINDOW" $(($1 + 10)) $(($2 + 10)) click 1
wait_until '! front_modal' || fail "a click did not close the about box"
choose "Tools" "Hints"
wait_until '! grep -q "^window.* Hints$" "$G/screen"' || fail "Tools > Hints left the Hints window shown"
choose "Tools" "Hints"
wait_until 'grep -q "^window.* Hints$" "$G/screen"' || fail "Tools > Hints did not show the Hints window again"
choose "Edit" "Select All Columns"
t=$(title_named "Edit")
press_title $t
[ "$(item_field 3 "$(item_named 3 "Copy")" 8)" = 1 ] || { release_outside; fail "Copy stays disabled with every column selected"; }
release_outside
choose "View" "New View"
wait_until 'front_window | grep -q "^8 " && [ "$(front_window)" != "8 Data Set 1" ]' || fail "View > New View showed no view"
view=$(front_window | cut -d' ' -f2-)
choose "File" "Close \"$view\""
dismiss_dialogs
wait_until "! grep -q \" $view\$\" \"\$G/screen\"" || fail "File > Close left \"$view\" open"

# The Window menu: tiling puts two data sets side by side, cascading steps
# them, and a buried window comes forward when its name is chosen.
choose "File" "New Data Set"
wait_until '[ $(awk "\$1 == \"window\" && \$11 == 8 && / Data Set [0-9]+\$/" "$G/screen" | wc -l) -ge 2 ]' ||
  fail "a second data set did not open"
first=$(awk "$TEXT_AWK"' $1 == "window" && $11 == 8 { print text(12); exit }' "$G/screen")
second=$(awk "$TEXT_AWK"' $1 == "window" && $11 == 8 { n++; if (n == 2) { print text(12); exit } }' "$G/screen")
choose "Window" "Tile Vertically"
wait_until "[ \"\$(window_rect \"$first\" | cut -d' ' -f1)\" != \"\$(window_rect \"$second\" | cut -d' ' -f1)\" ]" ||
  fail "Tile Vertically left the windows where they were"
set -- $(window_rect "$first") $(window_rect "$second")
[ $1 -ge $7 ] || [ $3 -le $5 ] || fail "tiled windows overlap side by side: $*"
choose "Window" "Tile Horizontally"
wait_until "[ \"\$(window_rect \"$first\" | cut -d' ' -f2)\" != \"\$(window_rect \"$second\" | cut -d' ' -f2)\" ]" ||
  fail "Tile Horizontally left the windows where they were"
set -- $(window_rect "$first") $(window_rect "$second")
[ $2 -ge $8 ] || [ $4 -le $6 ] || fail "tiled windows overlap one above the other: $*"
choose "Window" "Cascade"
wait_until "[ \"\$(window_rect \"$first\" | cut -d' ' -f1)\" != \"\$(window_rect \"$second\" | cut -d' ' -f1)\" ]" &&
  wait_until "[ \"\$(window_rect \"$first\" | cut -d' ' -f2)\" != \"\$(window_rect \"$second\" | cut -d' ' -f2)\" ]" ||
  fail "Cascade left the windows where they were"
set -- $(window_rect "$first") $(window_rect "$second")
[ $1 -ne $5 ] && [ $2 -ne $6 ] || fail "cascaded windows share a corner: $*"
choose "Window" "$first"
wait_until "[ \"\$(front_window)\" = \"8 $first\" ]" || fail "choosing \"$first\" in the Window menu left $(front_window) in front"
choose "Window" "$second"
wait_until "[ \"\$(front_window)\" = \"8 $second\" ]" || fail "choosing \"$second\" in the Window menu left $(front_window) in front"

# The Type pop-up of the empty data set's grey new column: it opens with
# the current type under the pointer, and each type released on becomes the
# column's type (a new column takes it).
if [ "$(front_window)" != "8 Data Set 2" ]; then
  choose "Window" "Data Set 2"
  wait_until '[ "$(front_window)" = "8 Data Set 2" ]' || fail "Data Set 2 did not come forward"
fi
set -- $(window_content "Data Set 2")
# The Type row of the first column, below the column header strip.
tx=$(($1 + 90))
ty=$(($2 + 55))
xdotool mousemove --window "$WINDOW" $tx $ty mousedown 1
wait_until 'grep -q "^menu 22 " "$G/screen"' || { xdotool mouseup 1; fail "the Type pop-up did not open"; }
[ "$(item_text 22 "$(highlighted 22)")" = "Real" ] || fail "the Type pop-up opened with $(item_text 22 "$(highlighted 22)") under the pointer"
release_outside
for type in "Integer" "Long Integer" "Text" "Currency" "Date" "Single" "Double" "Date and Time" "Real"; do
  popup_choose $tx $ty "$type"
  xdotool mousemove --window "$WINDOW" $tx $ty mousedown 1
  wait_until 'grep -q "^menu 22 " "$G/screen"' || { xdotool mouseup 1; fail "the Type pop-up did not open"; }
  # Unless the screen's top edge pushed the menu down, the current type
  # lies under the pointer.
  if [ "$(awk '$1 == "menu" { print $4; exit }' "$G/screen")" -gt 20 ]; then
    [ "$(item_text 22 "$(highlighted 22)")" = "$type" ] ||
      fail "after choosing $type, the pop-up opens on $(item_text 22 "$(highlighted 22)")"
  fi
  release_outside
done

# Escape answers a command dialog's Cancel button: a preference panel
# (opened by Show, found where the dialog lists its drawn button titles),
# the Preferences list itself and the data set's criteria list.
choose "Data" "Preferences…"
wait_until front_modal 200 || fail "Data > Preferences showed no dialog"
wait_until '[ -n "$(label_centre Cancel)" ] && [ -n "$(label_centre Show)" ]' 200 ||
  fail "the Preferences list shows no Cancel and Show buttons"
at $(label_centre Show)
wait_until '[ -n "$(label_centre OK)" ] && [ -z "$(label_centre Show)" ]' 200 || fail "Show opened no preference panel"
xdotool key Escape
wait_until '[ -n "$(label_centre Show)" ]' 200 || fail "Escape did not leave the preference panel: $(front_window)"
xdotool key Escape
wait_until '! front_modal' 200 || fail "Escape did not close the Preferences list"
choose "Data" "Criteria…"
wait_until '[ -n "$(label_centre Apply)" ]' 200 || fail "Data > Criteria showed no criteria list"
xdotool key Escape
wait_until '! front_modal' 200 || fail "Escape did not close the criteria list"

# Quit from its drawn line.
t=$(title_named "File")
press_title $t
k=$(item_named 2 "Quit")
xdotool mousemove --window "$WINDOW" $(item_centre 2 "$k")
wait_until "[ \"\$(highlighted 2)\" = $k ]" || fail "Quit is not highlighted under the pointer"
xdotool mouseup 1
# Each changed data set asks to be saved. Don't Save, by its first letter,
# typed twice in a row as soon as the first question is up: the second key,
# queued while the first question closes, answers the second.
wait_until 'front_modal' 200 || fail "Quit asked nothing about the changed data sets"
xdotool key --delay 20 d d
wait_until '! kill -0 $PID 2>/dev/null' 400 ||
  fail "a key typed while the first question closed did not reach the second: $(front_window)"
wait_quit
exit 0
