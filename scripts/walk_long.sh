#!/bin/sh
# The long run of the seeded walks (tests/program/walker.py): SEQUENCES
# walks of STEPS steps each from SEED, through the views (every display
# kind of the analysis browser in turn) and the data sheet, with the
# program of BUILD (build unless told; build-asan walks the sanitizer
# build). Each walk that fails or loses its way leaves its script under
# the work folder's failed/; the counts are printed at the end.
#
#   scripts/walk_long.sh SEED SEQUENCES STEPS [BUILD]
set -u
cd "$(dirname "$0")/.."
[ $# -ge 3 ] || { echo "usage: $0 SEED SEQUENCES STEPS [BUILD]" >&2; exit 2; }
seed=$1 sequences=$2 steps=$3 build=${4:-build}
exe=$build/bin/numbrook
[ -x "$exe" ] || { echo "no program at $exe: build it first" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/nb_walk.XXXXXX")
status=0
sheet=$((sequences / 4))
[ "$sheet" -ge 1 ] || sheet=1
python3 tests/program/walker.py --exe "$exe" --work "$work/views" --mode views --seed "$seed" \
  --sequences "$((sequences - sheet))" --steps "$steps" || status=1
python3 tests/program/walker.py --exe "$exe" --work "$work/sheet" --mode sheet --seed "$seed" \
  --sequences "$sheet" --steps "$steps" || status=1
echo "runs and failed scripts kept in $work"
exit $status
