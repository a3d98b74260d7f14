#!/usr/bin/env bash
# Runs every test that drives the real window (a virtual X server, xdotool
# or the SDL2 display) in the normal and the sanitizer build, ROUNDS times
# over, pinned to a few cores that are kept busy meanwhile. A test that
# checks a state before it is reached, or waits by time, fails here long
# before it fails in CI; none may fail.
#
#   scripts/window_tests_under_load.sh [-b BUILDS] [-c CORES] [-l MORE] [ROUNDS]
#
#   ROUNDS  rounds of the builds (10 unless told)
#   -b      the build folders, separated by commas (build,build-asan unless
#           told)
#   -c      the cores the tests run on, as taskset lists them (0,1 unless
#           told); ctest runs as many tests at once as there are cores here
#   -l      cores to load besides those (none unless told; "all" loads every
#           core of the machine)
#
# Only the cores named are loaded, so the rest of the machine goes on with
# its own work. The builds must exist (scripts/setup.sh test makes them).
# The load is stress-ng, one CPU stressor a loaded core, when it is
# installed, else one busy shell loop a core. Prints a line for each round
# and build, and the totals at the end; exits non-zero when any test failed
# (its output is kept in the log named).
set -uo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [-b BUILDS] [-c CORES] [-l MORE_CORES|all] [ROUNDS]" >&2; exit 2; }
cores=0,1
more=
builds=(build build-asan)
while getopts b:c:l: opt; do
  case $opt in
    b) IFS=, read -ra builds <<<"$OPTARG" ;;
    c) cores=$OPTARG ;;
    l) more=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
rounds=${1:-10}
[[ $rounds =~ ^[0-9]+$ ]] || usage

# Expands a taskset list (0,2-3) into one core a line.
expand() {
  local part from to
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    [[ $part =~ ^([0-9]+)(-([0-9]+))?$ ]] || { echo "not a list of cores: $1" >&2; exit 2; }
    from=${BASH_REMATCH[1]} to=${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}
    for ((c = from; c <= to; c++)); do echo "$c"; done
  done
}
test_cores=($(expand "$cores")) || exit 2
[ "$more" = all ] && more="0-$(($(nproc) - 1))"
load_cores=($( { printf '%s\n' "${test_cores[@]}"; if [ -n "$more" ]; then expand "$more"; fi; } | sort -nu)) || exit 2
load_list=$(IFS=,; echo "${load_cores[*]}")
jobs=${#test_cores[@]}

# The real-window tests: the scripts that start a virtual X server and the
# test suites whose fixtures open the SDL2 display on one.
pattern='^(pictures_hand|program_(hand_.*|.*_window)|numbrook_(desktop|.*_window.*))$'
pattern+='|^(FormulaWindowScreen|DrawPaletteTest|DialogScreen|X11SelectionTest|SdlDisplayTest|SheetScreenTest'
pattern+='|Desktop|SecondStart|PlotsOnScreenTest)\.'

for b in "${builds[@]}"; do
  [ -f "$b/CTestTestfile.cmake" ] || { echo "no $b: run scripts/setup.sh test first" >&2; exit 2; }
done

log=$(mktemp "${TMPDIR:-/tmp}/nb_window_load.XXXXXX")
load=()
# Each load runs in a process group of its own, so stopping it stops every
# stressor it forked and nothing else.
stop_load() {
  local p
  # A load just started may not have its own group yet.
  for p in "${load[@]}"; do kill -TERM -- "-$p" 2>/dev/null || kill -TERM "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_load EXIT
trap 'exit 130' INT TERM
if command -v stress-ng >/dev/null 2>&1; then
  setsid stress-ng --cpu "${#load_cores[@]}" --taskset "$load_list" --timeout 0 >/dev/null 2>&1 &
  load+=($!)
  how=stress-ng
else
  for c in "${load_cores[@]}"; do
    setsid taskset -c "$c" bash -c 'while :; do :; done' &
    load+=($!)
  done
  how="busy loops"
fi
echo "tests on cores $cores ($jobs at once), $how loading cores $load_list; log $log"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
ran=0
start=$SECONDS
for ((r = 1; r <= rounds; r++)); do
  for b in "${builds[@]}"; do
    round_start=$SECONDS
    out=$(taskset -c "$cores" ctest --test-dir "$b" -R "$pattern" -j "$jobs" --output-on-failure 2>&1)
    echo "$out" >>"$log"
    summary=$(grep -E '^[0-9]+% tests passed' <<<"$out" | tail -1)
    total=$(sed -n 's/.* out of \([0-9]*\)$/\1/p' <<<"$summary")
    bad=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' <<<"$summary")
    ran=$((ran + ${total:-0}))
    failed=$((failed + ${bad:-0}))
    [ -n "$summary" ] || { failed=$((failed + 1)); summary="no summary: see $log"; }
    echo "round $r, $b: $summary ($((SECONDS - round_start)) s, load average $(cut -d' ' -f1 /proc/loadavg))"
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' <<<"$out" | sed 's/^/  /'
  done
done
echo "$((ran - failed)) passed, $failed failed ($rounds rounds of ${builds[*]} in $((SECONDS - start)) s; log $log)"
[ "$failed" -eq 0 ]
