#!/bin/sh
# Drawing in a view at the real window: on a virtual X server, xdotool
# presses the tool bar's New View and Draw Palette buttons, picks the
# palette's tools and draws a polygon by clicks, then a rectangle, an oval,
# a line, a rounded rectangle and an arc by drags, and moves the rectangle
# with the arrow. The server's frame buffer (Xvfb -fbdir, an XWD image) is
# read back: each shape shows where it was drawn, the rectangle where it
# was moved to, and no rubber band or drag outline is left on the page.
# Then Format > Font and Size..., pressed on the title and released on the
# item where they are drawn, opens the font dialog with its labelled
# buttons; and Ctrl+P prints the view to a PDF whose one page, rasterised
# with pdftoppm, has each shape at its place; File > Page Setup..., used
# by hand, turns the next print's page to A4 across. Before that, each
# stacking command of the Arrange menu with Edit > Undo and Redo, then
# Group, Ungroup, Lock and Unlock of two items with theirs, and a
# typed word turned by Format > Rotate Right, are seen on the screen. Last,
# a second view gets a factor analysis of a text file's six columns for
# each rotation the options dialog's pop-up offers, and its print read as
# text (pdftotext) names each rotation and shows their oblique patterns;
# Arrange Items... with a wider spacing then moves those tables, and its
# Undo and Redo are seen on the page.
# Menus are pressed where the program drew them (its screen file). Skipped
# (status 77) without Xvfb, xdotool, pdftoppm or pdftotext.
# Arguments: the executable, a scratch folder.
#
# Positions are window pixels of the 1024 x 768 frame, taken from what the
# program draws: the tool bar's second button (New View) at 38,32 and its
# pencil (Draw Palette) at 483,32; the palette the program opens left of
# the Variables browser's place, its tools 25 pixels apart from 761,131;
# the page's top-left corner at 178,109 of the window; the Format menu's title
# at 245,9 and its fourth item, "Font and Size...", 15 pixels a line below
# the bar (no separator above it).
set -u
EXE=$1
WORK=$2
command -v pdftoppm >/dev/null 2>&1 || exit 77
command -v pdftotext >/dev/null 2>&1 || exit 77
od --endian=big -An -N1 /dev/zero >/dev/null 2>&1 || exit 77
HAND_FRAMEBUFFER=1
. "$(dirname "$0")/../program/hand_support.sh"

# The factor analyses at the end are picked in a browser that lists that
# analysis alone, on a text file of six columns of R's mtcars opened at
# the start (its import options taken as they come).
CSV="$(cd "$(dirname "$0")/../program" && pwd)/factor_analysis.csv"
program_with_modules Factor UserFunc
# Printing goes to a PDF file here, never to the machine's printers.
CUPS_SERVER=$WORK/no-print-server
export CUPS_SERVER
start_program "$CSV"
wait_until front_modal 200 || fail "the text file's import options did not come up"
xdotool key Return
wait_until "front_window | grep -q ' factor_analysis.csv$'" 200 || fail "the text file did not open"
W=$WINDOW
eval "$(xdotool getwindowgeometry --shell "$W")"
WX=$X
WY=$Y

click() { xdotool mousemove --window "$W" "$1" "$2" click 1; settle; }

# The frame buffer once the program has drawn all it was sent.
SHOT="$WORK/screen.xwd"
shoot() {
  settle
  cp "$WORK/fb/Xvfb_screen0" "$SHOT"
}
u32() { od --endian=big -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
# Whether any pixel of the box (window coordinates, inclusive) is dark:
# one read a row, four bytes a pixel (blue, green, red, pad).
# The shot's layout, read once per box: where its pixels start and the
# length of a row.
shot_layout() {
  pixels=$(($(u32 "$SHOT" 0) + $(u32 "$SHOT" 76) * 12))
  line=$(u32 "$SHOT" 48)
}
dark_in() {
  shot_layout
  y=$2
  while [ "$y" -le "$4" ]; do
    at=$((pixels + (y + WY) * line + ($1 + WX) * 4))
    od -An -v -tu1 -j "$at" -N $((($3 - $1 + 1) * 4)) "$SHOT" |
      awk '{ for (i = 1; i <= NF; i++) { n++; if (n % 4 == 0) { if (s < 300) d = 1; s = 0 } else s += $i } }
           END { exit d ? 0 : 1 }' && return 0
    y=$((y + 1))
  done
  return 1
}
# A checksum of the box's pixels (window coordinates, inclusive).
region_sum() {
  shot_layout
  y=$2
  while [ "$y" -le "$4" ]; do
    dd if="$SHOT" iflag=skip_bytes,count_bytes skip=$((pixels + (y + WY) * line + ($1 + WX) * 4)) \
      count=$((($3 - $1 + 1) * 4)) status=none
    y=$((y + 1))
  done | cksum
}
expect_dark() { dark_in "$2" "$3" "$4" "$5" || fail "$1: nothing drawn at $2,$3-$4,$5"; }
expect_clear() { dark_in "$2" "$3" "$4" "$5" && fail "$1: left on the page at $2,$3-$4,$5"; return 0; }

first_view_by_tool_bar
click 483 32
wait_until '[ -n "$(window_content "Drawing")" ]' 200 || fail "the pencil showed no draw palette"
settle

# A polygon: four clicks, the last one doubled.
click 786 181
for p in "220 150" "320 150" "320 230"; do click $p; done
xdotool mousemove --window "$W" 220 230 click --repeat 2 --delay 80 1
settle
# Rectangle, oval, line, rounded rectangle and arc by drags.
click 786 156
drag 560 420 700 500
click 761 181
drag 220 300 320 360
click 811 131
drag 220 420 320 480
click 811 156
drag 380 300 480 360
click 761 156
drag 380 420 480 500
shoot
# Its corners lie on the view's grid: (215,145), (323,145), (323,229).
expect_dark "the polygon's first side" 250 144 290 146
expect_dark "the polygon's second side" 322 170 324 210
expect_dark "the polygon's third vertex" 321 227 325 231
expect_dark "the oval" 265 299 275 301
expect_dark "the line" 268 448 272 452
expect_dark "the rounded rectangle" 420 299 440 301
expect_dark "the arc" 378 458 382 462
# The polygon's rubber band went 141 right and 30 down of its points.
expect_clear "a rubber band" 380 180 460 182

# The arrow moves the rectangle 40 to the right by its left edge.
click 761 131
drag 560 460 600 460
shoot
expect_dark "the moved rectangle" 620 419 680 421
expect_clear "the rectangle's old left edge" 559 440 561 480
# The drag outline went 140 left and 32 up of where it was drawn.
expect_clear "a drag outline" 470 387 560 389

# Format > Font and Size... with nothing selected (a click on the empty
# page), pressed on the title and let go on the item.
click 650 250
xdotool mousemove --window "$W" 245 9 mousedown 1
wait_until 'grep -q "^menu" "$G/screen"' || { xdotool mouseup 1; fail "the Format menu did not drop down"; }
xdotool mousemove --window "$W" 260 79
format=$(awk '$1 == "menu" { print $2; exit }' "$G/screen")
wait_until "[ \"\$(highlighted $format)\" = 4 ]" || { release_outside; fail "Font and Size... is not highlighted"; }
xdotool mouseup 1
wait_until front_modal 200 || fail "Font and Size... opened no dialog"
shoot
# The dialog is centred a third of the way down the frame: its OK button's
# title at 632,367, its Cancel button's at 542,367.
expect_dark "the font dialog's OK" 624 362 640 372
expect_dark "the font dialog's Cancel" 526 362 558 372
# Its title shows in a bar above its items.
set -- $(awk '$1 == "window" && $11 != 9 { print $3, $7; exit }' "$G/screen")
[ $(($2 - $1)) -eq 19 ] || fail "the font dialog's frame has no title bar (top $1, its items from $2)"
xdotool key Escape
wait_until '! front_modal' 200 || fail "Escape left the font dialog up"
settle

# Each stacking command of the Arrange menu, its Undo and its Redo, seen
# on the screen: an oval in the free band under the polygon, then with
# nothing selected the palette's Fill pop-up makes hatching (its pattern
# grid's third cell) the fill of what is drawn next, and a rectangle drawn over the oval's right half hides the
# oval's arc inside it while it is in front. Undo must show the part where
# they overlap as it was before the command, pixel for pixel, and Redo as
# it was after it. The rectangle stays selected throughout.
click 761 181
drag 600 240 700 290
click 761 131
click 520 250
set -- $(window_content "Drawing")
xdotool mousemove --window "$W" $(($1 + 60)) $(($2 + 140)) mousedown 1
wait_until 'grep -q "^menu 18 " "$G/screen"' || { xdotool mouseup 1; fail "the Fill pop-up did not open"; }
set -- $(awk '$1 == "menu" { print $3, $4, $5, $6; exit }' "$G/screen")
# The grid draws no rows of its own to wait for; its tracker takes the
# move before the release, since it reads one input at a time.
xdotool mousemove --window "$W" $(($1 + ($3 - $1) * 5 / 6)) $(($2 + ($4 - $2) / 6))
xdotool mouseup 1
wait_until '! grep -q "^menu" "$G/screen"' || fail "the Fill pop-up stayed open"
click 786 156
drag 650 255 730 300
# The pointer is drawn into the frame buffer: it waits off the page. The
# rows where the two overlap, whole (one read of the live frame buffer;
# nothing else in them changes: the page's other drawings lie above and
# below, the palette and the Variables window stay as they are); the waits
# end at the first redraw that shows what is expected.
overlap_now() {
  SHOT="$WORK/fb/Xvfb_screen0"
  shot_layout
  dd if="$SHOT" iflag=skip_bytes,count_bytes skip=$((pixels + (255 + WY) * line)) count=$((36 * line)) status=none |
    cksum
}
# The overlap once the program is at rest and two reads a moment apart
# agree: the redraw is over.
overlap_settled() {
  settle
  a=$(overlap_now)
  while sleep 0.2; b=$(overlap_now); [ "$a" != "$b" ]; do a=$b; done
  echo "$b"
}
# edit_first_line PATTERN: chooses the Edit menu's first line, which must
# match PATTERN (Undo... or Redo...).
edit_first_line() {
  t=$(title_named "Edit")
  press_title "$t"
  id=$(title_field "$t" 3)
  first=$(item_text "$id" 1)
  case "$first" in $1) ;; *) release_outside; fail "the Edit menu's first line is \"$first\", not $1" ;; esac
  release_on "$id" 1 "$first" menu
  xdotool mousemove --window "$W" 1000 740
}
# stacking COMMAND: the command changes the overlap, Undo brings back the
# overlap before it and Redo the one after it.
stacking() {
  xdotool mousemove --window "$W" 1000 740
  # (release_on has its own "before".)
  stack_before=$(overlap_settled)
  choose "Arrange" "$1"
  xdotool mousemove --window "$W" 1000 740
  wait_until '[ "$(overlap_now)" != "$stack_before" ]' 200 || fail "$1 changed nothing on the screen"
  stack_after=$(overlap_settled)
  edit_first_line 'Undo*'
  wait_until '[ "$(overlap_now)" = "$stack_before" ]' 200 || fail "after Undo of $1 the overlap differs from before it"
  edit_first_line 'Redo*'
  wait_until '[ "$(overlap_now)" = "$stack_after" ]' 200 || fail "after Redo of $1 the overlap differs from after it"
}
stacking "Send to Back"
stacking "Bring to Front"
stacking "Send Backward"
stacking "Bring Forward"

# Group, Ungroup, Lock and Unlock of the oval and the hatched rectangle,
# both taken by a selection box drawn round them from the empty page, each
# with its Undo and Redo. The rows from the oval's top handles to the
# rectangle's bottom ones, whole, are read as above: a group shows one
# set of handles round both where two items show one each.
band_now() {
  SHOT="$WORK/fb/Xvfb_screen0"
  shot_layout
  dd if="$SHOT" iflag=skip_bytes,count_bytes skip=$((pixels + (BAND_TOP + WY) * line)) count=$((BAND_ROWS * line)) \
    status=none |
    cksum
}
band_settled() {
  settle
  a=$(band_now)
  while sleep 0.2; b=$(band_now); [ "$a" != "$b" ]; do a=$b; done
  echo "$b"
}
# arrange_step COMMAND [DIALOG]: the command (and the function DIALOG,
# which answers the dialog it opens), then Undo and Redo by the Edit
# menu's first line, which names the command without its dots ("Undo
# COMMAND", then "Redo COMMAND"). The command changes the band, Undo
# brings back the band before it and Redo the one after it.
arrange_step() {
  xdotool mousemove --window "$W" 1000 740
  step_before=$(band_settled)
  choose "Arrange" "$1"
  [ -z "${2:-}" ] || $2
  xdotool mousemove --window "$W" 1000 740
  wait_until '[ "$(band_now)" != "$step_before" ]' 200 || fail "$1 changed nothing on the screen"
  step_after=$(band_settled)
  edit_first_line "Undo ${1%…}"
  wait_until '[ "$(band_now)" = "$step_before" ]' 200 || fail "after Undo of $1 the screen differs from before it"
  edit_first_line "Redo ${1%…}"
  wait_until '[ "$(band_now)" = "$step_after" ]' 200 || fail "after Redo of $1 the screen differs from after it"
}
BAND_TOP=232
BAND_ROWS=80
click 520 250
drag 590 234 745 310
arrange_step "Group"
arrange_step "Ungroup"
arrange_step "Lock"
arrange_step "Unlock"
click 520 250

# A word typed with the text tool, turned by Format > Rotate Right: it
# stands upright where it lay, reading downwards from above its line.
click 786 131
click 230 560
xdotool type --delay 40 "Rotated"
click 761 131
shoot
expect_dark "the typed word" 232 561 262 569
expect_clear "above the typed word" 240 546 250 553
choose "Format" "Rotate Right"
xdotool mousemove --window "$W" 1000 740
shoot
expect_dark "the rotated word's top" 240 546 250 553
expect_clear "the word's right end after the rotation" 256 562 266 568
click 650 250

# print_to NAME: Ctrl+P; the job dialog offers the PDF file first, and its
# Print button asks for the file with the save dialog, whose name field is
# selected.
print_to() {
  xdotool key ctrl+p
  wait_until "front_window | grep -q ' Print$'" 200 || fail "Ctrl+P showed no Print dialog"
  settle
  press_drawn "Print"
  settle
  # The file dialog is titled Print too; its prompt tells it apart.
  wait_until '[ -n "$(label_centre "Print to the PDF file:")" ]' 200 || fail "Print asked for no file"
  settle
  xdotool type --delay 40 "$1"
  xdotool key Return
  wait_until "[ -s \"$WORK/$1.pdf\" ]" 200 || fail "$1.pdf was not printed"
  wait_until '! front_modal' 200 || fail "a dialog stayed after printing $1.pdf"
  settle
}
print_to Shapes

# File > Page Setup... by hand, where its dialog draws its parts (from its
# content's corner: the paper pop-up at 200,26, the Landscape button at
# 130,81, OK at 250,128): A4 turned to landscape, and the next print's
# page is that paper.
choose "File" "Page Setup…"
wait_until '[ -n "$(window_content "Page Setup")" ]' 200 || fail "Page Setup showed no dialog"
set -- $(window_content "Page Setup")
popup_choose $(($1 + 200)) $(($2 + 26)) "A4 (210 x 297 mm)"
set -- $(window_content "Page Setup")
click $(($1 + 130)) $(($2 + 81))
click $(($1 + 250)) $(($2 + 128))
wait_until '[ -z "$(window_content "Page Setup")" ]' 200 || fail "the Page Setup dialog stayed after OK"
print_to Turned

# A factor analysis of the six columns with each rotation, in a new view:
# for each rotation the columns are put in its holding area (the first line
# of the Variables window's list at 241, shift and the last at 306, then
# its Variables button), and the browser's Factor Analysis line and
# Add (at 54,130 and 69,42 of the view's content) open the options, whose Rotation pop-up is pressed where it is drawn.
click 38 32
wait_until "front_window | grep -q ' View 2$'" 200 || fail "the tool bar's New View made no second view"
# The new view stands 10 pixels right of and below the first: its
# browser's line and Add button from its content's corner.
set -- $(window_content "View 2")
VX=$1
VY=$2
for rotation in None Varimax Equamax Quartimax; do
  # A click on the empty page first: with the last analysis selected the
  # browser's line would name that analysis, not a new one. That also
  # empties the holding area, which gets the columns again. The view shows
  # the tables added last; Home brings back its top, empty at that place.
  xdotool key Home
  settle
  click $((VX + 600)) $((VY + 520))
  click 870 241
  xdotool keydown shift mousemove --window "$W" 870 306 click 1 keyup shift
  settle
  click 918 157
  click $((VX + 54)) $((VY + 130))
  click $((VX + 69)) $((VY + 42))
  wait_until "front_window | grep -q ' Factor Analysis Options$'" 200 || fail "Add showed no options for $rotation"
  # The first press on the pop-up opens it.
  popup_choose 565 425 "$rotation"
  xdotool key Return
  wait_until '! front_modal' 200 || fail "the options dialog stayed after $rotation"
done
print_to Rotations

# Arrange > Arrange Items... on the four analyses' tables with a wider
# space between them, its Undo and Redo seen on the page: the vertical
# spacing's field at 159,72 of the dialog's content, typed over after a
# double click, and OK at 249,174.
spaced() {
  wait_until '[ -n "$(window_content "Arrange Items")" ]' 200 || fail "Arrange Items showed no dialog"
  set -- $(window_content "Arrange Items")
  xdotool mousemove --window "$W" $(($1 + 159)) $(($2 + 72)) click --repeat 2 --delay 80 1
  xdotool type --delay 40 "60"
  click $(($1 + 249)) $(($2 + 174))
  wait_until '[ -z "$(window_content "Arrange Items")" ]' 200 || fail "the Arrange Items dialog stayed after OK"
}
# The band ends above the Hints window, whose text follows the pointer.
set -- $(window_rect "Hints")
BAND_TOP=$((VY + 40))
BAND_ROWS=$(($2 - 1 - BAND_TOP))
# The view shows the outputs added last; Home brings back its top, where
# the arranged tables begin.
xdotool key Home
settle
arrange_step "Arrange Items…" spaced
# The view is not saved: the program is stopped, not asked to quit.
kill -KILL $PID
wait $PID 2>/dev/null
PID=

pdftoppm -r 72 -gray "$WORK/Shapes.pdf" "$WORK/page"
pages=$(ls "$WORK"/page-*.pgm 2>/dev/null | wc -l)
[ "$pages" -eq 1 ] || fail "the view printed on $pages pages"
PGM=$(ls "$WORK"/page-*.pgm)
head=$(head -n 3 "$PGM" | wc -c)
width=$(sed -n 2p "$PGM" | cut -d' ' -f1)
# A window point of the page lies 160 left and 91 up on the paper: the
# page's corner at 178,109 and the driver's 18-point margins.
pdf_dark() {
  y=$2
  while [ "$y" -le "$4" ]; do
    od -An -v -tu1 -j $((head + (y - 91) * width + $1 - 160)) -N $(($3 - $1 + 1)) "$PGM" |
      awk '{ for (i = 1; i <= NF; i++) if ($i < 128) d = 1 } END { exit d ? 0 : 1 }' && return 0
    y=$((y + 1))
  done
  return 1
}
pdf_dark 250 144 290 146 || fail "the printed polygon is not where it was drawn"
pdf_dark 620 419 680 421 || fail "the printed rectangle is not where it was moved"
pdf_dark 268 448 272 452 || fail "the printed line is not where it was drawn"

# The printed analyses, one for each rotation, in the order added; the
# varimax ones' oblique pattern as R's varimax of the two retained
# principal components gives it (tests/program/factor_analysis.script),
# equamax the same for two factors, quartimax its own.
pdftotext "$WORK/Rotations.pdf" "$WORK/rotations.txt" || fail "Rotations.pdf does not read as text"
got=$(grep -E '^Rotation: |^The factors were not rotated' "$WORK/rotations.txt" | sort | uniq -c | awk '{ $1 = $1; print }')
expected="1 Rotation: none
1 Rotation: orthogonal, equamax
1 Rotation: orthogonal, quartimax
1 Rotation: orthogonal, varimax
2 The factors were not rotated."
[ "$got" = "$expected" ] || fail "the printed rotations are:
$got"
# mpg's row of each primary pattern, in the order added (the one without
# rotation has none).
got=$(awk '/^Oblique Solution Primary Pattern Matrix/ { want = 1; next }
           want && /^The factors were not rotated/ { want = 0; next }
           want && $0 == "mpg" { row = 1; n = 0; next }
           row && NF { printf "%s%s", n ? " " : "", $0; if (++n == 2) { print ""; row = want = 0 } }' "$WORK/rotations.txt")
set -- $(echo "$got" | tr '\n' ' ')
[ "$1 $2" = "-.828 .395" ] && [ "$3 $4" = "-.828 .395" ] && [ "$5 $6" != "-.828 .395" ] && [ $# -eq 6 ] ||
  fail "mpg's oblique pattern rows (varimax, equamax, quartimax) are: $got"

# The page of the print after Page Setup: A4 across, 842 by 595 points.
pdftoppm -r 72 -gray -f 1 -l 1 "$WORK/Turned.pdf" "$WORK/turned"
set -- $(sed -n 2p "$(ls "$WORK"/turned-*.pgm | head -1)")
[ "$1 $2" = "842 595" ] || fail "the page after Page Setup is $1 by $2 points, not A4 across (842 by 595)"
exit 0
