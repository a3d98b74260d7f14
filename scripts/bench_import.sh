#!/bin/sh
# Times the text import of a tab-separated file of 1,000,000 rows x 10
# columns (about 143 MB) in Numbrook's benchmark and in GNU PSPP's
# GET DATA /TYPE=TXT, side by side on the same file, and prints the ratio.
# Needs a built tree (build/bench/nb_bench) and pspp (apt-get install pspp;
# it is not part of the set-up, only of this comparison).
# Usage: scripts/bench_import.sh [build folder]
set -eu
build=${1:-build}
work=$(mktemp -d /tmp/nb_bench_import.XXXXXX)
trap 'rm -rf "$work"' EXIT
file="$work/rows.tsv"

# Our import (the benchmark writes the file first when it is not there).
# Google Benchmark reports the wall time and the process's CPU time per run.
NB_IMPORT_FILE="$file" "$build/bench/nb_bench" --benchmark_filter='BM_Text' \
  --benchmark_format=console | tee "$work/ours.txt"
ours_ms=$(awk '/BM_TextImport/ {print $2; exit}' "$work/ours.txt")
ours_cpu_ms=$(awk '/BM_TextImport/ {print $4; exit}' "$work/ours.txt")

cat > "$work/import.sps" <<SPS
GET DATA /TYPE=TXT /FILE='$file' /ARRANGEMENT=DELIMITED /DELCASE=LINE
  /FIRSTCASE=2 /DELIMITERS="\t"
  /VARIABLES=id F8.0 count F8.0 small F8.0 big F12.0 price F10.2 ratio F8.4
             score F10.3 city A12 word A8 note A100.
EXECUTE.
SPS
# The machine may be shared: CPU time (user + system) is compared as well.
/usr/bin/time -f "%e %U %S" -o "$work/pspp.time" pspp "$work/import.sps" > "$work/pspp.txt"
pspp_ms=$(awk '{printf "%.0f", $1 * 1000}' "$work/pspp.time")
pspp_cpu_ms=$(awk '{printf "%.0f", ($2 + $3) * 1000}' "$work/pspp.time")
echo "file: $(stat -c %s "$file") bytes"
echo "Numbrook import: $ours_ms ms wall, $ours_cpu_ms ms CPU"
echo "PSPP GET DATA:   $pspp_ms ms wall, $pspp_cpu_ms ms CPU"
echo "ratio (PSPP / Numbrook): wall $(echo "scale=2; $pspp_ms / $ours_ms" | bc), CPU $(echo "scale=2; $pspp_cpu_ms / $ours_cpu_ms" | bc)"
