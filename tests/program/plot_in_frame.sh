#!/bin/sh
# A photograph of a view showing one graph (a program test's snapshot, or
# the screen of a real-window test): the graph's frame is found as the
# longest dark horizontal runs of the page, and then every mark (the
# plots' magenta) must lie inside the frame, and each numeric axis must
# carry its numbers: dark pixels in the band left of the frame (y) and,
# when AXES is xy, in the band below it (x).
# Arguments: the PNG, AXES (y or xy), and optionally the page's box in the
# picture as LEFT TOP RIGHT BOTTOM (the headless screen's view page when
# left out). Skipped (77) without ImageMagick's convert.
set -u
PNG=$1
AXES=$2
command -v convert >/dev/null 2>&1 || exit 77
[ -s "$PNG" ] || { echo "no picture at $PNG"; exit 1; }
size=$(convert "$PNG" -format '%w %h' info:) || { echo "convert could not read $PNG"; exit 1; }
if [ $# -ge 6 ]; then page="$3 $4 $5 $6"; else page="181 110 750 700"; fi
convert "$PNG" -depth 8 rgb:- | od -An -v -tu1 -w3 |
  awk -v size="$size" -v page="$page" -v axes="$AXES" '
    BEGIN { split(size, s, " "); W = s[1]; split(page, p, " "); L = p[1]; T = p[2]; R = p[3]; B = p[4] }
    {
      x = n % W; y = int(n / W); n++
      if (x < L || x >= R || y < T || y >= B) next
      dark[x, y] = $1 + $2 + $3 < 200
      mark = $1 > 150 && $3 > 150 && $2 < 120
      if (mark) { marks++; if (!mx0 || x < mx0) mx0 = x; if (x > mx1) mx1 = x; if (!my0 || y < my0) my0 = y; if (y > my1) my1 = y }
      # The longest run of dark pixels in this row.
      if (x == L) run = 0
      run = dark[x, y] ? run + 1 : 0
      if (run > best[y]) { best[y] = run; end[y] = x }
    }
    END {
      for (y = T; y < B; y++) if (best[y] >= 200) { if (!top) top = y; bottom = y; left = end[y] - best[y] + 1; right = end[y] }
      if (!top || bottom - top < 50) { print "no frame found in the picture"; exit 1 }
      if (marks < 20) { print "the picture shows " marks + 0 " pixels of marks"; exit 1 }
      if (mx0 < left || mx1 > right || my0 < top || my1 > bottom) {
        printf "marks from (%d,%d) to (%d,%d) leave the frame (%d,%d)-(%d,%d)\n", mx0, my0, mx1, my1, left, top, right, bottom
        exit 1
      }
      for (y = top; y <= bottom; y++) for (x = left - 32; x <= left - 5; x++) ynumbers += dark[x, y]
      for (y = bottom + 5; y <= bottom + 14; y++) for (x = left; x <= right; x++) xnumbers += dark[x, y]
      if (ynumbers < 40) { print "the y axis carries no numbers (" ynumbers + 0 " dark pixels left of the frame)"; exit 1 }
      if (axes == "xy" && xnumbers < 40) { print "the x axis carries no numbers (" xnumbers + 0 " dark pixels below the frame)"; exit 1 }
    }'
