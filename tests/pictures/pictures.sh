#!/bin/sh
# The picture tests' shared part (sourced, POSIX sh): the table of display
# kinds (displays.table) turned into the input of one program run, and
# the checks of what the run drew. Needs HERE (this folder).
#
# A row of the table: NAME BATCH AXES STEPS, STEPS ;-separated. Each step
# is one of
#   var COLUMN        the column (x, y, z, group, status, n, lot) clicked in the
#                     Variables window, then its first role button
#   role N COLUMN     the same with its Nth role button (from the top)
#   buttons N         the Variables window shows N role buttons from here
#                     on (its list lower by 15 pixels for each past three)
#   pick V            the analysis browser's line at V (screen pixels)
#   open V            that line's heading opened (its triangle)
#   add               the browser's Add
#   ok                the options dialog's OK
#   anything else     an input script item as it stands
# Columns and places are those of a new view of
# tests/data/text/pictures.csv with every module in the browser.

# column_v COLUMN: where the Variables window lists the column.
column_v() {
  case $1 in
    x) echo 241 ;;
    y) echo 254 ;;
    z) echo 267 ;;
    group) echo 280 ;;
    status) echo 293 ;;
    n) echo 306 ;;
    lot) echo 319 ;;
    *) echo "no column $1" >&2; exit 2 ;;
  esac
}

# expand_steps STEPS: the input script items of one row's steps. The
# Variables window's list starts lower by 15 pixels for each role button
# past the three it shows with nothing selected: `buttons N` tells how
# many the steps after it see.
expand_steps() {
  printf '%s\n' "$1" | tr ';' '\n' | {
  below=0
  while read -r word a b; do
    case $word in
      '') ;;
      buttons) below=$(((a - 3) * 15)) ;;
      var) printf 'click 870 %s\nclick 918 157\n' $(($(column_v "$a") + below)) ;;
      role) printf 'click 870 %s\nclick 918 %s\n' $(($(column_v "$b") + below)) $((157 + (a - 1) * 15)) ;;
      pick) printf 'click 100 %s\n' "$a" ;;
      open) printf 'click 48 %s\npause 5\n' "$a" ;;
      add) printf 'click 107 120\npause 10\n' ;;
      ok) printf 'button OK\npause 30\n' ;;
      *) printf '%s\n' "$word${a:+ $a}${b:+ $b}" ;;
    esac
  done
  }
}

# rows BATCH: the table's rows of the batch, "NAME AXES STEPS".
rows() {
  awk -v batch="$1" '!/^#/ && NF >= 3 && $2 == batch { name = $1; axes = $3; $1 = $2 = $3 = ""; sub(/^ +/, ""); print name, axes, $0 }' \
    "$HERE/displays.table"
}

# batch_script BATCH WORK: the input of the batch's run. Each display is
# added to a new view, nothing left selected, its page drawn (NAME.png
# with NAME.runs) and the screen taken (NAME-screen.png); then the view is
# closed unsaved, and the next one opens in its place. The criteria batch
# first makes a criteria (x <= 8) active in the data set, which is then
# left unsaved too.
batch_script() {
  printf 'button OK\n'
  if [ "$1" = criteria ]; then
    printf 'menu Data > New Criteria...\nclick 300 170\ntype x <= 8\nbutton Make Active\n'
  fi
  rows "$1" | while read -r name axes steps; do
    printf 'menu View > New View\n'
    expand_steps "$steps"
    printf 'click 700 690\npause 10\nsnapshot view %s/%s.png\nsnapshot %s/%s-screen.png\n' "$2" "$name" "$2" "$name"
    printf 'key w cmd\nbutton Don'"'"'t Save\npause 10\n'
  done
  printf 'menu File > Quit\n'
  [ "$1" != criteria ] || printf 'button Don'"'"'t Save\n'
}

# check_picture NAME AXES WORK CHECK: the view's page as the screen shows
# it (NAME-screen.png from the page's corner, which NAME.runs gives: "page
# WIDTH HEIGHT SCREEN_H SCREEN_V ...", the view not scrolled) against its
# reference; for a plot, the ticks beyond its frame's top and right edges
# on the screen against the page drawn afresh (NAME.png): what the window
# drew as the display came must hold them whole, with no full repaint
# since (only the deselection's handles were redrawn). Then the geometry
# of what the page drew (NAME.runs, NAME.png). Prints what failed; false
# when anything did.
check_picture() {
  ok=0
  set -- "$1" "$2" "$3" "$4" $(sed -n 's/^page //p' "$3/$1.runs")
  "$4" compare "$HERE/references/$1.png" "$3/$1-screen.png" "$7" "$8" "$5" "$6" || ok=1
  [ "$2" = - ] || "$4" edges "$3/$1.png" "$3/$1-screen.png" "$7" "$8" || ok=1
  "$4" geometry "$3/$1.runs" "$2" || ok=1
  return $ok
}
