#!/bin/sh
# Numbrook against the peers a user might pick, on the same data and the
# same machine, run side by side and alternately (ours, R, PSPP, ours ...):
# the text import of a tab-separated file of 1,000,000 rows x 10 columns,
# the save of the imported data and its reopening.
#
#   Numbrook  the benchmark driver (build/bench/nb_bench): BM_TextImport (the
#             import engine, its scan on the given number of threads),
#             BM_DocumentSave and BM_DocumentOpen (a document
#             holding the imported data set, saved and opened as the commands
#             do); Google Benchmark's wall time per run
#   R         data.table's fread with the same number of threads, and
#             saveRDS(compress = FALSE) / readRDS; R's elapsed time
#   PSPP      GET DATA /TYPE=TXT (when installed); wall time of the process
#
# Each program's own clock; the ratios are the peer's time over ours, so a
# ratio above 1 means Numbrook is faster. These are benchmarks: no test
# depends on them or on the peers.
#
# Usage: bench/compare/compare.sh [-i] [build folder] [rounds] [threads]
#   -i  install the peers first with apt-get (as root): r-base-core,
#       r-cran-data.table, pspp
# With NB_BEFORE_LIBS naming a folder that holds an older libnumbrook.so,
# the driver is also run against that library in every round (before ours),
# so that a change can be measured before and after in the same run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "-i" ]; then
  shift
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends r-base-core r-cran-data.table pspp
fi
build=${1:-build}
rounds=${2:-3}
threads=${3:-4}
driver="$build/bench/nb_bench"
[ -x "$driver" ] || { echo "no $driver: build the nb_bench target first" >&2; exit 2; }
work=$(mktemp -d /tmp/nb_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
data="$work/rows.tsv"

have_r=0
if command -v Rscript > /dev/null 2>&1 && Rscript -e 'library(data.table)' > /dev/null 2>&1; then have_r=1; fi
have_pspp=0
command -v pspp > /dev/null 2>&1 && have_pspp=1

# The data: an id, seven reals printed to 15 significant digits (most of
# them the 17-character texts that take a correctly rounded reader's slow
# path), a count and a text with five levels; about 161 MB.
if [ "$have_r" = 1 ]; then
  Rscript "$here/make_data.R" "$data"
else
  echo "R with data.table is needed to write the data" >&2
  exit 2
fi
bytes=$(stat -c %s "$data")

cat > "$work/import.sps" <<SPS
GET DATA /TYPE=TXT /FILE='$data' /ARRANGEMENT=DELIMITED /DELCASE=LINE
  /FIRSTCASE=2 /DELIMITERS="\t"
  /VARIABLES=id F10.0 a F20.15 b F20.15 c F20.15 d F20.15 e F20.15 f F20.15
             g F20.15 n F8.0 grp A17.
EXECUTE.
SPS

ms() { awk -v s="$1" 'BEGIN {printf "%.0f", s * 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "-" && b > 0) printf "%.2f", a / b; else print "-"}'; }
# The driver's runs into a CSV file: two runs, as the CSV report wants the
# same counters in every row. The import run's user + system CPU seconds
# (all its threads, its start and the benchmark's checks included) go to
# the file named second.
drive() {
  NB_IMPORT_THREADS="$threads" NB_IMPORT_FILE="$data" /usr/bin/time -f '%U %S' -o "$2" "$driver" \
    --benchmark_format=csv --benchmark_filter='BM_TextImport/' 2> /dev/null > "$1"
  NB_IMPORT_FILE="$data" "$driver" --benchmark_format=csv --benchmark_filter='BM_DocumentSave|BM_DocumentOpen' \
    2> /dev/null >> "$1"
}
# A benchmark's real time (the third field, in ms), rounded; its CPU time
# (the fourth: the benchmark's own thread, the import's thread here).
field() { awk -F, -v name="\"$1" 'index($0, name) == 1 {printf "%.0f", $3}' "$2"; }
cpu() { awk -F, -v name="\"$1" 'index($0, name) == 1 {printf "%.0f", $4}' "$2"; }
# User + system seconds of a run, as "u+s".
usersys() { awk '{printf "%.2f", $1 + $2}' "$1"; }
: > "$work/rows.txt"
round=1
while [ "$round" -le "$rounds" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  before_import=- before_save=- before_open=- before_cpu=- before_all=-
  if [ -n "${NB_BEFORE_LIBS:-}" ]; then
    LD_LIBRARY_PATH="$NB_BEFORE_LIBS" drive "$work/before.csv" "$work/before.time"
    before_import=$(field BM_TextImport/ "$work/before.csv")
    before_cpu=$(cpu BM_TextImport/ "$work/before.csv")
    before_all=$(usersys "$work/before.time")
    before_save=$(field BM_DocumentSave "$work/before.csv")
    before_open=$(field BM_DocumentOpen "$work/before.csv")
  fi
  drive "$work/ours.csv" "$work/ours.time"
  ours_import=$(field BM_TextImport/ "$work/ours.csv")
  ours_cpu=$(cpu BM_TextImport/ "$work/ours.csv")
  ours_all=$(usersys "$work/ours.time")
  ours_save=$(field BM_DocumentSave "$work/ours.csv")
  ours_open=$(field BM_DocumentOpen "$work/ours.csv")
  r_import=- r_save=- r_open=- pspp_import=-
  if [ "$have_r" = 1 ]; then
    Rscript "$here/peer.R" "$data" "$work/rows.rds" "$threads" > "$work/r.txt"
    r_import=$(ms "$(awk '/^import/ {print $2}' "$work/r.txt")")
    r_save=$(ms "$(awk '/^save/ {print $2}' "$work/r.txt")")
    r_open=$(ms "$(awk '/^open/ {print $2}' "$work/r.txt")")
  fi
  if [ "$have_pspp" = 1 ]; then
    start=$(date +%s.%N)
    pspp "$work/import.sps" > /dev/null
    pspp_import=$(ms "$(echo "$(date +%s.%N) - $start" | bc)")
  fi
  printf '%s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s\n' "$round" "$load" "$ours_import" "$ours_save" "$ours_open" \
    "$r_import" "$r_save" "$r_open" "$pspp_import" "$before_import" "$before_save" "$before_open" \
    "$ours_cpu" "$ours_all" "$before_cpu" "$before_all" >> "$work/rows.txt"
  round=$((round + 1))
done

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores, $(free -g | awk '/^Mem/ {print $2}') GB"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); data: $bytes bytes, 1,000,000 rows x 10 columns; fread threads: $threads"
echo
echo "| round | load | import ours | its thread's CPU | run's user + system | fread | fread/ours | MB/s ours | save ours | saveRDS | ratio | open ours | readRDS | ratio | save+open ratio | PSPP import | PSPP/ours |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
while read -r n load oi os oo ri rs ro pi bi bs bo oc oa bc ba; do
  mbs=$(awk -v b="$bytes" -v t="$oi" 'BEGIN {printf "%.0f", b / 1e6 / (t / 1000)}')
  both=$(awk -v a="$rs" -v b="$ro" -v c="$os" -v d="$oo" 'BEGIN {if (a != "-") printf "%.2f", (a + b) / (c + d); else print "-"}')
  echo "| $n | $load | $oi ms | $oc ms | $oa s | $ri ms | $(ratio "$ri" "$oi") | $mbs | $os ms | $rs ms | $(ratio "$rs" "$os") | $oo ms | $ro ms | $(ratio "$ro" "$oo") | $both | $pi ms | $(ratio "$pi" "$oi") |"
done < "$work/rows.txt"
if [ -n "${NB_BEFORE_LIBS:-}" ]; then
  echo
  echo "Before ($NB_BEFORE_LIBS) and after, the same rounds:"
  echo
  echo "| round | import before | after | import thread's CPU before | after | import run's user + system before | after | save before | after | open before | after |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  while read -r n load oi os oo ri rs ro pi bi bs bo oc oa bc ba; do
    echo "| $n | $bi ms | $oi ms | $bc ms | $oc ms | $ba s | $oa s | $bs ms | $os ms | $bo ms | $oo ms |"
  done < "$work/rows.txt"
fi
