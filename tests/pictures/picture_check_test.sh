#!/bin/sh
# picture_check itself, on small pictures made here: a picture agrees
# with itself, three changed pixels are counted and shown in the diff
# picture, a part is cut at its corner, a regenerated reference takes the
# part; overlapping texts, a mark outside its frame and an axis without
# numbers are each reported; a tick cut beyond a frame's edge is found. Skipped (status 77) without ImageMagick.
# Arguments: picture_check, a scratch folder.
set -u
CHECK=$1
WORK=$2
command -v convert >/dev/null 2>&1 || exit 77
fail() { echo "FAIL: $1"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK" || exit 1

convert -size 40x30 xc:white -fill black -draw 'rectangle 5,5 20,20' ref.png
convert ref.png -fill red -draw 'point 30,10 point 31,10 point 32,10' three.png
convert -size 60x50 xc:gray -draw 'image over 10,15 40,30 "ref.png"' screen.png
"$CHECK" compare ref.png ref.png || fail "a picture differs from itself"
out=$("$CHECK" compare ref.png three.png) && fail "three changed pixels went unnoticed"
echo "$out" | grep -q "^3 pixels" || fail "the changed pixels were counted as: $out"
[ -s three-diff.png ] || fail "no diff picture was written"
"$CHECK" compare ref.png screen.png 10 15 40 30 || fail "the part at 10,15 is not the picture put there"
"$CHECK" compare ref.png screen.png 11 15 40 30 >/dev/null && fail "a part one pixel off agrees"
NB_REGENERATE_PICTURES=1 "$CHECK" compare new.png screen.png 10 15 40 30 >/dev/null || fail "no reference was regenerated"
"$CHECK" compare ref.png new.png || fail "the regenerated reference is not the part"

# A plot: its axes (a dark bottom line 120 long and a dark left line 70
# high), a coloured mark inside, numbers along both axes.
convert -size 200x120 xc:white +antialias -fill none -stroke black -draw 'line 30,90 150,90 line 30,20 30,90' \
  -stroke none -fill magenta -draw 'rectangle 60,50 63,53' plot.png
cat >plot.runs <<'RUNS'
page 200 120 0 0 0 0
text 28 92 36 102 0
text 140 92 152 102 10
text 18 84 28 94 0
text 14 20 28 30 20
RUNS
"$CHECK" geometry plot.runs xy || fail "a sound plot was refused"
cp plot.runs overlap.runs
echo "text 30 92 40 102 5" >>overlap.runs
cp plot.png overlap.png
"$CHECK" geometry overlap.runs - | grep -q "texts overlap" || fail "overlapping texts went unnoticed"
convert plot.png -fill magenta -draw 'rectangle 170,50 173,53' outside.png
cp plot.runs outside.runs
"$CHECK" geometry outside.runs xy | grep -q "outside every plot frame" || fail "a mark outside the frame went unnoticed"
grep -v '^text 14 ' plot.runs | grep -v '^text 18 ' >bare.runs
cp plot.png bare.png
"$CHECK" geometry bare.runs xy | grep -q "numbers along its left" || fail "an axis without numbers went unnoticed"

# A framed plot with a tick beyond its right edge and one above its top
# edge: a screen that shows them agrees; one that cuts the right tick's
# outer end is reported; a dotted line inside the frame in another phase
# is not looked at.
convert -size 200x120 xc:white +antialias -fill none -stroke black \
  -draw 'rectangle 30,20 150,90 line 151,50 154,50 line 90,16 90,19' framed.png
convert -size 220x140 xc:gray -draw 'image over 10,10 200,120 "framed.png"' framed-screen.png
"$CHECK" edges framed.png framed-screen.png 10 10 || fail "a screen showing the whole ticks was refused"
convert framed-screen.png -fill white -stroke none -draw 'rectangle 163,60 164,60' cut-screen.png
"$CHECK" edges framed.png cut-screen.png 10 10 | grep -q "right of the plot frame" ||
  fail "a tick cut right of the frame went unnoticed"
convert framed-screen.png -fill black -stroke none -draw 'point 100,45 point 104,45' dotted-screen.png
"$CHECK" edges framed.png dotted-screen.png 10 10 || fail "a difference inside the frame was reported"
cd / && rm -rf "$WORK"
exit 0
