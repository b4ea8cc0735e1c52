#!/usr/bin/env bash
# Installs every Debian package (Debian 12 or 13) that building, running and testing Norvane needs.
# Safe to run again: packages already present are left alone. Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # nrvn-server
  libasio-dev nlohmann-json3-dev
  # norvane-desktop (Qt 6, QCoro) and the tools its tests check real artefacts with
  qt6-base-dev qt6-declarative-dev qcoro-qt6-dev libgl-dev qt6-qpa-plugins
  # qmllint, which checks the views' types and properties (a test), and the type information of the Qt
  # modules it checks them against
  qt6-declarative-dev-tools qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtquick-shapes
  desktop-file-utils libglib2.0-bin systemd xvfb xauth trayer xdotool libx11-dev
  # Debian packages: dpkg-shlibdeps (scripts/package.sh); the distribution's own package, man page and
  # AppStream checks (scripts/check_packages.sh)
  dpkg-dev lintian appstream man-db libxml2-utils
  # fonts for emoji in log lines, Devanagari (Hindi) and Chinese
  fonts-noto-color-emoji fonts-lohit-deva fonts-wqy-microhei
  # tests, benchmarks and fuzzing; a real browser for what a web page can send to the port
  googletest libgtest-dev libgmock-dev clang libclang-rt-dev procps util-linux chromium valgrind
  # the systemd test: a container that boots systemd, from a root that debootstrap makes
  # (apps/desktop/tests/systemd_root.sh keeps it in /var/cache/norvane-tests)
  systemd-container debootstrap
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
# A fresh machine may have empty package lists; refresh them when an install cannot find a package.
# Another install on the machine holds apt's lock for a while; wait for it.
install=(apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}")
"${SUDO[@]}" "${install[@]}" || { "${SUDO[@]}" apt-get update && "${SUDO[@]}" "${install[@]}"; }
