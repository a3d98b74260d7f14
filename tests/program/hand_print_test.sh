#!/bin/sh
# Printing to a printer by hand in the real window, on a virtual X server,
# with a print server of the test's own (print_server.sh): a new data set
# with 7 typed in its first cell is printed with Ctrl+P; in the Print
# dialog the printer NB_Hand is chosen from the destination pop-up where
# it is drawn, and the drawn Print sends the job. Once the server has
# finished it, the printer's PDF holds the value. Only keys and places the
# program drew are used. Skipped (status 77) without Xvfb, xdotool or a
# cupsd that starts.
# Arguments: the executable, a scratch folder.
set -u
EXE=$1
WORK=$2
. "$(dirname "$0")/hand_support.sh"
. "$(dirname "$0")/print_server.sh"

mkdir -p "$WORK/printed"
chmod 755 "$WORK"
start_print_server "$WORK/cups"
trap 'kill -KILL $PID 2>/dev/null; kill $XVFB 2>/dev/null; kill $CUPSD_PID 2>/dev/null' EXIT
add_pdf_queue NB_Hand "$WORK/printed/Hand.pdf"

# The first cell of a new data set's grey new column, from the top-left of
# its window's content.
CELL_X=90
CELL_Y=113

start_program

xdotool key ctrl+n
wait_until "front_window | grep -q '^8 Data Set '" || fail "Ctrl+N made no data set"
DS=$(front_window | cut -d' ' -f2-)
click_in "$DS" $CELL_X $CELL_Y
settle
xdotool type 7
xdotool key Return
settle

xdotool key ctrl+p
wait_until "front_window | grep -q ' Print$'" 200 || fail "Ctrl+P showed no Print dialog"
settle
# The pop-up shows the destination offered first: the PDF file, since this
# server has no default printer.
set -- $(label_centre "PDF file")
[ -n "${1:-}" ] || fail "the Print dialog shows no \"PDF file\""
popup_choose "$1" "$2" "NB_Hand"
settle
press_drawn "Print"
wait_until '! front_modal' 200 || fail "Print left a dialog up"
settle
wait_print_jobs
[ -s "$WORK/printed/Hand.pdf" ] || fail "the printer wrote nothing: $(lpstat -W completed -o)"
pdftotext "$WORK/printed/Hand.pdf" - | grep -q '^7' || fail "the printed page does not hold the value 7"
quit_without_saving
exit 0
