#!/bin/sh
# Lists the functions of the library and the plug-ins that are defined with
# external linkage, that no other object file of the build refers to (not
# the library, the plug-ins, the executable, the tests, the benchmarks or
# the tools) and that no header declares, and fails when one is not on the
# list of deliberate exceptions below. Such a function is either dead or a
# helper of its own file that lost its `static`.
#
#   sh scripts/check_exported_functions.sh <source dir> <build dir> <objects>
#
# <objects> names the object files whose definitions are checked, one a
# line (tests/CMakeLists.txt writes it: every object of the library's
# layers, the plug-ins' sources and their export tables). Every object file
# under <build dir> counts as a caller. Reading the symbol tables with
# readelf takes about a second for the whole build; nm takes ten.
#
# Declared means: a header under <source dir> (outside the tests, the
# benchmarks and any build folder) writes the function's name followed by
# an opening parenthesis. Calls inside one object file do not count, so
# the check needs each source compiled alone (no batches).
set -eu
LC_ALL=C
export LC_ALL

source_dir=$1
build_dir=$2
objects=$3

# The exceptions, by name without parameters as c++filt -p writes it; a
# name ending in ::* stands for every member of that class. Each says why
# nothing in the build calls it and no header declares it.
allowed='
# The plug-in loader finds each module'"'"'s class table and its exports by
# ordinal under these names (dlsym).
ExplainWinClassStructure
NumbrookExportByOrdinal
# A private implementation class: the header declares it without a body
# and its source defines it, so its members have external linkage though
# only that source can call them.
nbdisplay::X11Selection::Impl::*
'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -s "$objects" ]; then
  echo "check_exported_functions: no object list at $objects" >&2
  exit 2
fi
while IFS= read -r object; do
  if [ -n "$object" ] && [ ! -f "$object" ]; then
    echo "check_exported_functions: $object is missing; build first" >&2
    exit 2
  fi
done <"$objects"

# Defined functions with global (not weak, so no inline or template
# instantiation) binding: object<TAB>symbol.
# readelf names each file only when it reads more than one, so every call
# reads the first object besides its share of the list.
grep -v '^$' "$objects" | sort -u >"$work/objects"
first=$(head -n 1 "$work/objects")
xargs readelf -sW "$first" <"$work/objects" | awk '
  /^File: / { file = substr($0, 7); next }
  $4 == "FUNC" && $5 == "GLOBAL" && $7 != "UND" && NF >= 8 && $8 !~ /^_ZT[HW]/ { print file "\t" $8 }
' | sort -u | sort -t "$(printf '\t')" -k2,2 >"$work/defined"

# Every object file's references to symbols it does not define itself: a
# call inside the defining object is no caller.
find "$build_dir" -name '*.o' -type f | sort | xargs readelf -sW "$first" | awk '
  /^File: / { file = substr($0, 7); next }
  $5 == "GLOBAL" && $7 == "UND" && NF >= 8 { print $8 }
' | sort -u >"$work/referenced"

cut -f2 "$work/defined" | sort -u | comm -23 - "$work/referenced" >"$work/unreferenced"
awk -F '\t' 'NR == FNR { keep[$1] = 1; next } ($2 in keep)' "$work/unreferenced" "$work/defined" \
  >"$work/unreferenced_defined"

# Names a header declares: every identifier (or operator) before a "(".
find "$source_dir" \( -name 'build*' -o -name '.git' -o -path "$source_dir/tests" -o -path "$source_dir/bench" \) -prune \
  -o -name '*.h' -type f -print | sort | xargs cat |
  grep -oE '(~?[A-Za-z_][A-Za-z0-9_]*|operator *[^ (A-Za-z0-9_]+) *\(' |
  sed -e 's/ *($//' -e 's/^operator */operator/' | sort -u >"$work/declared"

printf '%s\n' "$allowed" | sed -e 's/#.*//' -e 's/^ *//' -e 's/ *$//' | grep -v '^$' | sort -u >"$work/allowed" || true

# object<TAB>symbol<TAB>name without parameters<TAB>last component of it.
cut -f2 "$work/unreferenced_defined" | c++filt -p >"$work/names"
paste "$work/unreferenced_defined" "$work/names" | awk -F '\t' '
  {
    name = $3
    base = name
    sub(/\[abi:[^]]*\]/, "", base)
    n = split(base, part, "::")
    base = part[n]
    gsub(/ /, "", base)
    print $1 "\t" $2 "\t" name "\t" base
  }' >"$work/candidates"

awk -F '\t' -v declared="$work/declared" -v allowed="$work/allowed" -v build="$build_dir/" '
  BEGIN {
    while ((getline line < declared) > 0) is_declared[line] = 1
    while ((getline line < allowed) > 0) is_allowed[line] = 1
  }
  ($4 in is_declared) || ($3 in is_allowed) { next }
  {
    owner = $3
    sub(/::[^:]*$/, "::*", owner)
    if (owner in is_allowed) next
  }
  {
    object = $1
    if (index(object, build) == 1) object = substr(object, length(build) + 1)
    sub(/^.*CMakeFiles\/[^\/]*\.dir\//, "", object)
    gsub(/\/\.\//, "/", object)
    gsub(/__\//, "../", object)
    sub(/\.o$/, "", object)
    print object ": " $3
  }
' "$work/candidates" | sort >"$work/report"

if [ -s "$work/report" ]; then
  count=$(wc -l <"$work/report")
  echo "$count functions with external linkage that no other object file calls and no header declares:"
  cat "$work/report"
  echo "Remove each, make it static (a helper of its own file), or declare it in its family's header."
  exit 1
fi
echo "Every exported function is declared in a header or called from another object file."
