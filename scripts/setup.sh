#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root) and builds Numbrook.
#   scripts/setup.sh run    install what is missing, build, start the program
#   scripts/setup.sh test   install what is missing, build the normal and the
#                           sanitizer build, run every test in both
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev libpng-dev fonts-dejavu-core fonts-liberation
  libsdl2-dev libx11-dev xvfb xclip xdotool
  libdbus-1-dev dbus-daemon dbus-bin
  libcairo2-dev libcups2-dev poppler-utils libfast-float-dev
)
# Only the tests need these: the spreadsheet the text interchange is checked
# against, the drawing program that reads the views' exported pictures,
# ImageMagick, whose `import` the window tests read the screen with, and
# the print server the printing test starts a private copy of.
TEST_PACKAGES=(libreoffice-calc-nogui libreoffice-draw-nogui imagemagick cups)

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# Each step says how long it took and how much processor time it used (the
# latter, halved, is about what it takes on two cores), so that a slow CI
# run shows where.
timed() {
  local what=$1 TIMEFORMAT
  shift
  TIMEFORMAT="setup: $what took %0R s, %0U s user and %0S s system processor time"
  time "$@"
}

build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir"
}

case "${1:-}" in
  run)
    shift
    install_missing "${PACKAGES[@]}"
    build build
    exec build/bin/numbrook "$@"
    ;;
  test)
    timed install install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    # Line tables only: CI builds both trees from nothing on as few as two
    # cores, and a report's files and lines are all its debug information
    # is read for.
    timed "the normal build" build build -DNB_WERROR=ON -DNB_LINE_TABLES=ON
    timed "the sanitizer build" build build-asan -DNB_WERROR=ON -DNB_SANITIZE=ON -DNB_BENCH=OFF \
      -DNB_LINE_TABLES=ON -DCMAKE_BUILD_TYPE=Debug
    # Twice as many test jobs as cores: a third or more of a test run is
    # spent waiting (on the X server, on the program's own delays, on
    # child processes), and on two cores two jobs left the cores idle that
    # long. The tests that type into the real window run alone regardless.
    jobs=$(($(nproc) * 2))
    timed "the normal build's tests" ctest --test-dir build --output-on-failure -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      timed "the sanitizer build's tests" ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
