#!/bin/sh
# Numbrook against R and PSPP on the same data, the same work and the same
# cores. Every row is `runs` fresh processes on each side (five unless
# given), taken in turn (ours, R, PSPP, ours, ...) so that a change of the
# machine's load reaches every side, every process pinned with taskset to
# the same cores, with data.table and our pool given the same thread count.
# Every file a job reads is read once (into the page cache) before each
# process of every side: all reads are warm, none cold. Printed: each
# side's minimum, median and maximum in ms, the faster peer's median over
# ours (above 1: Numbrook is faster) and each side's peak resident set over
# its runs (GNU time's maximum resident set of the whole process, data and
# start-up included).
#
#   import     make_data.R's file, 1,000,000 rows x 10 columns (161 MB),
#              opened as a user's file is (its character set found, the
#              columns made and tacked onto a data set):
#              BM_TextImportFileOnce / fread / PSPP's GET DATA
#   save       the imported data as a document: BM_DocumentSaveOnce /
#              saveRDS(compress = FALSE) and a sync of its file (a save is
#              done when the file is on disk; ours syncs it before it
#              replaces the old one)
#   open       that document in a process that did not write it:
#              BM_DocumentOpenOnce / readRDS
#   export     the imported data as tab-separated text, converted as a file
#              is: BM_TextExportOnce/1 / fwrite
#   formula    Ln(a) * 2 + Sqrt(b) on the imported columns a and b, into a
#              new column of the data set: BM_CompareFormula /
#              d[, r := log(a) * 2 + sqrt(b)] on fread's table
#   criteria   "a > .5 and b < .3" on the imported columns, evaluated into
#              the inclusion variable and made active: BM_CompareCriteria /
#              the logical vector a > 0.5 & b < 0.3
#   descriptives, regression, Kaplan-Meier, table, anova
#              a generated file of 1e6 rows imported (extended reals,
#              whole-number groups), the first calculation of a fresh
#              process, its analysis made and its variables given:
#              BM_FirstDescriptives / count, mean, minimum, maximum, median
#              and interquartile range of the seven reals (quantile() once
#              a column), BM_FirstRegression / summary(lm()) of y on five
#              predictors, BM_FirstKaplanMeier / survfit + survdiff by
#              group (ours has the log-rank test asked too),
#              BM_FirstContingencyTable / chisq.test(table(a, b)),
#              BM_FirstAnova / summary(aov(y ~ fa * fb)) (both the two-way
#              model with the interaction); ours is the analysis of each
#              module, the whole model calculated
#   sort by text, sort by number
#              a generated file of 1e6 rows (ten reals, a key text of 5,000
#              distinct values) imported, then sorted once by the key text
#              or by the first real, every one of the eleven columns moved
#              on both sides, ours with its undo record:
#              BM_SortImportedByText, BM_SortImportedByNumber / data.table's
#              setorderv (in place, a C-locale radix sort) / SORT CASES
#
# Each program's data are read before its clock starts, except in import
# and open. Ours is the benchmark's real time (the first calculations: its
# first_ms counter); R's its elapsed time (Sys.time). PSPP has no clock of
# its own for one command: its figure is the wall time of a whole process
# that reads the data and runs the job, less the median of processes that
# only read the same data (for import, less a process that starts and
# reads nothing); its peak resident set is the whole process's. PSPP runs
# on one thread. These are benchmarks: no test depends on them, on R or on
# PSPP, and CI only builds them.
#
# Usage: bench/compare/compare.sh [-i] [build folder] [threads] [runs] [jobs]
#   -i       install R, data.table, survival and PSPP first with apt-get (as
#            root)
#   threads  the threads of both sides (4 unless given); the processes are
#            pinned to cores 0..threads-1, or to $NB_COMPARE_CORES (a
#            taskset list) when set
#   runs     fresh processes a side for each row (at least 5)
#   jobs     the jobs to run, separated by spaces or commas (import, save,
#            open, export, formula, criteria, descriptives, regression,
#            survival, table, anova, sort, sortnumber); all when not given.
#            PSPP is left out when it is not installed or $NB_COMPARE_PSPP
#            is 0.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "-i" ]; then
  shift
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends r-base-core r-cran-data.table r-cran-survival pspp
fi
build=${1:-build}
threads=${2:-4}
runs=${3:-5}
jobs=$(echo "${4:-all}" | tr ',' ' ')
[ "$runs" -ge 5 ] || { echo "at least five runs a side" >&2; exit 2; }
cores=${NB_COMPARE_CORES:-0-$((threads - 1))}
want() {
  case " $jobs " in *" all "* | *" $1 "*) return 0 ;; esac
  return 1
}
driver="$build/bench/nb_bench"
[ -x "$driver" ] || { echo "no $driver: build the nb_bench target first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for the peak RSS" >&2; exit 2; }
command -v taskset > /dev/null || { echo "taskset (util-linux) is needed to pin the runs" >&2; exit 2; }
Rscript -e 'library(data.table); library(survival)' > /dev/null 2>&1 ||
  { echo "R with data.table and survival is needed (run with -i)" >&2; exit 2; }
pspp=0
if [ "${NB_COMPARE_PSPP:-1}" != 0 ] && command -v pspp > /dev/null; then pspp=1; fi
export NB_COMPARE_THREADS="$threads"
work=$(mktemp -d /tmp/nb_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
data="$work/rows.tsv"
first="$work/first.tsv"
sorted="$work/sort.tsv"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
started=$(date -u '+%Y-%m-%d %H:%M UTC')

if want import || want save || want open || want export || want formula || want criteria; then
  Rscript "$here/make_data.R" "$data"
fi

# ours NAME FILTER KEY [VAR=VALUE ...]: one fresh, pinned driver process
# running one benchmark once; its KEY field (ms) and peak RSS (KB) are
# added as a line to $work/NAME.ours.
# warm FILE...: each file read once, so that every side reads it from the
# page cache.
warm() {
  for f in "$@"; do
    [ -f "$f" ] && cat "$f" > /dev/null
  done
  return 0
}
ours() {
  name=$1 filter=$2 key=$3
  shift 3
  for a in "$@"; do warm "${a#*=}"; done
  env "$@" /usr/bin/time -f '%M' -o "$work/rss" taskset -c "$cores" "$driver" --benchmark_filter="$filter" \
    --benchmark_format=json 2> /dev/null > "$work/out.json" || true
  ms=$(awk -v key="\"$key\":" '$1 == key && !done {v = $2; sub(/,$/, "", v); printf "%.3f", v; done = 1}' "$work/out.json")
  if [ -z "$ms" ]; then
    echo "$name: ours gave no $key" >&2
    return 0
  fi
  echo "$ms $(tail -1 "$work/rss")" >> "$work/$name.ours"
}
# peer NAME ARGS...: one fresh, pinned Rscript running jobs.R; its "first"
# (ms) and peak RSS (KB) are added to $work/NAME.peer, its other lines kept
# in $work/NAME.rlog.
peer() {
  name=$1
  shift
  for a in "$@"; do warm "$a"; done
  /usr/bin/time -f '%M' -o "$work/rss" taskset -c "$cores" Rscript "$here/jobs.R" "$@" > "$work/out.r" 2> /dev/null || true
  ms=$(awk '$1 == "first" {printf "%.3f", $2 * 1000}' "$work/out.r")
  if [ -z "$ms" ]; then
    echo "$name: R gave no time" >&2
    return 0
  fi
  echo "$ms $(tail -1 "$work/rss")" >> "$work/$name.peer"
  awk '$1 != "first" {printf "%s %.1f\n", $1, $2 * 1000}' "$work/out.r" >> "$work/$name.rlog"
}
# pspp_job NAME FILE KIND: one fresh, pinned PSPP process reading FILE
# (KIND rows: make_data.R's; first: the first calculations'; sort: the
# sorts') and running NAME's commands (none for NAME "load"); its wall time
# (ms) and peak RSS (KB) are added to $work/NAME.pspp.
pspp_job() {
  job=$1 file=$2 kind=$3
  syntax="$work/$job.sps"
  case $kind in
    rows) vars="id F12.0 a F32.0 b F32.0 c F32.0 d F32.0 e F32.0 f F32.0 g F32.0 n F10.0 grp A24" ;;
    first) vars="y F32.0 x1 F32.0 x2 F32.0 x3 F32.0 x4 F32.0 x5 F32.0 time F12.1 censored F2.0 group F2.0 a F3.0 b F3.0" ;;
    sort) vars="x1 F12.6 x2 F12.6 x3 F12.6 x4 F12.6 x5 F12.6 x6 F12.6 x7 F12.6 x8 F12.6 x9 F12.6 x10 F12.6 key A12" ;;
  esac
  if [ "$job" = start ]; then
    echo "SHOW N." > "$syntax"
  else
    printf 'GET DATA /TYPE=TXT /FILE="%s" /ARRANGEMENT=DELIMITED /FIRSTCASE=2 /DELIMITERS="\\t" /VARIABLES=%s.\n' \
      "$file" "$vars" > "$syntax"
    case $job in
      import | load*) echo "EXECUTE." ;;
      descriptives)
        echo "DESCRIPTIVES VARIABLES=y x1 x2 x3 x4 x5 time /STATISTICS=MEAN MIN MAX."
        echo "EXAMINE VARIABLES=y x1 x2 x3 x4 x5 time /STATISTICS=NONE /PERCENTILES(25,50,75)=HAVERAGE." ;;
      regression) echo "REGRESSION /VARIABLES=x1 x2 x3 x4 x5 /DEPENDENT=y /STATISTICS=DEFAULTS." ;;
      table) echo "CROSSTABS /TABLES=a BY b /STATISTICS=CHISQ." ;;
      anova) echo "GLM y BY a b." ;;
      sort) echo "SORT CASES BY key." && echo "EXECUTE." ;;
      sortnumber) echo "SORT CASES BY x1." && echo "EXECUTE." ;;
    esac >> "$syntax"
  fi
  warm "$file"
  if /usr/bin/time -f '%e %M' -o "$work/rss" taskset -c "$cores" pspp -O format=txt -o "$work/out.txt" "$syntax" \
    > /dev/null 2>&1 && ! grep -q '^error:' "$work/out.txt"; then
    awk '{printf "%.3f %s\n", $1 * 1000, $2}' "$work/rss" >> "$work/$job.pspp"
  else
    echo "$job: PSPP failed" >&2
  fi
}
# both NAME "OURS ARGS" "PEER ARGS" [FILE KIND]: the runs of one row, in
# turn; with FILE and KIND, PSPP runs the job too, with as many processes
# that only read FILE (its baseline).
both() {
  name=$1
  i=0
  while [ $i -lt "$runs" ]; do
    eval "ours $name $2"
    eval "peer $name $3"
    if [ "$pspp" = 1 ] && [ -n "${4:-}" ]; then
      pspp_job "$name" "$4" "$5"
      if [ "$name" = import ]; then pspp_job start "" none; else pspp_job "load$5" "$4" "$5"; fi
    fi
    i=$((i + 1))
  done
}

if want import; then both import "'BM_TextImportFileOnce/' real_time NB_IMPORT_FILE=$data" "import $data" "$data" rows; fi
if want save || want open; then
  both save "'BM_DocumentSaveOnce/' real_time NB_IMPORT_FILE=$data NB_DOCUMENT_FILE=$work/rows.nbd" \
    "save $data $work/rows.rds"
fi
if want open; then
  both open "'BM_DocumentOpenOnce/' real_time NB_DOCUMENT_FILE=$work/rows.nbd NB_DOCUMENT_OPEN_ONLY=1" \
    "open $work/rows.rds"
fi
if want export; then
  both export "'BM_TextExportOnce/1/' real_time NB_IMPORT_FILE=$data NB_EXPORT_FILE=$work/ours.tsv" \
    "export $data $work/r.tsv"
fi
rm -f "$work/ours.tsv" "$work/r.tsv" "$work/rows.nbd" "$work/rows.rds"
if want formula; then both formula "'BM_CompareFormula/' real_time NB_IMPORT_FILE=$data" "formula $data"; fi
if want criteria; then both criteria "'BM_CompareCriteria/' real_time NB_IMPORT_FILE=$data" "criteria $data"; fi
# The first calculations' file is written by our process (the same values
# each time) before R reads it.
first_job() {
  want "$1" || return 0
  [ -f "$first" ] || env NB_FIRST_CALC_DATA="$first" "$driver" --benchmark_filter='BM_FirstDescriptives' > /dev/null 2>&1
  if [ "$1" = survival ]; then
    both "$1" "'$2' first_ms NB_FIRST_CALC_DATA=$first" "$3 $first"
  else
    both "$1" "'$2' first_ms NB_FIRST_CALC_DATA=$first" "$3 $first" "$first" first
  fi
}
first_job descriptives BM_FirstDescriptives summary
first_job regression BM_FirstRegression lm
first_job survival BM_FirstKaplanMeier survival
first_job table BM_FirstContingencyTable table
first_job anova BM_FirstAnova aov
if want sort || want sortnumber; then
  [ -f "$sorted" ] || env NB_SORT_DATA="$sorted" "$driver" --benchmark_filter='BM_SortImportedByText' > /dev/null 2>&1
fi
if want sort; then both sort "'BM_SortImportedByText/' real_time NB_SORT_DATA=$sorted" "sort $sorted key" "$sorted" sort; fi
if want sortnumber; then
  both sortnumber "'BM_SortImportedByNumber/' real_time NB_SORT_DATA=$sorted" "sort $sorted x1" "$sorted" sort
fi

# stats FILE [LESS]: the minimum, median and maximum of the first column,
# each less LESS.
median() {
  [ -s "$1" ] || { echo "-"; return 0; }
  sort -n "$1" | awk '{v[NR] = $1} END {printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
stats() {
  [ -s "$1" ] || { echo "- - -"; return 0; }
  sort -n "$1" | awk -v less="${2:-0}" '{v[NR] = $1 - less}
    END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f %.1f", v[1], m, v[NR]}'
}
peak() { [ -s "$1" ] && awk '$2 > m {m = $2} END {printf "%.0f MB", m / 1024}' "$1" || echo "-"; }
row() {
  name=$1 label=$2 base=${3:-}
  want "$name" || return 0
  less=0
  [ -n "$base" ] && less=$(median "$work/$base.pspp")
  [ "$less" = - ] && less=0
  set -- $(stats "$work/$name.ours") $(stats "$work/$name.peer") $(stats "$work/$name.pspp" "$less")
  ratio=$(awk -v a="$2" -v b="$5" -v c="$8" 'BEGIN {
    best = b; if (best == "-" || (c != "-" && c + 0 > 0 && c + 0 < best + 0)) best = c
    if (a != "-" && best != "-" && a > 0) printf "%.2f", best / a; else print "-"}')
  echo "| $label | $1 / $2 / $3 | $4 / $5 / $6 | $7 / $8 / $9 | $ratio | $(peak "$work/$name.ours") | $(peak "$work/$name.peer") | $(peak "$work/$name.pspp") |"
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc --all) cores, $(free -g | awk '/^Mem/ {print $2}') GB;" \
  "runs pinned to cores $cores, $threads threads a side (PSPP one), $runs fresh processes a side a row, files read warm"
echo "started $started, load average $load_start; ended $(date -u '+%H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$(Rscript -e 'cat(R.version.string, "with data.table", as.character(packageVersion("data.table")), "and survival", as.character(packageVersion("survival")))')"
[ "$pspp" = 1 ] && pspp --version 2> /dev/null | head -1
echo
echo "| job | Numbrook min / median / max, ms | R min / median / max, ms | PSPP min / median / max, ms | faster peer / ours (medians) | our peak RSS | R's peak RSS | PSPP's peak RSS |"
echo "|---|---|---|---|---|---|---|---|"
row import "import, 161 MB" start
row save "save (R: saveRDS + sync)"
row open "open, fresh process"
row export "export"
row formula "formula into a new column"
row criteria "criteria, imported columns"
row descriptives "descriptives, first" loadfirst
row regression "regression, first" loadfirst
row survival "Kaplan-Meier with log-rank, first"
row table "10 x 5 table, first" loadfirst
row anova "anova 10 x 5, first" loadfirst
row sort "sort by text" loadsort
row sortnumber "sort by number" loadsort
if want save && [ -s "$work/save.rlog" ]; then
  echo
  echo "R's save before its file was synced (ms): $(awk '{printf "%s ", $2}' "$work/save.rlog")"
fi
