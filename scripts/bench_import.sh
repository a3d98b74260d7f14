#!/bin/sh
# Times the text import of a tab-separated file of 1,000,000 rows x 10
# columns (about 143 MB) in Numbrook's benchmark and in GNU PSPP's
# GET DATA /TYPE=TXT, side by side on the same file and interleaved (ours,
# PSPP, ours, PSPP ...), and prints the ratio of each round; then the text
# export of the same columns and dd's write speed to the same folder.
# Needs a built tree (build/bench/nb_bench); pspp (apt-get install pspp) only
# for the comparison, which is left out when it is not installed: it is not
# part of the set-up.
# Then a file of numbers alone (10 columns, 1e5 and 1e6 rows) read as a
# user's file by ours and by R's data.table::fread, interleaved, each in a
# fresh process pinned with taskset to the same cores ($NB_BENCH_CORES,
# 0-3 unless set) with the same thread count; the medians of the wall
# times are printed (left out when R with data.table is not installed).
# $NB_BASELINE_LIB, a folder holding another build's libnumbrook.so, adds
# that library's times beside ours (the same benchmark program run on it).
# Usage: scripts/bench_import.sh [build folder] [rounds]
set -eu
build=${1:-build}
rounds=${2:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/nb_bench_import.XXXXXX")
trap 'rm -rf "$work"' EXIT
file="$work/rows.tsv"

cat > "$work/import.sps" <<SPS
GET DATA /TYPE=TXT /FILE='$file' /ARRANGEMENT=DELIMITED /DELCASE=LINE
  /FIRSTCASE=2 /DELIMITERS="\t"
  /VARIABLES=id F8.0 count F8.0 small F8.0 big F12.0 price F10.2 ratio F8.4
             score F10.3 city A12 word A8 note A100.
EXECUTE.
SPS

# Google Benchmark reports the wall time and the process's CPU time per run
# (the benchmark writes the file first when it is not there); for PSPP the
# machine may be shared, so CPU time (user + system) is compared as well.
round=1
while [ "$round" -le "$rounds" ]; do
  NB_IMPORT_FILE="$file" "$build/bench/nb_bench" --benchmark_filter='BM_TextImport' \
    --benchmark_format=console > "$work/ours.txt"
  ours_ms=$(awk '/BM_TextImport/ {print $2; exit}' "$work/ours.txt")
  ours_cpu_ms=$(awk '/BM_TextImport/ {print $4; exit}' "$work/ours.txt")
  echo "round $round, load $(cut -d' ' -f1 /proc/loadavg)"
  echo "  Numbrook import: $ours_ms ms wall, $ours_cpu_ms ms CPU"
  if command -v pspp > /dev/null 2>&1; then
    /usr/bin/time -f "%e %U %S" -o "$work/pspp.time" pspp "$work/import.sps" > "$work/pspp.txt"
    pspp_ms=$(awk '{printf "%.0f", $1 * 1000}' "$work/pspp.time")
    pspp_cpu_ms=$(awk '{printf "%.0f", ($2 + $3) * 1000}' "$work/pspp.time")
    echo "  PSPP GET DATA:   $pspp_ms ms wall, $pspp_cpu_ms ms CPU"
    echo "  ratio (PSPP / Numbrook): wall $(echo "scale=2; $pspp_ms / $ours_ms" | bc), CPU $(echo "scale=2; $pspp_cpu_ms / $ours_cpu_ms" | bc)"
  else
    echo "  PSPP not installed: no comparison"
  fi
  round=$((round + 1))
done
echo "file: $(stat -c %s "$file") bytes"
grep BM_TextImport "$work/ours.txt"

# The export (MB/s of CPU time, as Google Benchmark reports rates; it
# writes a new file beside the input) and dd writing a new file of the same
# size to the same folder: flushed to the disk, then into the page cache.
NB_IMPORT_FILE="$file" "$build/bench/nb_bench" --benchmark_filter='BM_TextExport' --benchmark_format=console |
  grep BM_TextExport
mib=$(( ($(stat -c %s "$file") + 1048575) / 1048576 ))
rm -f "$work/dd.out"
dd if=/dev/zero of="$work/dd.out" bs=1M count="$mib" conv=fdatasync 2>&1 | tail -1
rm -f "$work/dd.out"
dd if=/dev/zero of="$work/dd.out" bs=1M count="$mib" 2>&1 | tail -1

# The file of numbers alone, ours against fread (and a baseline library).
cores=${NB_BENCH_CORES:-0-3}
threads=$(( $(echo "$cores" | sed 's/.*-//') - $(echo "$cores" | sed 's/-.*//') + 1 ))
median() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
has_fread=0
Rscript -e 'library(data.table)' > /dev/null 2>&1 && has_fread=1
for rows in 100000 1000000; do
  numbers="$work/numbers$rows.csv"
  : > "$work/ours.ms"; : > "$work/base.ms"; : > "$work/fread.ms"
  round=1
  while [ "$round" -le "$rounds" ]; do
    NB_IMPORT_FILE="$file" NB_NUMBERS_FILE="$numbers" NB_IMPORT_THREADS="$threads" taskset -c "$cores" \
      "$build/bench/nb_bench" --benchmark_filter="BM_TextImportNumbersOnce/$rows/" 2> /dev/null |
      awk '/BM_/ {print $2}' >> "$work/ours.ms"
    if [ -n "${NB_BASELINE_LIB:-}" ]; then
      LD_LIBRARY_PATH="$NB_BASELINE_LIB" NB_IMPORT_FILE="$file" NB_NUMBERS_FILE="$numbers" NB_IMPORT_THREADS="$threads" \
        taskset -c "$cores" "$build/bench/nb_bench" --benchmark_filter="BM_TextImportNumbersOnce/$rows/" 2> /dev/null |
        awk '/BM_/ {print $2}' >> "$work/base.ms"
    fi
    if [ "$has_fread" = 1 ]; then
      taskset -c "$cores" Rscript -e "suppressMessages(library(data.table)); setDTthreads($threads);
        t <- Sys.time(); d <- fread('$numbers'); cat(as.numeric(Sys.time() - t, units = 'secs') * 1000, '\n')" \
        2> /dev/null >> "$work/fread.ms"
    fi
    round=$((round + 1))
  done
  echo "numbers, $rows rows x 10 columns ($(stat -c %s "$numbers") bytes), cores $cores, $threads threads," \
    "median of $rounds fresh processes, load $(cut -d' ' -f1 /proc/loadavg):"
  echo "  Numbrook $(median < "$work/ours.ms") ms, baseline $(median < "$work/base.ms") ms, fread $(median < "$work/fread.ms") ms"
done
