#!/usr/bin/env bash
# What the server page costs to draw: the window shown with the server running
# (the pulse animates), shown with it stopped, and hidden as in the tray. Runs
# the page with sample data (page_preview, built with the tests) under Xvfb
# with the software renderer, ROUNDS times SECONDS each, and prints frames and
# the process's CPU use.
#
#   bench/page_draw_bench.sh          # about 2 minutes
#
# Knobs (environment): BUILD_DIR (build), SECONDS_EACH (20), ROUNDS (3), DISPLAY_NUMBER (97).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
SECONDS_EACH=${SECONDS_EACH:-20}
ROUNDS=${ROUNDS:-3}
display=:${DISPLAY_NUMBER:-97}

cmake --build "$build" --target page_preview >/dev/null
preview=$build/apps/desktop/tests/page_preview

Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
sleep 1

export DISPLAY=$display QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
for round in $(seq "$ROUNDS"); do
  for case in "shown, running:--status running" "shown, stopped:--status stopped" \
              "hidden, running:--status running --hidden"; do
    label=${case%%:*}
    # shellcheck disable=SC2086
    echo "round $round, $label: $("$preview" ${case#*:} --measure "$SECONDS_EACH" 2>/dev/null)"
  done
done
