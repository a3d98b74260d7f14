#!/bin/sh
# What program_view_print_pages printed, read back with poppler: each table
# of the factor analysis is whole on one page (its first row, mpg, and its
# last, qsec, on the same page; the correlation matrices' header line names
# the variables in one line and is no row), the last page is not blank
# (pdftoppm draws something dark on it), after Page Setup the pages are
# A4 in landscape, and no title is parted from its rows
# (printed_titles_check.sh). Skipped (status 77) without poppler's tools.
# Argument: the scratch folder of program_view_print_pages.
set -u
WORK=$1
for tool in pdfinfo pdftotext pdftoppm; do command -v $tool >/dev/null 2>&1 || exit 77; done
fail() { echo "$1"; exit 1; }

pages_of() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }

check_whole_tables() {
  pdf=$1
  pages=$(pages_of "$pdf")
  [ -n "$pages" ] && [ "$pages" -ge 1 ] || fail "$pdf has no pages"
  i=1
  while [ $i -le "$pages" ]; do
    text=$(pdftotext -layout -f $i -l $i "$pdf" -)
    first=$(printf '%s\n' "$text" | grep -cE '^ *mpg +[-.0-9]')
    last=$(printf '%s\n' "$text" | grep -cE '^ *qsec +[-.0-9]')
    [ "$first" -eq "$last" ] ||
      fail "$pdf page $i: $first tables start and $last end on it (a table cut by the page break)"
    i=$((i + 1))
  done
  # The last page shows something: a pixel darker than mid grey.
  pdftoppm -f "$pages" -l "$pages" -r 36 -gray "$pdf" "$WORK/last"
  pgm=$(ls "$WORK"/last*.pgm | head -1)
  od -An -v -tu1 -j 15 "$pgm" | awk '{ for (i = 1; i <= NF; i++) if ($i < 128) d = 1 } END { exit d ? 0 : 1 }' ||
    fail "$pdf ends with a blank page ($pages pages)"
  rm -f "$WORK"/last*.pgm
  echo "$pages"
}

portrait=$(check_whole_tables "$WORK/Portrait.pdf") || { echo "$portrait"; exit 1; }
pdfinfo "$WORK/Portrait.pdf" | grep -q "612 x 792 pts" || fail "Portrait.pdf is not US Letter"
landscape=$(check_whole_tables "$WORK/Landscape.pdf") || { echo "$landscape"; exit 1; }
pdfinfo "$WORK/Landscape.pdf" | grep -q "842 x 595 pts" || fail "Landscape.pdf is not A4 in landscape"
sh "$(dirname "$0")/printed_titles_check.sh" "$WORK/Portrait.pdf" "$WORK/Landscape.pdf"
