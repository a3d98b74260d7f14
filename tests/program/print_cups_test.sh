#!/bin/sh
# Printing through a print server of the test's own (print_server.sh) with
# four queues whose printer writes a PDF file: NB_Sheet, NB_Pages and
# NB_View, and NB_Refusing, which refuses jobs. The
# program, told the server by CUPS_SERVER, prints through its job dialog
# (print_to_printer.script); once the server has finished the jobs, each
# printer's pages, drawn by pdftoppm, must be the pages the same print to
# a PDF file gave, the data set's twice over for its two copies, and its
# second page alone for the page range 2 to 2.
# Arguments: cmake, the program, tests/program, a scratch folder,
# tests/data. Exit 77 (skipped) only when no cupsd can be started.
set -u
CMAKE=$1 EXE=$2 SRC=$3 WORK=$4 DATA=$5

fail() {
  echo "FAIL: $1" >&2
  exit 1
}

. "$SRC/print_server.sh"
rm -rf "$WORK"
mkdir -p "$WORK/printed"
chmod 755 "$WORK"
start_print_server "$WORK/cups"
trap 'kill $CUPSD_PID 2>/dev/null; wait $CUPSD_PID 2>/dev/null' EXIT
for queue in Sheet Pages View Refusing; do
  add_pdf_queue NB_$queue "$WORK/printed/$queue.pdf"
done
cupsreject NB_Refusing || fail "NB_Refusing could not be set to refuse jobs"

"$CMAKE" -DEXE="$EXE" -DSCRIPT="$SRC/print_to_printer.script" -DWORK="$WORK/run" -DDATA="$DATA" \
  -DEXPECTED="$SRC/print_to_printer.expected" -DSTATUS=0 -DMODULES="Graph|UserFunc" -DCUPS_SERVER="$CUPS_SERVER" \
  -P "$SRC/run_program.cmake" || fail "the program's run"

wait_print_jobs
completed=$(lpstat -W completed -o | wc -l)
[ "$completed" -eq 3 ] || fail "the server completed $completed jobs, not 3: $(lpstat -W completed -o)"
[ ! -e "$WORK/printed/Refusing.pdf" ] || fail "the refusing printer printed"

pages() { pdfinfo "$1" | sed -n 's/^Pages: *//p'; }
# Draws one page of a PDF as a PPM file.
draw() { pdftoppm -r 72 -f "$2" -l "$2" "$1" >"$3" || fail "pdftoppm could not draw page $2 of $1"; }
same_page() {
  draw "$1" "$2" "$WORK/a.ppm"
  draw "$3" "$4" "$WORK/b.ppm"
  cmp -s "$WORK/a.ppm" "$WORK/b.ppm" || fail "page $2 of $1 differs from page $4 of $3"
}

sheet=$WORK/run/Sheet.pdf view=$WORK/run/View.pdf
n=$(pages "$sheet")
[ "$(pages "$WORK/printed/Sheet.pdf")" = $((2 * n)) ] || fail "the data set's printer made $(pages "$WORK/printed/Sheet.pdf") pages, not two copies of $n"
same_page "$sheet" 1 "$WORK/printed/Sheet.pdf" 1
same_page "$sheet" "$n" "$WORK/printed/Sheet.pdf" $((2 * n))
[ "$n" -ge 2 ] || fail "the data set printed on $n page, the page range needs two"
[ "$(pages "$WORK/printed/Pages.pdf")" = 1 ] || fail "pages 2 to 2 made $(pages "$WORK/printed/Pages.pdf") pages"
same_page "$sheet" 2 "$WORK/printed/Pages.pdf" 1
n=$(pages "$view")
[ "$(pages "$WORK/printed/View.pdf")" = "$n" ] || fail "the view's printer made $(pages "$WORK/printed/View.pdf") pages, not $n"
i=1
while [ $i -le "$n" ]; do
  same_page "$view" $i "$WORK/printed/View.pdf" $i
  i=$((i + 1))
done
echo "printed through the server as to PDF files"
