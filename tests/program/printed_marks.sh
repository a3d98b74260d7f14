#!/bin/sh
# The PDF that program_print_plots printed, rasterised by pdftoppm: the
# plot's marks (drawn in the plots' default purple) must be on the page,
# six points of several pixels each, not only its black axes and text.
# Arguments: the PDF file.
set -u
PDF=$1
command -v pdftoppm >/dev/null 2>&1 || exit 77
[ -s "$PDF" ] || { echo "no PDF at $PDF"; exit 1; }
pixels=$(pdftoppm -r 72 -singlefile -f 1 -l 1 "$PDF" | tail -c +16 | od -An -v -tu1 -w3 |
  awk '$1 > 150 && $2 < 120 && $3 > 150 { n++ } END { print n + 0 }')
[ "$pixels" -ge 60 ] || { echo "the printed page shows $pixels pixels of the marks' colour"; exit 1; }
exit 0
