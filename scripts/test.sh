#!/usr/bin/env bash
# Installs what is needed, builds, runs every test, and builds and checks the Debian packages; then does the
# same on the other supported Debian release in a container and checks its packages installed there
# (scripts/test_on_release.sh). Exits non-zero when a test or a package check fails.
# NORVANE_SKIP_PACKAGES=1 leaves the package checks and the other release out of a quick local run (the
# systemd test still builds the standalone package it installs); NORVANE_SKIP_RELEASES=1 leaves only the
# other release out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
# Debian 12 (bookworm) and 13 (trixie) are supported; each builds its own packages.
. /etc/os-release
case $VERSION_CODENAME in bookworm) other=trixie ;; trixie) other=bookworm ;; *) other= ;; esac
if [ "${NORVANE_SKIP_PACKAGES:-0}" = 1 ] || [ "${NORVANE_SKIP_RELEASES:-0}" = 1 ]; then other=; fi
if [ -n "$other" ]; then
  # The other release's build root is mostly downloads and unpacking: made meanwhile, the first time.
  mkdir -p build
  "${SUDO[@]}" env NORVANE_DEBIAN_SUITE="$other" apps/desktop/tests/systemd_root.sh --build \
    >build/"$other"-root.log 2>&1 &
  other_root=$!
fi
./scripts/build.sh
# Both Debian packages, through the same compiler cache; the systemd test installs the standalone one.
[ "${NORVANE_SKIP_PACKAGES:-0}" = 1 ] || ./scripts/package.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"
[ "${NORVANE_SKIP_PACKAGES:-0}" = 1 ] && exit 0
# The distribution's own checks on the packages: lintian, appstreamcli, the manual pages.
./scripts/check_packages.sh
if [ -z "$other" ]; then
  [ "${NORVANE_SKIP_RELEASES:-0}" = 1 ] || echo "not Debian 12 or 13: no other release is checked"
  exit 0
fi
wait "$other_root" || { cat build/"$other"-root.log >&2; exit 1; }
"${SUDO[@]}" ./scripts/test_on_release.sh "$other" build-packages/*.deb
