#!/bin/sh
# A view whose analyses come from two plug-ins, saved with its data set,
# then opened in a process whose plug-in folder lacks one of them (the
# Graph module): the read says a plug-in may be missing and opens the
# rest. A save over the view's file then asks first, naming how many
# objects it would leave out and of which kinds; answered Cancel, the file
# is byte for byte what it was, and a process with every plug-in opens the
# view whole again: both analyses, and its data set with it. Answered Save
# anyway, the file is written without them, and the next save of it asks
# nothing.
# Arguments: the executable, the data (a text file), a scratch folder.
set -u
EXE=$1
DATA=$2
WORK=$3
rm -rf "$WORK"
export HOME="$WORK/home"
mkdir -p "$HOME" "$WORK/kept"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() {
  echo "FAIL: $1"
  exit 1
}

# program NAME MODULE...: a copy of the program (its files linked, not
# copied) whose plug-in folder holds only the modules named.
program() {
  name=$1
  shift
  bin=$(dirname "$EXE")
  mkdir -p "$WORK/$name/Plug-ins"
  for f in "$bin"/*; do
    if [ -f "$f" ]; then ln "$f" "$WORK/$name/" 2>/dev/null || cp "$f" "$WORK/$name/"; fi
  done
  for m in "$@"; do
    for f in "$bin/Plug-ins/$m.so" "$bin/Plug-ins/$m.rsr"; do
      ln "$f" "$WORK/$name/Plug-ins/" 2>/dev/null || cp "$f" "$WORK/$name/Plug-ins/"
    done
  done
}
program full BasicStat Graph UserFunc
program partial BasicStat UserFunc

# run PROGRAM NAME [ARG]: the program's copy on WORK/NAME.script, its output
# in WORK/NAME.out.
run() {
  (cd "$WORK" && LD_LIBRARY_PATH="$WORK/$1" NUMBROOK_SCRIPT="$WORK/$2.script" "$WORK/$1/$(basename "$EXE")" ${3:+"$3"}) \
    >"$WORK/$2.out" 2>"$WORK/$2.err" || { cat "$WORK/$2.err"; fail "run $2 ended badly"; }
}

# The view: descriptive statistics (BasicStat) and a box plot (Graph) of
# the text file's first column, saved with its data set.
cat >"$WORK/make.script" <<EOF
button OK
menu View > New View
click 870 241
click 918 157
click 80 208
click 107 120
pause 30
button OK
pause 30
click 700 400
click 870 241
click 918 157
click 80 325
click 107 120
pause 30
dump view
menu Window > $(basename "$DATA")
file $WORK/Data.nkd
menu File > Save As...
menu Window > View 1
file $WORK/View.nkv
menu File > Save As...
menu File > Quit
EOF
run full make "$DATA"
[ -s "$WORK/View.nkv" ] && [ -s "$WORK/Data.nkd" ] || fail "the view or its data set was not saved"
grep -q '^Box plot' "$WORK/make.out" || fail "the box plot was not made:
$(cat "$WORK/make.out")"
cp "$WORK/View.nkv" "$WORK/kept/View.nkv"

# Without the Graph module: the read asks, OK opens the rest; Save asks
# again, and Cancel keeps the file.
cat >"$WORK/partial.script" <<EOF
file $WORK/View.nkv
menu File > Open...
dump alert
button OK
menu Window > View.nkv
menu File > Save
dump alert
button Cancel
menu File > Quit
key d cmd
EOF
run partial partial
cmp -s "$WORK/View.nkv" "$WORK/kept/View.nkv" || fail "the view's file changed though its save was cancelled"
[ "$(grep -c '^alert' "$WORK/partial.out")" = 2 ] || fail "the open and the save should each have asked:
$(cat "$WORK/partial.out")"
grep -q 'a plug-in may be missing). Open the rest of it?' "$WORK/partial.out" || fail "the read did not ask:
$(cat "$WORK/partial.out")"
grep -q 'opened without [0-9]* of its objects (kinds .*Saving over it loses them for good. Save anyway?' \
  "$WORK/partial.out" || fail "the save did not ask before leaving objects out:
$(cat "$WORK/partial.out")"

# Every plug-in again: the view is whole and its data set opens with it.
cat >"$WORK/whole.script" <<EOF
file $WORK/View.nkv
menu File > Open...
dump windows
menu Window > View.nkv
dump view
menu File > Quit
EOF
run full whole
grep -q '^window "Data.nkd"' "$WORK/whole.out" || fail "the data set did not open with the view:
$(cat "$WORK/whole.out")"
sed -n '/^view /,$p' "$WORK/whole.out" | tail -n +2 >"$WORK/whole.view"
sed -n '/^view /,$p' "$WORK/make.out" | tail -n +2 >"$WORK/make.view"
cmp -s "$WORK/whole.view" "$WORK/make.view" || fail "the view reopened is not the view saved:
$(diff "$WORK/make.view" "$WORK/whole.view")"

# Save anyway writes the view without the objects, as the user chose; a
# second save asks nothing more.
cat >"$WORK/anyway.script" <<EOF
file $WORK/View.nkv
menu File > Open...
button OK
menu Window > View.nkv
menu File > Save
dump alert
button OK
menu File > Save
menu File > Quit
key d cmd
EOF
run partial anyway
[ "$(grep -c '^alert' "$WORK/anyway.out")" = 1 ] || fail "the second save should not ask:
$(cat "$WORK/anyway.out")"
cmp -s "$WORK/View.nkv" "$WORK/kept/View.nkv" && fail "Save anyway did not write the view"
echo "missing module save: ok"
