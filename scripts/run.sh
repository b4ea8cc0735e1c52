#!/usr/bin/env bash
# Installs what is needed, builds, and runs the application.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
exec "${BUILD_DIR:-build}/apps/server/nrvn-server"
