#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
# The systemd test installs the standalone package; built here, outside the test's time limit.
./scripts/package.sh standalone
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
