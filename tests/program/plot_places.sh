#!/bin/sh
# Where a view's one graph is drawn in a photograph of the screen: its
# frame (the longest dark horizontal runs of the page), a point on its
# title (the dark pixels just above the frame) and a point on the numbers
# of its x axis (the dark pixels just below it). Prints one line,
# "LEFT TOP RIGHT BOTTOM TITLE-H TITLE-V NUMBER-H NUMBER-V", in the
# picture's pixels.
# Arguments: the PNG and the page's box in it, LEFT TOP RIGHT BOTTOM.
set -u
PNG=$1
size=$(convert "$PNG" -format '%w %h' info:) || { echo "convert could not read $PNG"; exit 1; }
convert "$PNG" -depth 8 rgb:- | od -An -v -tu1 -w3 |
  awk -v size="$size" -v page="$2 $3 $4 $5" '
    BEGIN { split(size, s, " "); W = s[1]; split(page, p, " "); L = p[1]; T = p[2]; R = p[3]; B = p[4] }
    {
      x = n % W; y = int(n / W); n++
      if (x < L || x >= R || y < T || y >= B) next
      dark[x, y] = $1 + $2 + $3 < 200
      if (x == L) run = 0
      run = dark[x, y] ? run + 1 : 0
      if (run > best[y]) { best[y] = run; end[y] = x }
    }
    END {
      for (y = T; y < B; y++) if (best[y] >= 200) { if (!top) top = y; bottom = y; left = end[y] - best[y] + 1; right = end[y] }
      if (!top || bottom - top < 50) { print "no frame found in the picture"; exit 1 }
      # The title: the lowest row of dark pixels within 20 rows above the
      # frame (clear of its tick marks), at the middle of that row.
      for (y = top - 6; y >= top - 26 && !ty; y--)
        for (x = left; x <= right; x++) if (dark[x, y]) { if (!tx0) tx0 = x; tx1 = x; ty = y }
      # The numbers: the first dark pixel in the rows below the ticks.
      for (y = bottom + 6; y <= bottom + 14 && !nx; y++)
        for (x = left; x <= right && !nx; x++) if (dark[x, y]) { nx = x + 1; ny = y + 2 }
      if (!ty) { print "no title above the frame"; exit 1 }
      if (!nx) { print "no numbers below the frame"; exit 1 }
      print left, top, right, bottom, int((tx0 + tx1) / 2), ty - 2, nx, ny
    }'
