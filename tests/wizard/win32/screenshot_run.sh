#!/bin/bash
# Runs the wizard driver tests and takes the pictures they ask for with ImageMagick's import:
#   tests/wizard/win32/screenshot_run.sh <build dir>     (inside xvfb-run, Wine prefix warm)
# The pictures land in <build dir>/screenshots.
build=$(cd "$1" && pwd)
shots="$build/screenshots"
mkdir -p "$shots"
KV_SCREENSHOT_DIR="$shots" KV_SOURCE_DIR="$(cd "$(dirname "$0")/../../.." && pwd)" KV_BIN_DIR="$build/bin" "${WINE:-/usr/lib/wine/wine64}" "$build/bin/wizard_run_tests.exe" &
driver=$!
while kill -0 "$driver" 2>/dev/null; do
  for request in "$shots"/*.request; do
    [ -e "$request" ] || continue
    import -window root "$shots/$(basename "$request" .request)"
    rm -f "$request"
  done
  sleep 0.1
done
wait "$driver"
