#!/bin/sh
# Whether a view's page on the screen is empty or shows something: the
# part of a snapshot (PNG) where the first view draws its page when it is
# not scrolled (560 x 590 from 179, 109), its pixels darker than half gray
# counted. An empty page has none; a chart's frame, points, lines and
# labels make many. Skipped (77) without ImageMagick.
# Arguments: empty or drawn, then the snapshots, each of which must be so.
set -u
command -v convert >/dev/null 2>&1 || exit 77
want=$1
shift
for png in "$@"; do
  [ -s "$png" ] || { echo "no picture at $png"; exit 1; }
  n=$(convert "$png" -crop 560x590+179+109 +repage -colorspace gray -compress none pgm:- |
    awk 'NR > 3 { for (i = 1; i <= NF; i++) if ($i < 128) n++ } END { print n + 0 }')
  case $want in
    empty) [ "$n" -eq 0 ] || { echo "$png: $n dark pixels left on the page"; exit 1; } ;;
    drawn) [ "$n" -gt 500 ] || { echo "$png: only $n dark pixels on the page"; exit 1; } ;;
    *) echo "empty or drawn, not $want"; exit 2 ;;
  esac
done
exit 0
