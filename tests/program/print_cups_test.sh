#!/bin/sh
# Printing through a print server of the test's own: a private cupsd (its
# own configuration, spool and socket under the test's folder, no root
# service touched) with four queues whose printer writes a PDF file
# through the server's filters (pdf_printer.ppd; the filters make the
# copies): NB_Sheet, NB_Pages and NB_View, and NB_Refusing, which refuses
# jobs. The
# program, told the server by CUPS_SERVER, prints through its job dialog
# (print_to_printer.script); once the server has finished the jobs, each
# printer's pages, drawn by pdftoppm, must be the pages the same print to
# a PDF file gave, the data set's twice over for its two copies, and its
# second page alone for the page range 2 to 2.
# Arguments: cmake, the program, tests/program, a scratch folder,
# tests/data. Exit 77 (skipped) only when no cupsd can be started.
set -u
CMAKE=$1 EXE=$2 SRC=$3 WORK=$4 DATA=$5

skip() {
  echo "skipped: $1" >&2
  exit 77
}
fail() {
  echo "FAIL: $1" >&2
  exit 1
}

CUPSD=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$CUPSD" ] || skip "cupsd is not installed (Debian package cups)"
for tool in lpadmin cupsreject lpstat; do
  command -v $tool >/dev/null || [ -x /usr/sbin/$tool ] || skip "$tool is not installed"
done
PATH=$PATH:/usr/sbin
export PATH

rm -rf "$WORK"
CUPS=$WORK/cups
mkdir -p "$CUPS/root" "$CUPS/spool" "$CUPS/cache" "$CUPS/state" "$CUPS/log" "$WORK/printed"
# The server's filters and backends may run as another user (lp when the
# server runs as root): they must reach the printed folder and write there.
chmod 755 "$WORK" "$CUPS"
chmod 777 "$WORK/printed"
cat >"$CUPS/root/cups-files.conf" <<CONF
ServerRoot $CUPS/root
RequestRoot $CUPS/spool
CacheDir $CUPS/cache
StateDir $CUPS/state
ErrorLog $CUPS/log/error_log
AccessLog $CUPS/log/access_log
PageLog $CUPS/log/page_log
FileDevice Yes
CONF
cat >"$CUPS/root/cupsd.conf" <<CONF
Listen $CUPS/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
"$CUPSD" -f -c "$CUPS/root/cupsd.conf" -s "$CUPS/root/cups-files.conf" >"$CUPS/log/stdout" 2>&1 &
CUPSD_PID=$!
trap 'kill $CUPSD_PID 2>/dev/null; wait $CUPSD_PID 2>/dev/null' EXIT
CUPS_SERVER=$CUPS/cups.sock
export CUPS_SERVER
# The server is up when it answers; it ends at once when it cannot start.
tries=0
until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
  kill -0 $CUPSD_PID 2>/dev/null || skip "cupsd could not be started: $(cat "$CUPS/log/stdout" "$CUPS/log/error_log" 2>/dev/null)"
  tries=$((tries + 1))
  [ $tries -lt 300 ] || skip "cupsd does not answer on its socket"
  sleep 0.1
done

for queue in Sheet Pages View Refusing; do
  lpadmin -p NB_$queue -E -v "file://$WORK/printed/$queue.pdf" -P "$SRC/pdf_printer.ppd" 2>"$CUPS/log/lpadmin" ||
    fail "the queue NB_$queue could not be added: $(cat "$CUPS/log/lpadmin")"
done
cupsreject NB_Refusing || fail "NB_Refusing could not be set to refuse jobs"

"$CMAKE" -DEXE="$EXE" -DSCRIPT="$SRC/print_to_printer.script" -DWORK="$WORK/run" -DDATA="$DATA" \
  -DEXPECTED="$SRC/print_to_printer.expected" -DSTATUS=0 -DMODULES="Graph|UserFunc" -DCUPS_SERVER="$CUPS_SERVER" \
  -P "$SRC/run_program.cmake" || fail "the program's run"

# The jobs are done when the server lists none not completed.
tries=0
while [ -n "$(lpstat -o 2>/dev/null)" ]; do
  tries=$((tries + 1))
  [ $tries -lt 1200 ] || fail "the print jobs did not finish: $(lpstat -o)"
  sleep 0.1
done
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
