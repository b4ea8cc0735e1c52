#!/usr/bin/env bash
# Builds, tests and packages the project on another Debian release, in a
# container of that release, and then checks each of its packages installed in
# a fresh root of that release:
#   1. a root with what scripts/setup.sh installs there (made once per machine
#      with debootstrap, see apps/desktop/tests/systemd_root.sh) gets a copy of
#      this tree; inside it, on a private loopback, scripts/build.sh, every test
#      but the one that boots systemd in a container of its own (label systemd),
#      scripts/package.sh and scripts/check_packages.sh run as on this machine;
#      the compiler cache of that release is kept in the test cache;
#   2. the packages land in build-packages-SUITE/;
#   3. each is installed with apt in a fresh root of the release and used as a
#      user would (scripts/check_installed.sh);
#   4. apt must refuse each package of another release given on the command line
#      (built against libraries that release lacks), and the reason is printed.
# usage: test_on_release.sh SUITE [OTHER_RELEASE.deb...]   (needs root, debootstrap, systemd-nspawn)
set -euo pipefail
suite=${1:?usage: $0 SUITE [OTHER_RELEASE.deb...]}
shift
others=()
for deb in "$@"; do others+=("$(realpath -- "$deb")"); done
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (systemd-nspawn)" >&2; exit 1; }
cache=${NORVANE_TEST_CACHE:-/var/cache/norvane-tests}
roots=apps/desktop/tests/systemd_root.sh
export NORVANE_DEBIAN_SUITE=$suite

work=$(mktemp -d /var/tmp/norvane-"$suite".XXXXXX)
trap 'rm -rf "$work"' EXIT
# Commands in a root as root, not booted, with nothing but a loopback of its own.
in_root() {  # root, command...
  local root=$1; shift
  systemd-nspawn -q -D "$root" --register=no --keep-unit --pipe --private-network \
    -E DEBIAN_FRONTEND=noninteractive -E LANG=C.UTF-8 "$@"
}
unpack() {  # tar, directory
  mkdir -p "$2"
  tar -C "$2" -xf "$1"
  chmod 755 "$2"
}

# 1. Build, test and package inside the release.
echo "=== $suite: build, tests and packages"
tar=$("$roots" --build)
unpack "$tar" "$work/build"
mkdir -p "$work/build/src/norvane" "$cache/ccache-$suite"
# The tree as checked out, with new files, without build trees.
git ls-files -z -co --exclude-standard | tar --null -T - -cf - | tar -C "$work/build/src/norvane" -xf -
start=$SECONDS
in_root "$work/build" --bind="$cache/ccache-$suite:/var/cache/ccache" -E CCACHE_DIR=/var/cache/ccache \
  --chdir=/src/norvane bash -c '
    set -e
    ./scripts/build.sh
    ctest --test-dir build --output-on-failure -j "$(nproc)" -LE systemd
    ./scripts/package.sh
    ./scripts/check_packages.sh'
echo "=== $suite: built, tested and packaged in $((SECONDS - start)) s"

# 2. The packages.
rm -rf "build-packages-$suite"
mkdir -p "build-packages-$suite"
cp "$work/build/src/norvane/build-packages/"*.deb "build-packages-$suite/"
rm -rf "$work/build"
ls -l "build-packages-$suite"

# 3. Each package in a fresh root, used as a user would.
failures=0
for deb in "build-packages-$suite"/*.deb; do
  name=$(dpkg-deb -f "$deb" Package)
  case $name in norvane-desktop) flavor=embedded ;; *) flavor=standalone ;; esac
  echo "=== $suite: $name installed in a fresh root"
  # The root has the package's dependencies already, so that this needs no network; the package is
  # installed with apt all the same.
  root=$work/install-$flavor
  tar=$("$roots" "$deb" xvfb xauth)
  unpack "$tar" "$root"
  cp "$deb" "$root/root/package.deb"
  cp scripts/check_installed.sh "$root/usr/local/bin/"
  if in_root "$root" apt-get install -y -q --no-install-recommends /root/package.deb &&
     in_root "$root" --user=mia --chdir=/home/mia -E HOME=/home/mia check_installed.sh "$flavor"; then
    echo "PASS: $name on $suite"
  else
    echo "FAIL: $name on $suite" >&2
    failures=$((failures + 1))
  fi

  # 4. A package built on another release is refused, with apt's reason.
  for other in "${others[@]}"; do
    [ "$(dpkg-deb -f "$other" Package)" = "$name" ] || continue
    in_root "$root" dpkg --purge "$name" >/dev/null
    cp "$other" "$root/root/other.deb"
    echo "--- apt, asked to install $(basename "$other") on $suite:"
    if in_root "$root" apt-get install -y -q --no-install-recommends /root/other.deb 2>&1; then
      echo "FAIL: apt installed $(basename "$other") on $suite" >&2
      failures=$((failures + 1))
    else
      echo "PASS: apt refuses $(basename "$other") on $suite"
    fi
  done
  rm -rf "$root"
done
[ "$failures" -eq 0 ] || { echo "$suite: $failures failure(s)" >&2; exit 1; }
echo "$suite: all passed"
