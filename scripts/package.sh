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

# Through the compiler cache as in build.sh, so that CI rebuilds only what changed.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

flavors=("$@")
[ ${#flavors[@]} -gt 0 ] || flavors=(embedded standalone)
mkdir -p build-packages
for flavor in "${flavors[@]}"; do
  case $flavor in embedded) name=norvane-desktop ;; standalone) name=norvane-desktop-standalone ;;
    *) echo "unknown flavor: $flavor" >&2; exit 2 ;; esac
  rm -f build-packages/"$name"_*.deb
  dir=build-pkg-$flavor
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_BENCH=OFF -DNORVANE_PACKAGE_FLAVOR="$flavor" "${launcher[@]}"
  cmake --build "$dir"
  # Packages left from an earlier run would be copied along with the new one.
  rm -f "$dir"/*.deb
  (cd "$dir" && cpack -G DEB)
  cp "$dir"/*.deb build-packages/
done
ls -l build-packages/
