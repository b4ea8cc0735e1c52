#!/usr/bin/env bash
# Builds the two Debian packages into build-packages/:
#   norvane-desktop             the application serves phones itself (embedded)
#   norvane-desktop-standalone  the application drives nrvn-server, run as a systemd service
# Each flavor has its own build tree (build-pkg-embedded/, build-pkg-standalone/).
# scripts/check_packages.sh checks the result without installing anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-shlibdeps (dpkg-dev) fills in the versioned library dependencies.
./scripts/setup.sh

rm -rf build-packages
mkdir -p build-packages
for flavor in embedded standalone; do
  dir=build-pkg-$flavor
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCH=OFF -DNORVANE_PACKAGE_FLAVOR="$flavor"
  cmake --build "$dir"
  # Packages left from an earlier run would be copied along with the new one.
  rm -f "$dir"/*.deb
  (cd "$dir" && cpack -G DEB)
  cp "$dir"/*.deb build-packages/
done
ls -l build-packages/
