#!/bin/sh
# Printed views read back with poppler's pdftotext (-layout): no table is
# cut from its title by a page break. On each page, a table's title (a line
# at the left margin naming a table of the descriptive statistics or the
# factor analysis, with or without its split cell) must be followed on the
# same page by a row (a line indented by one to three spaces, as the rows'
# labels are) or by a note (another line at the margin); its column header
# (indented further) is not enough. A page may not start with a row either:
# that row's table began on the page before. Every file must also hold
# every table of the factor analysis, so that a view that lost its tables
# does not pass.
# Arguments: the PDF files. Skipped (status 77) without pdftotext.
set -u
command -v pdftotext >/dev/null 2>&1 || exit 77
[ $# -ge 1 ] || { echo "no PDF given"; exit 1; }
status=0
for pdf in "$@"; do
  [ -s "$pdf" ] || { echo "no PDF at $pdf"; status=1; continue; }
  pdftotext -layout "$pdf" - | awk -v pdf="$pdf" '
    function endPage() {
      if (title != "") {
        print pdf " page " page ": the title \"" title "\" ends the page, its rows are on the next one"
        bad = 1
      }
      title = ""
      rowsSeen = 0
      page++
    }
    function check(line) {
      if (line ~ /^[ \t]*$/) return
      if (line ~ titles) {
        title = line
        sub(/ by .*/, "", line)
        seen[line]++
        return
      }
      if (line ~ /^[^ ]/) {
        title = ""
        return
      }
      if (line ~ /^ ? ? ?[A-Za-z#]/) {
        if (title == "" && !rowsSeen) {
          print pdf " page " page " starts with a row whose table began on the page before:" line
          bad = 1
        }
        title = ""
        rowsSeen = 1
      }
    }
    BEGIN {
      page = 1
      n = split("Descriptive Statistics|Factor Analysis Summary|Eigenvalues|Unrotated Factor Matrix|" \
                "Communality Summary|Oblique Solution Primary Pattern Matrix|Oblique Solution Reference Structure|" \
                "Correlation Matrix|Partial Correlations|Eigenvectors|Orthogonal Solution|Factor Intercorrelations|" \
                "Oblique Factor Score Coefficients|Orthogonal Factor Score Coefficients|" \
                "Measures of Sampling Adequacy|Factor Complexity|Proportionate Variance Contributions", names, "|")
      titles = "^("
      for (i = 1; i <= n; i++) titles = titles (i > 1 ? "|" : "") names[i]
      titles = titles ")( by .*)?$"
    }
    {
      while ((i = index($0, "\f")) > 0) {
        check(substr($0, 1, i - 1))
        endPage()
        $0 = substr($0, i + 1)
      }
      check($0)
    }
    END {
      if (title != "") endPage()
      for (i = 2; i <= n; i++) {
        if (!(names[i] in seen)) {
          print pdf ": no table \"" names[i] "\""
          bad = 1
        }
      }
      exit bad
    }' || status=1
done
exit $status
