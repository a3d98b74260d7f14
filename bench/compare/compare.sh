#!/bin/sh
# Numbrook against R on the same data and the same machine, every job in a
# fresh process on both sides, printed as one table: our time, R's, R's over
# ours (above 1: Numbrook is faster) and each process's peak resident set.
#
#   import     a tab-separated file of 1,000,000 rows x 10 columns (161 MB)
#              with the given threads: BM_TextImport / fread
#   save       the imported data as a document: BM_DocumentSave /
#              saveRDS(compress = FALSE) and a sync of its file (a save
#              is done when the file is on disk; ours syncs it before it
#              replaces the old file); saveRDS alone is printed under the
#              table
#   open       that document in a process that did not write it:
#              BM_DocumentOpenOnce / readRDS
#   export     the imported data as tab-separated text: BM_TextExport/1 /
#              fwrite with the same threads
#   formula    Ln(a) * 2 + Sqrt(b) into a column of 1e6 doubles:
#              BM_LnSqrtBlocks / log(a) * 2 + sqrt(b)
#   criteria   "a > .5 and b < .3" made the active criteria of 1e6 rows of
#              doubles: BM_CriteriaMadeActive / the logical vector
#              a > 0.5 & b < 0.3
#   descriptives, regression, Kaplan-Meier, table
#              on a generated file of 1e6 rows imported (extended reals,
#              whole-number groups): BM_FirstDescriptives (count, mean,
#              extremes, median and interquartile range of seven reals) /
#              summary(), BM_FirstRegression (y on five
#              predictors) / lm, BM_FirstKaplanMeier (two groups, log-rank)
#              / survfit + survdiff, BM_FirstContingencyTable (10 x 5) /
#              chisq.test(table(a, b)), BM_FirstAnova (y on the factors
#              a and b with their interaction, the engine alone: no
#              analysis object) / summary(aov(y ~ fa * fb)), the factors
#              made before R's clock; the analysis made with its
#              settings, its first calculation (its variables given to its
#              results, all it sets up included: the set-up is what this
#              costs over the repeat) and a repeat after its results are
#              tossed
#   sort by text
#              a generated file of 1e6 rows (ten reals, a key text of 5,000
#              distinct values) imported, then sorted by the key once, its
#              undo record included: BM_SortImportedByText / the faster of
#              data.table's setorder (in place) and d[order(key)] (a sorted
#              copy), both C-locale radix sorts
#
# Ours is Google Benchmark's real time (formula and criteria: the median of
# five repetitions; the first calculations: the benchmark's own counters),
# R's its elapsed time (formula and criteria: user + system of ten passes,
# the median of seven; R runs them on one thread). Each program's data are
# read before its clock starts, except in import and open. Peak RSS is the
# whole process's (GNU time's maximum resident set), data and start-up
# included. These are benchmarks: no test depends on them or on R.
#
# Usage: bench/compare/compare.sh [-i] [build folder] [threads] [jobs]
#   -i    install R and data.table first with apt-get (as root)
#   jobs  the jobs to run, separated by spaces or commas (import, save, open,
#         export, formula, criteria, descriptives, regression, survival,
#         table, anova, sort); all when not given. Only their rows are
#         printed: a change to one job is timed without the others.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "-i" ]; then
  shift
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends r-base-core r-cran-data.table r-cran-survival
fi
build=${1:-build}
threads=${2:-4}
jobs=$(echo "${3:-all}" | tr ',' ' ')
# want JOB: whether JOB is among those asked for.
want() {
  case " $jobs " in *" all "* | *" $1 "*) return 0 ;; esac
  return 1
}
driver="$build/bench/nb_bench"
[ -x "$driver" ] || { echo "no $driver: build the nb_bench target first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for the peak RSS" >&2; exit 2; }
Rscript -e 'library(data.table); library(survival)' > /dev/null 2>&1 ||
  { echo "R with data.table and survival is needed (run with -i)" >&2; exit 2; }
work=$(mktemp -d /tmp/nb_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
data="$work/rows.tsv"
first="$work/first.tsv"
sorted="$work/sort.tsv"

# The import data: an id, seven reals printed to 15 significant digits, a
# count and a text with five levels.
if want import || want save || want open || want export; then
  Rscript "$here/make_data.R" "$data"
fi

# ours NAME FILTER [VAR=VALUE ...]: one driver process, its JSON report in
# $work/NAME.json and its peak RSS (KB) in $work/NAME.rss.
ours() {
  name=$1 filter=$2
  shift 2
  env "$@" /usr/bin/time -f '%M' -o "$work/$name.rss" "$driver" --benchmark_filter="$filter" \
    --benchmark_format=json 2> /dev/null > "$work/$name.json"
}
# ours_median NAME FILTER: the same, five repetitions reported as aggregates.
ours_median() {
  /usr/bin/time -f '%M' -o "$work/$1.rss" "$driver" --benchmark_filter="$2" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2> /dev/null > "$work/$1.json"
}
# A field of the report (the first benchmark or the median aggregate), in ms;
# these read nothing of a job that was not run.
field() {
  [ -f "$work/$1.json" ] || return 0
  awk -v key="\"$2\":" '
    /"aggregate_name": "(mean|stddev|cv)"/ {skip = 1}
    /"aggregate_name": "median"/ {skip = 0}
    $1 == key && !skip && !done {v = $2; sub(/,$/, "", v); printf "%.1f", v; done = 1}' "$work/$1.json"
}
rss() { [ ! -f "$work/$1.rss" ] || awk '{printf "%.0f", $1 / 1024}' "$work/$1.rss"; }
# peer NAME ARGS...: one R process; its "first" and "repeat" seconds into
# $work/NAME.r, its peak RSS into $work/NAME.rrss.
peer() {
  name=$1
  shift
  /usr/bin/time -f '%M' -o "$work/$name.rrss" Rscript "$here/jobs.R" "$@" > "$work/$name.r"
}
peer_ms() { [ ! -f "$work/$1.r" ] || awk -v key="$2" '$1 == key {printf "%.1f", $2 * 1000}' "$work/$1.r"; }
peer_rss() { [ ! -f "$work/$1.rrss" ] || awk '{printf "%.0f", $1 / 1024}' "$work/$1.rrss"; }

if want import; then
  ours import 'BM_TextImport/' NB_IMPORT_FILE="$data" NB_IMPORT_THREADS="$threads"
  peer import import "$data" "$threads"
fi
# Open reads the document save wrote.
if want save || want open; then
  ours save 'BM_DocumentSave' NB_IMPORT_FILE="$data" NB_DOCUMENT_FILE="$work/rows.nbd"
  peer save save "$data" "$work/rows.rds"
fi
if want open; then
  ours open 'BM_DocumentOpenOnce' NB_DOCUMENT_FILE="$work/rows.nbd" NB_DOCUMENT_OPEN_ONLY=1
  peer open open "$work/rows.rds"
fi
if want export; then
  ours export 'BM_TextExport/1' NB_IMPORT_FILE="$data" NB_EXPORT_FILE="$work/ours.tsv"
  peer export export "$data" "$work/r.tsv" "$threads"
fi
rm -f "$work/ours.tsv" "$work/r.tsv" "$work/rows.nbd" "$work/rows.rds"
if want formula; then
  ours_median formula 'BM_LnSqrtBlocks$'
  peer formula formula
fi
if want criteria; then
  ours_median criteria 'BM_CriteriaMadeActive$'
  peer criteria criteria
fi
# The first descriptives write the generated file the next four read.
if want descriptives || want regression || want survival || want table || want anova; then
  ours descriptives 'BM_FirstDescriptives' NB_FIRST_CALC_DATA="$first"
fi
if want descriptives; then peer descriptives summary "$first"; fi
if want regression; then
  ours regression 'BM_FirstRegression'
  peer regression lm "$first"
fi
if want survival; then
  ours survival 'BM_FirstKaplanMeier'
  peer survival survival "$first"
fi
if want table; then
  ours table 'BM_FirstContingencyTable'
  peer table table "$first"
fi
if want anova; then
  ours anova 'BM_FirstAnova'
  peer anova aov "$first"
fi
if want sort; then
  ours sort 'BM_SortImportedByText' NB_SORT_DATA="$sorted"
  peer sort sort "$sorted"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "" && b != "" && b > 0) printf "%.2f", a / b; else print "-"}'; }
unit() { if [ -n "$1" ]; then echo "$1 $2"; else echo "-"; fi; }
row() { echo "| $1 | $(unit "$2" ms) | $(unit "$3" ms) | $(ratio "$3" "$2") | $(unit "$4" MB) | $(unit "$5" MB) |"; }
# job_row JOB ROW...: the row, when JOB was run.
job_row() {
  if want "$1"; then
    shift
    row "$@"
  fi
}

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc --all) cores ($(nproc) for this run), $(free -g | awk '/^Mem/ {print $2}') GB;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $(Rscript -e 'cat(R.version.string, "with data.table", as.character(packageVersion("data.table")))');" \
  "threads for import and export: $threads"
echo
echo "| job | Numbrook | R | R / ours | our peak RSS | R's peak RSS |"
echo "|---|---|---|---|---|---|"
job_row import "import, 161 MB" "$(field import real_time)" "$(peer_ms import first)" "$(rss import)" "$(peer_rss import)"
job_row save "save" "$(field save real_time)" "$(peer_ms save first)" "$(rss save)" "$(peer_rss save)"
job_row open "open, fresh process" "$(field open real_time)" "$(peer_ms open first)" "$(rss open)" "$(peer_rss open)"
job_row export "export" "$(field export real_time)" "$(peer_ms export first)" "$(rss export)" "$(peer_rss export)"
job_row formula "formula, doubles" "$(field formula real_time)" "$(peer_ms formula first)" "$(rss formula)" "$(peer_rss formula)"
job_row criteria "criteria, doubles" "$(field criteria real_time)" "$(peer_ms criteria first)" "$(rss criteria)" "$(peer_rss criteria)"
job_row descriptives "descriptives, analysis made" "$(field descriptives make_ms)" "" "$(rss descriptives)" ""
job_row descriptives "descriptives, first" "$(field descriptives first_ms)" "$(peer_ms descriptives first)" "$(rss descriptives)" "$(peer_rss descriptives)"
job_row descriptives "descriptives, repeat" "$(field descriptives repeat_ms)" "$(peer_ms descriptives repeat)" "" ""
job_row regression "regression, analysis made" "$(field regression make_ms)" "" "$(rss regression)" ""
job_row regression "regression, first" "$(field regression first_ms)" "$(peer_ms regression first)" "$(rss regression)" "$(peer_rss regression)"
job_row regression "regression, repeat" "$(field regression repeat_ms)" "$(peer_ms regression repeat)" "" ""
job_row survival "Kaplan-Meier, analysis made" "$(field survival make_ms)" "" "$(rss survival)" ""
job_row survival "Kaplan-Meier, first" "$(field survival first_ms)" "$(peer_ms survival first)" "$(rss survival)" "$(peer_rss survival)"
job_row survival "Kaplan-Meier, repeat" "$(field survival repeat_ms)" "$(peer_ms survival repeat)" "" ""
job_row table "10 x 5 table, analysis made" "$(field table make_ms)" "" "$(rss table)" ""
job_row table "10 x 5 table, first" "$(field table first_ms)" "$(peer_ms table first)" "$(rss table)" "$(peer_rss table)"
job_row table "10 x 5 table, repeat" "$(field table repeat_ms)" "$(peer_ms table repeat)" "" ""
job_row anova "anova 10 x 5, first" "$(field anova first_ms)" "$(peer_ms anova first)" "$(rss anova)" "$(peer_rss anova)"
job_row anova "anova 10 x 5, repeat" "$(field anova repeat_ms)" "$(peer_ms anova repeat)" "" ""
job_row sort "sort by text" "$(field sort real_time)" "$(peer_ms sort first)" "$(rss sort)" "$(peer_rss sort)"
if want save; then
  echo
  echo "R's save: $(peer_ms save unsynced) ms before its file was synced"
fi
if want sort; then
  echo
  echo "R's sort: setorder $(peer_ms sort setorder) ms, d[order(key)] $(peer_ms sort order) ms"
fi
