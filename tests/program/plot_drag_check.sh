#!/bin/sh
# The pictures of plot_drag.script: the title "Scatter plot" moves by the
# drag (30 across and 20 down, as the grid snaps the press and the
# release) after each grab of the unselected plot, and after the drag of
# the selected plot's axis the title stays while the x axis's number 1
# (its last run) goes down with its axis.
# Argument: the test's scratch folder.
set -u
# at FOLDER TEXT PICTURE: the top-left corner of the last run of TEXT.
at() {
  awk -v t="$2" '$1 == "text" { s = $0; for (k = 0; k < 5; k++) sub(/^[^ ]+ /, "", s); if (s == t) p = $2 " " $3 }
                 END { if (p != "") print p }' "$1/$3.runs"
}
step() {
  set -- "$1" "$2" "$3" "$4" "$5" $(at "$1" "$2" "$3") $(at "$1" "$2" "$4")
  [ $# -eq 9 ] || { echo "no \"$2\" in $3 or $4"; exit 1; }
  dh=$(($8 - $6))
  dv=$(($9 - $7))
  [ "$dh $dv" = "$5" ] || { echo "\"$2\" moved by ($dh, $dv) from $3 to $4, not by ($5)"; exit 1; }
}
step "$1" "Scatter plot" start frame "29 25"
step "$1" "Scatter plot" frame title "30 17"
step "$1" "Scatter plot" title numbers "29 17"
step "$1" "Scatter plot" numbers axis "0 0"
step "$1" "1" numbers axis "-1 33"
# Squashed, the x axis's title stands right under the axis's numbers.
set -- $(at "$1" "1" squashed) $(at "$1" "a" squashed)
[ $# -eq 4 ] || { echo "no axis number or title in squashed"; exit 1; }
gap=$(($4 - $2 - 12))
[ $gap -ge 0 ] && [ $gap -le 4 ] || { echo "the squashed plot's x title stands $gap pixels under its numbers' runs"; exit 1; }
