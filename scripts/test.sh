#!/usr/bin/env bash
# Installs what is needed, builds, runs every test, and builds and checks the Debian packages.
# Exits non-zero when a test or a package check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
# The systemd test installs the standalone package; built here, outside the test's time limit (the test
# builds it itself when run alone).
./scripts/package.sh standalone
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
# The two Debian packages (through the same compiler cache) and the distribution's own checks on them:
# lintian, appstreamcli, the manual pages. NORVANE_SKIP_PACKAGES=1 leaves them out of a quick local run.
if [ "${NORVANE_SKIP_PACKAGES:-0}" != 1 ]; then
  ./scripts/package.sh
  ./scripts/check_packages.sh
fi
