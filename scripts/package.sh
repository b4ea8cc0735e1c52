#!/usr/bin/env bash
# Builds the two Debian packages into build-packages/:
#   norvane-desktop             the application serves phones itself (embedded)
#   norvane-desktop-standalone  the application drives nrvn-server, run as a systemd service
# Each flavor has its own build tree (build-pkg-embedded/, build-pkg-standalone/).
# scripts/check_packages.sh checks the result without installing anything.
# usage: package.sh [embedded|standalone]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-shlibdeps (dpkg-dev) fills in the versioned library dependencies.
./scripts/setup.sh

flavors=("$@")
if [ ${#flavors[@]} -eq 0 ]; then
  flavors=(embedded standalone)
  rm -rf build-packages
fi
mkdir -p build-packages
for flavor in "${flavors[@]}"; do
  case $flavor in embedded) name=norvane-desktop ;; standalone) name=norvane-desktop-standalone ;;
    *) echo "unknown flavor: $flavor" >&2; exit 2 ;; esac
  rm -f build-packages/"$name"_*.deb
  dir=build-pkg-$flavor
  # Built by scripts/build.sh with its flags (RelWithDebInfo: -O2 -g, as Debian builds; CPack strips the
  # programs) and its compiler cache, so after a build or test run the two flavors mostly come from the
  # cache. Linked as Debian links its programs (read-only relocations, resolved at start); linking is not
  # cached, so this costs no cache hits.
  BUILD_DIR=$dir BUILD_TYPE=RelWithDebInfo ./scripts/build.sh -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
    -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCH=OFF -DNORVANE_PACKAGE_FLAVOR="$flavor"
  # Packages left from an earlier run would be copied along with the new one.
  rm -f "$dir"/*.deb
  (cd "$dir" && cpack -G DEB)
  cp "$dir"/*.deb build-packages/
done
ls -l build-packages/
