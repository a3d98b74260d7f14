#!/bin/sh
# The text runs of a view's picture (a `snapshot view` run list) stand
# apart: no two runs' boxes share a pixel. Prints the first two that do.
# Argument: the .runs file.
set -u
[ -s "$1" ] || { echo "no run list at $1"; exit 1; }
awk '$1 == "text" { n++; l[n] = $2; t[n] = $3; r[n] = $4; b[n] = $5; line[n] = $0 }
     END {
       for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++)
         if (l[i] < r[j] && l[j] < r[i] && t[i] < b[j] && t[j] < b[i]) {
           print "these texts overlap:"; print line[i]; print line[j]; exit 1
         }
     }' "$1"
