# Shared by the tests that drive the real window by hand (sourced, POSIX
# sh): a private Xvfb server, the program started on it with
# NUMBROOK_SCREEN_GEOMETRY, and helpers that read where the program drew
# its menu bar, menus and windows (the folder's `screen` file) and point
# and click there with xdotool. Needs EXE and WORK set; exits 77 when Xvfb
# or xdotool is missing. With HAND_FRAMEBUFFER=1 the server keeps its
# screen in WORK/fb/Xvfb_screen0 (an XWD image) for tests that read pixels.

command -v Xvfb >/dev/null 2>&1 || exit 77
command -v xdotool >/dev/null 2>&1 || exit 77

rm -rf "$WORK"
mkdir -p "$WORK/home" "$WORK/geo"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME NUMBROOK_SCRIPT WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
G="$WORK/geo"
export NUMBROOK_SCREEN_GEOMETRY="$G"
PID=
XVFB=

if [ "${HAND_FRAMEBUFFER:-0}" = 1 ]; then
  mkdir -p "$WORK/fb"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -fbdir "$WORK/fb" -nolisten tcp 3>"$WORK/display" 2>/dev/null &
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
fi
XVFB=$!
trap 'kill -KILL $PID 2>/dev/null; kill $XVFB 2>/dev/null' EXIT
# A test stopped from outside (a time-out) takes its server down too.
trap 'exit 1' HUP INT TERM
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

fail() {
  echo "FAIL: $1"
  [ -s "$G/screen" ] && { echo "--- screen:"; cat "$G/screen"; }
  [ -s "$G/choices" ] && { echo "--- last choices:"; tail -5 "$G/choices"; }
  cat "$WORK/err" 2>/dev/null
  # What the screen showed, for whoever reads the failure.
  command -v import >/dev/null 2>&1 && import -window root "$WORK/failed.png" 2>/dev/null &&
    echo "--- the screen at the failure: $WORK/failed.png"
  exit 1
}

# program_with_modules MODULE...: a copy of the program (hard links) in
# WORK/program with only the named plug-in modules, so that an analysis
# browser lists theirs alone; EXE and the library path point to it.
program_with_modules() {
  mkdir -p "$WORK/program/Plug-ins"
  bin=$(dirname "$EXE")
  for f in "$bin"/*; do
    [ -f "$f" ] || continue
    ln -f "$f" "$WORK/program/" 2>/dev/null || cp "$f" "$WORK/program/"
  done
  for module in "$@"; do
    for f in "$bin"/Plug-ins/"$module".*; do
      ln -f "$f" "$WORK/program/Plug-ins/" 2>/dev/null || cp "$f" "$WORK/program/Plug-ins/"
    done
  done
  EXE="$WORK/program/$(basename "$EXE")"
  export LD_LIBRARY_PATH="$WORK/program"
}

# settle: waits until the program has handled what it was sent and is at
# rest, waiting for input: its main thread asleep and no processor time
# spent by any of its threads, at three reads 50 ms apart. A program that
# is runnable but not given a processor (a loaded machine) reads as busy,
# so load makes the wait longer, never shorter; fails after 60 s of work.
# Nothing to wait for once the program has ended.
settle() {
  quiet=0
  n=0
  last=
  while [ $quiet -lt 3 ]; do
    [ -n "$PID" ] && kill -0 $PID 2>/dev/null || return 0
    [ $n -lt 1200 ] || fail "the program did not come to rest"
    # The state letter and the user and system ticks (the name has no space).
    now=$(awk '{ print $3, $14 + $15 }' /proc/$PID/stat 2>/dev/null)
    case "$now" in
      S*) if [ "$now" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi ;;
      *) quiet=0 ;;
    esac
    last=$now
    sleep 0.05
    n=$((n + 1))
  done
}
# at X Y: a click at a point of the window where the program drew it, once
# the program has taken it.
at() { xdotool mousemove --window "$WINDOW" "$1" "$2" click 1; settle; }
# first_view_by_tool_bar: the tool bar's New View (its first button) until
# "View 1" is in front. The tool bar may still be catching up with a data
# set window that just opened (slowly, in the sanitizer build): a press it
# did not take is pressed again once nothing came of it.
first_view_by_tool_bar() {
  at 38 32
  wait_until "front_window | grep -q ' View 1$'" 50 || {
    at 38 32
    wait_until "front_window | grep -q ' View 1$'" 200
  } || fail "the tool bar's New View made no view"
}

# drag X1 Y1 X2 Y2: the button pressed at one point of the window, moved
# through the midpoint (a tracker sees a move, not a jump) and let go at
# the other; done once the program has taken the release. The pauses
# between the moves only space them (the tracker runs throughout, so there
# is no rest to wait for).
drag() {
  xdotool mousemove --window "$WINDOW" "$1" "$2" mousedown 1
  sleep 0.1
  xdotool mousemove --window "$WINDOW" $((($1 + $3) / 2)) $((($2 + $4) / 2))
  sleep 0.1
  xdotool mousemove --window "$WINDOW" "$3" "$4"
  sleep 0.1
  xdotool mouseup 1
  settle
}

# Starts the program (arguments go to it) and waits for its first screen:
# the menu bar, then the Hints window that comes up just after it.
start_program() { start_program_in "$WORK" "$@"; }

# text_file_in_new_view FILE: the program started on a text file, its
# import options taken as they come, then View > New View in front.
text_file_in_new_view() {
  start_program "$1"
  wait_until front_modal 100 || fail "the import options did not come up"
  xdotool key Return
  wait_until '! front_modal' || fail "the import options stayed"
  choose "View" "New View"
  wait_until "front_window | grep -q ' View 1$'" || fail "New View made no view"
  sleep 0.5
}

# start_program_in FOLDER [ARGS]: the same, started from FOLDER (where its
# Save dialog opens).
start_program_in() {
  folder=$1
  shift
  rm -f "$G/screen" "$G/choices"
  (cd "$folder" && exec "$EXE" "$@") >"$WORK/out" 2>"$WORK/err" &
  PID=$!
  WINDOW=$(timeout 60 xdotool search --sync --name '^Numbrook$' 2>/dev/null | head -1)
  [ -n "$WINDOW" ] || fail "the program showed no window"
  wait_until 'grep -q "^title" "$G/screen" 2>/dev/null' 1200 || fail "the program drew no menu bar"
  wait_until 'grep -q "^window.* Hints$" "$G/screen"' 1200 || fail "the Hints window did not come up"
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null
}

# wait_until CONDITION [TRIES]: false when it never held within TRIES times
# 50 ms (600, 30 s, unless told). Polled every 10 ms, since most conditions
# hold after one redraw; the caps are generous because the sanitizer build on
# a loaded machine takes several times as long to get anywhere.
wait_until() {
  n=0
  limit=$((${2:-600} * 5))
  while [ $n -lt $limit ]; do
    eval "$1" && return 0
    sleep 0.01
    n=$((n + 1))
  done
  return 1
}

# The text of a line of the screen file: what follows its first N fields.
# Fields: title INDEX ID LEFT TOP RIGHT BOTTOM ENABLED HILITED TEXT
#         menu ID LEFT TOP RIGHT BOTTOM
#         item ID INDEX LEFT TOP RIGHT BOTTOM ENABLED HILITED SEPARATOR SUBMENU TEXT
#         window SLEFT STOP SRIGHT SBOTTOM CLEFT CTOP CRIGHT CBOTTOM HILITED KIND MODAL TITLE
#         text LEFT TOP RIGHT BOTTOM TEXT (after its window's line: a prompt,
#              an alert's text, the hints shown, a command dialog's button
#              titles and its fields', pop-ups' and lists' labels)
TEXT_AWK='function text(n,   s, k) { s = $0; for (k = 0; k < n; k++) sub(/^[^ ]+ /, "", s); return s }'

title_count() { grep -c "^title" "$G/screen"; }
# title_field INDEX FIELD: one field of bar title INDEX.
title_field() { awk -v i="$1" -v f="$2" '$1 == "title" && $2 == i { print $f; exit }' "$G/screen"; }
title_text() { awk -v i="$1" "$TEXT_AWK"' $1 == "title" && $2 == i { print text(9); exit }' "$G/screen"; }
title_centre() { awk -v i="$1" '$1 == "title" && $2 == i { print int(($4 + $6) / 2), int(($5 + $7) / 2); exit }' "$G/screen"; }
title_named() { awk -v t="$1" "$TEXT_AWK"' $1 == "title" && text(9) == t { print $2; exit }' "$G/screen"; }

menu_open() { grep -q "^menu $1 " "$G/screen"; }
item_count() { awk -v m="$1" '$1 == "item" && $2 == m { n++ } END { print n + 0 }' "$G/screen"; }
item_field() { awk -v m="$1" -v i="$2" -v f="$3" '$1 == "item" && $2 == m && $3 == i { print $f; exit }' "$G/screen"; }
item_text() { awk -v m="$1" -v i="$2" "$TEXT_AWK"' $1 == "item" && $2 == m && $3 == i { print text(11); exit }' "$G/screen"; }
item_centre() { awk -v m="$1" -v i="$2" '$1 == "item" && $2 == m && $3 == i { print int(($4 + $6) / 2), int(($5 + $7) / 2); exit }' "$G/screen"; }
item_named() { awk -v m="$1" -v t="$2" "$TEXT_AWK"' $1 == "item" && $2 == m && text(11) == t { print $3; exit }' "$G/screen"; }
highlighted() { awk -v m="$1" '$1 == "item" && $2 == m && $9 == 1 { print $3; exit }' "$G/screen"; }

window_count() { grep -c "^window" "$G/screen"; }
# The front window that is not a floater (kind 9): "KIND TITLE".
front_window() { awk "$TEXT_AWK"' $1 == "window" && $11 != 9 { print $11, text(12); exit }' "$G/screen"; }
front_rect() { awk '$1 == "window" && $11 != 9 { print $2, $3, $4, $5; exit }' "$G/screen"; }
# Whether that window is a modal dialog or alert.
front_modal() { awk '$1 == "window" && $11 != 9 { found = $12 == 1; exit } END { exit !found }' "$G/screen"; }
window_rect() { awk -v t="$1" "$TEXT_AWK"' $1 == "window" && text(12) == t { print $2, $3, $4, $5; exit }' "$G/screen"; }
window_content() { awk -v t="$1" "$TEXT_AWK"' $1 == "window" && text(12) == t { print $6, $7; exit }' "$G/screen"; }

# label_centre TEXT: the centre of a text drawn in the front window that is
# not a floater (a dialog's button or check box title, a label, a prompt).
label_centre() {
  awk -v t="$1" "$TEXT_AWK"' $1 == "window" { if (seen) exit; if ($11 != 9) seen = 1; next }
    seen && $1 == "text" && text(5) == t { print int(($2 + $4) / 2), int(($3 + $5) / 2); exit }' "$G/screen"
}

# press_drawn TITLE: a click on a title drawn in the front window (a
# dialog's or an alert's button).
press_drawn() {
  set -- "$1" $(label_centre "$1")
  [ -n "${2:-}" ] || fail "the front window shows no \"$1\""
  xdotool mousemove --window "$WINDOW" "$2" "$3" click 1
}

last_choice() { tail -1 "$G/choices" 2>/dev/null; }
choice_count() { [ -f "$G/choices" ] && wc -l <"$G/choices" || echo 0; }

# press_title INDEX: the button goes down on the drawn title; its menu
# (menu ID) is drawn.
press_title() {
  xdotool mousemove --window "$WINDOW" $(title_centre "$1") mousedown 1
  id=$(title_field "$1" 3)
  wait_until "menu_open $id" || { xdotool mouseup 1; fail "menu \"$(title_text "$1")\" did not drop down"; }
}

# release_outside: lets the button go where no menu is (chooses nothing).
release_outside() {
  xdotool mousemove --window "$WINDOW" 1000 740 mouseup 1
  wait_until '! grep -q "^menu" "$G/screen"' 200
}

# choose TITLE ITEM-TEXT: by the drawn places only.
choose() {
  t=$(title_named "$1")
  [ -n "$t" ] || fail "no title \"$1\" in the bar"
  press_title "$t"
  id=$(title_field "$t" 3)
  k=$(item_named "$id" "$2")
  [ -n "$k" ] || { release_outside; fail "the menu \"$1\" shows no \"$2\""; }
  release_on "$id" "$k" "$2" menu
}

# release_on MENU ITEM TEXT KIND: moves onto the drawn item, waits for it to
# be highlighted, releases there and checks that the program chose it (KIND
# is how the choice is noted: menu or popup).
release_on() {
  before=$(choice_count)
  xdotool mousemove --window "$WINDOW" $(item_centre "$1" "$2")
  wait_until "[ \"\$(highlighted $1)\" = $2 ]" || { release_outside; fail "\"$3\" is not highlighted under the pointer"; }
  xdotool mouseup 1
  wait_until "[ \$(choice_count) -gt $before ]" || fail "releasing on \"$3\" reached no $4 choice"
  [ "$(last_choice)" = "$4 $1 $2 $3" ] || fail "released on \"$3\", the program chose: $(last_choice)"
  menu_gone
}

# The choice is noted before the menu is taken down: the next press must
# not find the old menu still drawn (unless the choice ended the program).
menu_gone() {
  wait_until '! grep -q "^menu" "$G/screen" || ! kill -0 $PID 2>/dev/null' ||
    fail "a menu stayed drawn after its choice"
}

# popup_choose X Y ITEM-TEXT: presses at (X, Y) in the window, releases on
# the pop-up's drawn item.
popup_choose() {
  xdotool mousemove --window "$WINDOW" "$1" "$2" mousedown 1
  wait_until 'grep -q "^menu" "$G/screen"' || { xdotool mouseup 1; fail "no pop-up at $1 $2"; }
  pid=$(awk '$1 == "menu" { print $2; exit }' "$G/screen")
  k=$(item_named "$pid" "$3")
  [ -n "$k" ] || { release_outside; fail "the pop-up shows no \"$3\""; }
  release_on "$pid" "$k" "$3" popup
}

# click_in TITLE DX DY: a click at (DX, DY) from the top-left of a
# window's content.
click_in() {
  set -- "$1" "$2" "$3" $(window_content "$1")
  [ -n "${4:-}" ] || fail "no window \"$1\" on the screen"
  xdotool mousemove --window "$WINDOW" $(($4 + $2)) $(($5 + $3)) click 1
}

# Closes dialogs and alerts in front until a document window or nothing
# is in front: Escape answers Cancel where a dialog takes it, Return the
# default button; fails when one will not go.
dismiss_dialogs() {
  tries=0
  settle
  while front_modal; do
    [ $tries -lt 4 ] || fail "a dialog does not go away: $(front_window)"
    if [ $tries -lt 2 ]; then xdotool key Escape; else xdotool key Return; fi
    wait_until '! front_modal' 200
    settle
    tries=$((tries + 1))
  done
}

# Waits for the program to end after Quit and checks its status.
wait_quit() {
  n=0
  while kill -0 $PID 2>/dev/null && [ $n -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
  kill -0 $PID 2>/dev/null && fail "Quit did not end the program"
  wait $PID
  status=$?
  PID=
  [ $status -eq 0 ] || fail "the program ended with status $status"
}

# File > Quit, each save question that comes up answered Don't Save (its
# d key), then wait_quit. The questions come one document at a time and
# each a moment after the last went (slowly in the sanitizer build on a
# loaded machine), so the loop watches for a question or the program's end
# rather than counting rests: a rest can come before the next question is
# drawn.
quit_without_saving() {
  choose "File" "Quit"
  n=0
  while kill -0 $PID 2>/dev/null && [ $n -lt 6000 ]; do
    if front_modal; then
      xdotool key d
      wait_until '! front_modal || ! kill -0 $PID 2>/dev/null' 1200 ||
        fail "a save question stayed after Don't Save: $(front_window)"
    else
      sleep 0.01
    fi
    n=$((n + 1))
  done
  wait_quit
}
