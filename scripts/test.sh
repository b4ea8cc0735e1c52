#!/usr/bin/env bash
# Installs what is needed, builds, runs every test, and builds and checks the Debian packages.
# Exits non-zero when a test or a package check fails.
# NORVANE_SKIP_PACKAGES=1 leaves the package check out of a quick local run (the systemd test still builds
# the standalone package it installs).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
# Both Debian packages, through the same compiler cache; the systemd test installs the standalone one.
[ "${NORVANE_SKIP_PACKAGES:-0}" = 1 ] || ./scripts/package.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
# The distribution's own checks on the packages: lintian, appstreamcli, the manual pages.
[ "${NORVANE_SKIP_PACKAGES:-0}" = 1 ] || ./scripts/check_packages.sh
