#!/bin/sh
# One batch of the picture tests: every display kind of the batch in
# displays.table added to a view of tests/data/text/pictures.csv by one run
# of the program without a screen, each drawn and checked (pictures.sh).
# With NB_REGENERATE_PICTURES=1 the references are written anew from the
# pictures drawn (look at each before it is committed).
# Arguments: the executable, picture_check, the batch, a scratch folder.
set -u
EXE=$1
CHECK=$2
BATCH=$3
WORK=$4
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/pictures.sh"

rm -rf "$WORK"
mkdir -p "$WORK/home"
batch_script "$BATCH" "$WORK" >"$WORK/input.script"
(cd "$WORK" && unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME &&
  HOME="$WORK/home" NUMBROOK_SCRIPT="$WORK/input.script" "$EXE" "$HERE/../data/text/pictures.csv") \
  >"$WORK/out" 2>"$WORK/err"
status=$?
if [ $status -ne 0 ] || [ -s "$WORK/err" ]; then
  echo "the run ended with status $status:"
  cat "$WORK/err"
  exit 1
fi
failed=0
rows "$BATCH" >"$WORK/rows"
while read -r name axes steps; do
  check_picture "$name" "$axes" "$WORK" "$CHECK" || failed=1
done <"$WORK/rows"
[ $failed -eq 0 ] || exit 1
# Only what failed is kept for whoever looks into it.
rm -rf "$WORK"
exit 0
