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
NB_IMPORT_FILE="$file" "$build/bench/nb_bench" --benchmark_filter='BM_Text' \
  --benchmark_format=console | tee "$work/ours.txt"
ours_ms=$(awk '/BM_TextImport/ {print $2; exit}' "$work/ours.txt")

cat > "$work/import.sps" <<SPS
GET DATA /TYPE=TXT /FILE='$file' /ARRANGEMENT=DELIMITED /DELCASE=LINE
  /FIRSTCASE=2 /DELIMITERS="\t"
  /VARIABLES=id F8.0 count F8.0 small F8.0 big F12.0 price F10.2 ratio F8.4
             score F10.3 city A12 word A8 note A100.
EXECUTE.
SPS
start=$(date +%s.%N)
pspp "$work/import.sps" > "$work/pspp.txt"
end=$(date +%s.%N)
pspp_ms=$(echo "($end - $start) * 1000" | bc)
echo "file: $(stat -c %s "$file") bytes"
echo "Numbrook import: $ours_ms ms; PSPP GET DATA: $pspp_ms ms"
echo "ratio (PSPP / Numbrook): $(echo "scale=2; $pspp_ms / $ours_ms" | bc)"
