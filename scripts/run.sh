#!/usr/bin/env bash
# Installs what is needed, builds, and runs the application: norvane-desktop
# with its window and tray icon. On a machine without a display it says so and
# serves phones with nrvn-server in the foreground instead (Ctrl+C stops it).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
build=${BUILD_DIR:-build}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/apps/desktop/norvane-desktop" "$@"
fi
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): norvane-desktop needs one." >&2
echo "Serving phones with nrvn-server instead; stop it with Ctrl+C." >&2
exec "$build/apps/server/nrvn-server"
