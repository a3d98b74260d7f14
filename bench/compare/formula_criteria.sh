#!/bin/sh
# A formula column and a criteria made active, Numbrook against R on the
# same machine, run alternately (ours, R, ours ...), one million rows of
# uniform doubles:
#
#   formula   Ln(a) * 2 + Sqrt(b) into a double column (BM_LnSqrtBlocks);
#             R: log(a) * 2 + sqrt(b)
#   criteria  "x > 2 and y < 5" evaluated into the inclusion variable and
#             made the data set's active criteria (BM_CriteriaMadeActive);
#             R: subset(d, a > 0.5 & b < 0.3)
#
# Ours: the benchmark driver's real time, the median of five repetitions
# (the passes run on several threads, so the calling thread's CPU time,
# printed beside it, understates the work). R: user + system time of ten
# passes, the median of seven timings (R runs them on one thread, so this is
# its real time on an idle machine). The ratio is R's time over our real
# time, so a ratio above 1 means Numbrook is faster.
# These are benchmarks: no test depends on them or on R.
#
# Usage: bench/compare/formula_criteria.sh [build folder] [rounds]
# With NB_BEFORE_LIBS naming a folder that holds an older libnumbrook.so
# (and the plug-in folder and resource files beside it), the driver is also
# run against that library in every round, so that a change can be measured
# before and after in the same run.
set -eu
build=${1:-build}
rounds=${2:-3}
driver="$build/bench/nb_bench"
[ -x "$driver" ] || { echo "no $driver: build the nb_bench target first" >&2; exit 2; }
command -v Rscript > /dev/null 2>&1 || { echo "Rscript is needed (apt-get install r-base-core)" >&2; exit 2; }
work=$(mktemp -d /tmp/nb_formula_compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

cat > "$work/peer.R" <<'R'
set.seed(60)
n <- 1e6
a <- runif(n); b <- runif(n)
d <- data.frame(a = a, b = b)
cpu <- function(expr) {
  times <- replicate(7, {
    t <- system.time(for (i in 1:10) eval(expr))
    (t[["user.self"]] + t[["sys.self"]]) / 10
  })
  median(times) * 1000
}
cat("formula", cpu(quote(r <- log(a) * 2 + sqrt(b))), "\n")
cat("criteria", cpu(quote(s <- subset(d, a > 0.5 & b < 0.3))), "\n")
R

# The median real (column 3) or CPU (column 4) time (ms) of a benchmark in
# the driver's CSV output.
median_ms() { awk -F, -v name="\"$1_median\"" '$1 == name {printf "%.1f", $3}' "$2"; }
median_cpu() { awk -F, -v name="\"$1_median\"" '$1 == name {printf "%.1f", $4}' "$2"; }
# One run per benchmark: the CSV report wants the same counters in every row.
drive() {
  : > "$1"
  for name in BM_LnSqrtBlocks BM_CriteriaMadeActive; do
    "$driver" --benchmark_filter="$name\$" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_format=csv 2> /dev/null >> "$1"
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b; else print "-"}'; }

: > "$work/rows.txt"
round=1
while [ "$round" -le "$rounds" ]; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  before_formula=- before_criteria=-
  if [ -n "${NB_BEFORE_LIBS:-}" ]; then
    LD_LIBRARY_PATH="$NB_BEFORE_LIBS" drive "$work/before.csv"
    before_formula=$(median_ms BM_LnSqrtBlocks "$work/before.csv")
    before_criteria=$(median_ms BM_CriteriaMadeActive "$work/before.csv")
  fi
  drive "$work/ours.csv"
  ours_formula=$(median_ms BM_LnSqrtBlocks "$work/ours.csv")
  ours_criteria=$(median_ms BM_CriteriaMadeActive "$work/ours.csv")
  cpu_formula=$(median_cpu BM_LnSqrtBlocks "$work/ours.csv")
  cpu_criteria=$(median_cpu BM_CriteriaMadeActive "$work/ours.csv")
  Rscript "$work/peer.R" > "$work/r.txt"
  r_formula=$(awk '/^formula/ {printf "%.1f", $2}' "$work/r.txt")
  r_criteria=$(awk '/^criteria/ {printf "%.1f", $2}' "$work/r.txt")
  printf '%s %s %s %s %s %s %s %s %s %s\n' "$round" "$load" "$ours_formula" "$r_formula" "$ours_criteria" "$r_criteria" \
    "$before_formula" "$before_criteria" "$cpu_formula" "$cpu_criteria" >> "$work/rows.txt"
  round=$((round + 1))
done

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); 1,000,000 rows; ms (ours: real time, and the calling thread's CPU time)"
echo
echo "| round | load | formula ours | ours CPU | R | R / ours | criteria made active ours | ours CPU | R subset() | R / ours | formula before | criteria before |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
while read -r n load of rf oc rc bf bc cf cc; do
  echo "| $n | $load | $of | $cf | $rf | $(ratio "$rf" "$of") | $oc | $cc | $rc | $(ratio "$rc" "$oc") | $bf | $bc |"
done < "$work/rows.txt"
