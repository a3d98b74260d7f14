#!/bin/sh
# A snapshot of a view of X-bar charts and, when given, the view printed to
# a PDF. Nothing is drawn on the page above the first chart (rows 110-135,
# x 180-750), where the label of a line lying outside the plot went. With
# CELLS 2 the snapshot shows a chart split into two cells, one above the
# other, the first from row 130, the second from row 420: in each cell,
# the plot's frame is the rightmost column with a long dark run (the chart
# is still selected, so a handle halves each side's run), the upper
# and lower control limits are two dotted rows across the plot, and every
# label stands within 80 pixels right of the frame: nothing is drawn
# further right on the page (a label left over from the layout before the
# split would be).
# Each printed page, as pdftotext reads it, holds one upper and one lower
# limit label ("UCL = .245", or "UCL" alone for a limit that varies from
# point to point) for each X-bar chart on it: a label that stood off its
# chart would be printed on another page.
# Arguments: the snapshot (PNG, or - for none), CELLS (0: the page above
# the chart alone is looked at), then optionally the PDF and the number of
# charts it prints. Skipped (77) without ImageMagick or poppler's tools.
set -u
PNG=$1
CELLS=$2
PDF=${3:-}
CHARTS=${4:-1}
[ "$PNG" = - ] || command -v convert >/dev/null 2>&1 || exit 77
[ -z "$PDF" ] || command -v pdftotext >/dev/null 2>&1 || exit 77
[ "$PNG" = - ] || [ -s "$PNG" ] || { echo "no picture at $PNG"; exit 1; }
[ -z "$PDF" ] || [ -s "$PDF" ] || { echo "no PDF at $PDF"; exit 1; }
[ "$PNG" = - ] || convert "$PNG" -crop 600x620+170+100 +repage -colorspace gray -compress none pgm:- | awk -v cells="$CELLS" '
  NR == 1 { next }
  NR == 2 { w = $1; next }
  NR == 3 { next }
  { for (i = 1; i <= NF; i++) { if ($i < 128) p[n % w + 170, int(n / w) + 100] = 1; n++ } }
  END {
    bad = 0
    for (y = 110; y < 135; y++) for (x = 180; x < 750; x++) if ((x, y) in p) { print "a mark above the first chart at " x "," y; bad = 1; y = 135; break }
    split("130 420", tops, " "); split("420 705", bottoms, " ")
    for (c = 1; c <= cells; c++) {
      t = tops[c]; b = bottoms[c]; right = 0
      for (x = 180; x < 750; x++) {
        run = 0; best = 0
        for (y = t; y < b; y++) { if ((x, y) in p) { run++; if (run > best) best = run } else run = 0 }
        if (best > 80) right = x
      }
      if (right == 0) { print "cell " c ": no plot frame"; bad = 1; continue }
      dotted = 0
      for (y = t; y < b; y++) {
        changes = 0
        for (x = right - 200; x < right; x++) if (((x, y) in p) && !((x + 1, y) in p)) changes++
        if (changes >= 60) dotted++
      }
      if (dotted < 2) { print "cell " c ": " dotted " dotted limit lines inside the plot"; bad = 1 }
      for (y = t; y < b; y++) for (x = right + 80; x < 750; x++)
        if ((x, y) in p) { print "cell " c ": a mark beyond its labels at " x "," y " (frame at " right ")"; bad = 1; y = b; break }
    }
    exit bad
  }' || exit 1
[ -n "$PDF" ] || exit 0
pages=$(pdfinfo "$PDF" 2>/dev/null | awk '$1 == "Pages:" { print $2 }')
[ -n "$pages" ] || { echo "pdfinfo could not read $PDF"; exit 1; }
charts=0
page=1
while [ "$page" -le "$pages" ]; do
  text=$(pdftotext -f "$page" -l "$page" -layout "$PDF" -)
  n=$(printf '%s\n' "$text" | grep -c "X-bar Chart; control limits")
  # A results table's head ends with its LCL column.
  labels=$(printf '%s\n' "$text" | grep -v "Centre Line")
  upper=$(printf '%s\n' "$labels" | grep -Ec 'UCL( = \.[0-9]+)? *$')
  lower=$(printf '%s\n' "$labels" | grep -Ec 'LCL( = \.[0-9]+)? *$')
  [ "$upper" -eq "$n" ] && [ "$lower" -eq "$n" ] ||
    { echo "page $page: $n charts with $upper UCL and $lower LCL labels:"; printf '%s\n' "$text"; exit 1; }
  charts=$((charts + n))
  page=$((page + 1))
done
[ "$charts" -eq "$CHARTS" ] || { echo "the PDF shows $charts charts, not $CHARTS"; exit 1; }
exit 0
