#!/bin/sh
# Saving over a file that is there, by hand in the real window, on a
# virtual X server: a new data set with 7 typed in its first cell is saved
# (Ctrl+S) under the name of a survival data set saved before. Return in
# the Save dialog brings up the replace question naming the file; Escape
# there goes back to the dialog, and so does the question's drawn Cancel
# when the name is typed without its extension (the format's extension
# names the same file). Each time, and after Escape cancels the dialog, the
# file is byte for byte what it was. Asked again, the drawn Replace writes
# the new data set there, which a run without a screen reads back. Only
# keys and places the program drew are used. Skipped (status 77) without
# Xvfb or xdotool.
# Arguments: the executable, the survival data (a text file), a scratch
# folder.
set -u
EXE=$1
SURVIVAL=$2
WORK=$3
. "$(dirname "$0")/hand_support.sh"

# The first cell of a new data set's grey new column, from the top-left of
# its window's content.
CELL_X=90
CELL_Y=113

# headless NAME ARGS...: a run without a screen on WORK/NAME.script.
headless() {
  script=$1
  shift
  (cd "$WORK" && unset DISPLAY NUMBROOK_SCREEN_GEOMETRY &&
    NUMBROOK_SCRIPT="$WORK/$script.script" "$EXE" "$@" 2>>"$WORK/err")
}

# The survival data set, saved beforehand; its copy outside the folder the
# dialog shows is what the file must stay.
printf 'button OK\nfile %s/Survival.nkd\nmenu File > Save As...\nmenu File > Quit\n' "$WORK" >"$WORK/make.script"
headless make "$SURVIVAL" >/dev/null
[ -s "$WORK/Survival.nkd" ] || fail "the survival data set was not saved beforehand"
mkdir -p "$WORK/kept"
cp "$WORK/Survival.nkd" "$WORK/kept/Survival.nkd"

unchanged() { cmp -s "$WORK/Survival.nkd" "$WORK/kept/Survival.nkd" || fail "Survival.nkd changed $1"; }

# The texts of the alert or dialog in front.
front_texts() {
  awk "$TEXT_AWK"' $1 == "window" { if (in_front) exit; in_front = $11 != 9; next }
                   in_front && $1 == "text" { print text(5) }' "$G/screen"
}
question_up() { front_modal && front_texts | grep -q 'Survival.nkd. already exists'; }
# The Save dialog in front again, the question gone.
dialog_back() { ! question_up && front_window | grep -q ' Save$'; }

start_program

xdotool key ctrl+n
wait_until "front_window | grep -q '^8 Data Set '" || fail "Ctrl+N made no data set"
DS=$(front_window | cut -d' ' -f2-)
click_in "$DS" $CELL_X $CELL_Y
settle
xdotool type 7
xdotool key Return
settle

# The name in full: the dialog asks; Escape answers Cancel.
xdotool key ctrl+s
wait_until "front_window | grep -q ' Save$'" 200 || fail "Ctrl+S showed no Save dialog"
xdotool type --delay 30 "Survival.nkd"
xdotool key Return
wait_until question_up 200 || fail "Return over Survival.nkd asked nothing"
unchanged "while the question was up"
xdotool key Escape
wait_until dialog_back 200 || fail "Escape did not go back to the Save dialog"
unchanged "after Escape answered the question"

# The name without its extension: the data set's format makes it the same
# file, and the question comes up for it; its drawn Cancel goes back.
xdotool key BackSpace BackSpace BackSpace BackSpace
xdotool key Return
wait_until question_up 200 || fail "Return over Survival (its extension left out) asked nothing"
press_drawn "Cancel"
wait_until dialog_back 200 || fail "the question's Cancel did not go back to the Save dialog"
unchanged "after the question's Cancel"

# Escape in the dialog cancels the save.
xdotool key Escape
wait_until '! front_modal' 200 || fail "Escape left the Save dialog up"
settle
unchanged "after the Save dialog was cancelled"

# Asked again, Replace writes the new data set over it.
xdotool key ctrl+s
wait_until "front_window | grep -q ' Save$'" 200 || fail "Ctrl+S showed no Save dialog the second time"
xdotool type --delay 30 "Survival.nkd"
xdotool key Return
wait_until question_up 200 || fail "the question did not come up the second time"
press_drawn "Replace"
wait_until '! front_modal' 200 || fail "Replace left a dialog up"
wait_until "front_window | grep -q ' Survival.nkd$'" 200 || fail "the data set did not take the file's name"
settle
quit_without_saving

printf 'dump cells\nmenu File > Quit\n' >"$WORK/read.script"
got=$(headless read "$WORK/Survival.nkd")
expected=$(printf 'cells "Survival.nkd"\n\tColumn 1\ntype\tReal\n1\t7.000')
[ "$got" = "$expected" ] || fail "Survival.nkd reads back as:
$got
expected:
$expected"
exit 0
