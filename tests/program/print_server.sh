# Shared by the printing tests (sourced, POSIX sh): a print server of the
# test's own, a private cupsd with its own configuration, spool and socket
# under a folder of the test (no root service touched), and queues whose
# printer writes a PDF file through the server's filters (pdf_printer.ppd;
# the filters make the copies). Exits 77 (skipped) only when no cupsd can
# be started; the caller stops it (kill $CUPSD_PID) when it ends.

print_server_skip() {
  echo "skipped: $1" >&2
  exit 77
}

# start_print_server FOLDER: the server, its files in FOLDER; CUPS_SERVER
# (exported) is its socket once it says it runs.
start_print_server() {
  CUPSD=$(command -v cupsd || echo /usr/sbin/cupsd)
  [ -x "$CUPSD" ] || print_server_skip "cupsd is not installed (Debian package cups)"
  PATH=$PATH:/usr/sbin
  export PATH
  for tool in lpadmin cupsreject lpstat; do
    command -v $tool >/dev/null || print_server_skip "$tool is not installed"
  done
  CUPS=$1
  mkdir -p "$CUPS/root" "$CUPS/spool" "$CUPS/cache" "$CUPS/state" "$CUPS/log"
  # The server's filters and backends may run as another user (lp when the
  # server runs as root): they must reach the folders the printers write.
  chmod 755 "$CUPS"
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
  CUPS_SERVER=$CUPS/cups.sock
  export CUPS_SERVER
  # Up when it says so; it ends at once when it cannot start.
  tries=0
  until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
    kill -0 $CUPSD_PID 2>/dev/null ||
      print_server_skip "cupsd could not be started: $(cat "$CUPS/log/stdout" "$CUPS/log/error_log" 2>/dev/null)"
    tries=$((tries + 1))
    [ $tries -lt 1200 ] || print_server_skip "cupsd does not answer on its socket"
    sleep 0.1
  done
}

# add_pdf_queue NAME FILE: a queue whose printer writes FILE (its folder
# must exist; it is opened to every user).
add_pdf_queue() {
  chmod 777 "$(dirname "$2")"
  lpadmin -p "$1" -E -v "file://$2" -P "$(dirname "$0")/pdf_printer.ppd" 2>"$CUPS/log/lpadmin" ||
    fail "the queue $1 could not be added: $(cat "$CUPS/log/lpadmin")"
}

# wait_print_jobs: until the server lists no job that is not done.
wait_print_jobs() {
  tries=0
  while [ -n "$(lpstat -o 2>/dev/null)" ]; do
    tries=$((tries + 1))
    [ $tries -lt 3000 ] || fail "the print jobs did not finish: $(lpstat -o)"
    sleep 0.1
  done
}
