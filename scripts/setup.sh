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
  libsdl2-dev xvfb xclip xdotool
  libdbus-1-dev dbus-daemon dbus-bin
  libcairo2-dev poppler-utils libfast-float-dev
)
# Only the tests need these: the spreadsheet the text interchange is checked
# against, and the drawing program that reads the views' exported pictures.
TEST_PACKAGES=(libreoffice-calc-nogui libreoffice-draw-nogui)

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
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    build build -DNB_WERROR=ON
    build build-asan -DNB_WERROR=ON -DNB_SANITIZE=ON -DNB_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    jobs=$(nproc)
    ctest --test-dir build --output-on-failure -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
