#!/bin/sh
# A PDF that a program test printed, its first page rasterised by pdftoppm:
# the plots' marks and curves, drawn in colour, must be on the page, at
# least MOST pixels of colour (the axes, texts and tables are black and
# grey, so a page with a plot's frame and no marks has next to none).
# Arguments: the PDF file, MOST.
set -u
PDF=$1
MOST=$2
command -v pdftoppm >/dev/null 2>&1 || exit 77
[ -s "$PDF" ] || { echo "no PDF at $PDF"; exit 1; }
PAGE="$PDF.marks.ppm"
pdftoppm -r 72 -singlefile -f 1 -l 1 "$PDF" >"$PAGE" || { echo "pdftoppm could not draw $PDF"; exit 1; }
# The binary pixels follow three header lines: P6, the size, the largest value.
header=$(head -n 3 "$PAGE" | wc -c)
coloured=$(tail -c +$((header + 1)) "$PAGE" | od -An -v -tu1 -w3 |
  awk '{ hi = $1; lo = $1; for (i = 2; i <= 3; i++) { if ($i > hi) hi = $i; if ($i < lo) lo = $i } if (hi - lo > 60) n++ }
       END { print n + 0 }')
[ "$coloured" -ge "$MOST" ] || { echo "the printed page shows $coloured pixels of colour, fewer than $MOST"; exit 1; }
exit 0
