#!/usr/bin/env bash
# Renders the server page offscreen to PNG in every server status and both
# themes: scripts/render_pages.sh [output directory, default build/pages].
# Expects a build (scripts/build.sh); the page shows sample data.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/pages}
preview=build/apps/desktop/tests/page_preview
[ -x "$preview" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
mkdir -p "$out"

for theme in light dark; do
  for status in stopped starting running stopping error; do
    QT_QPA_PLATFORM=offscreen "$preview" --status "$status" --theme "$theme" --out "$out/page-$status-$theme.png" 2>/dev/null
    echo "$out/page-$status-$theme.png"
  done
done
