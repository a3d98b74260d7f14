#!/bin/sh
# A view saved as a template into the templates folder is in the View menu
# at once, and still after the program starts again (with the same home, so
# the second start builds the menu from the list the first one stored),
# without a Rescan Templates. Both runs are without a screen.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
rm -rf "$WORK"
export HOME="$WORK/home"
mkdir -p "$HOME"
# A copy of the program (hard links) with a templates folder beside it.
mkdir -p "$WORK/program/Plug-ins"
bin=$(dirname "$EXE")
for f in "$bin"/* "$bin"/Plug-ins/*; do
  [ -f "$f" ] || continue
  to="$WORK/program/${f#"$bin"/}"
  ln -f "$f" "$to" 2>/dev/null || cp "$f" "$to"
done
EXE="$WORK/program/$(basename "$EXE")"
export LD_LIBRARY_PATH="$WORK/program"
TEMPLATES="$WORK/program/Templates"
mkdir -p "$TEMPLATES"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

run() {
  (cd "$WORK" && NUMBROOK_SCRIPT="$WORK/$1.script" "$EXE") >"$WORK/$1.out" 2>"$WORK/$1.err" ||
    { echo "FAIL: run $1 ended badly"; cat "$WORK/$1.err"; exit 1; }
}

cat >"$WORK/save.script" <<EOF2
menu View > New View
file $TEMPLATES/Mine
menu File > Save As...
dump menu View
menu File > Quit
EOF2
printf 'dump menu View\nmenu File > Quit\n' >"$WORK/again.script"
run save
[ -s "$TEMPLATES/Mine.nkv" ] || { echo "FAIL: the template was not saved"; exit 1; }
run again

expected='menu "View"
  "New View"
  "Rescan Templates"
  -
  "Mine"'
for r in save again; do
  [ "$(cat "$WORK/$r.out")" = "$expected" ] || { echo "FAIL: run $r shows:"; cat "$WORK/$r.out"; exit 1; }
done
exit 0
