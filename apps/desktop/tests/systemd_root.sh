#!/usr/bin/env bash
# Prints the path of a tar of a Debian root file system, made with debootstrap
# and kept in /var/cache/norvane-tests (NORVANE_TEST_CACHE), keyed by
# everything that goes into it, so that only the first call with the same
# inputs takes minutes. The release is this machine's, or the one named by
# NORVANE_DEBIAN_SUITE (bookworm, trixie), fetched from the mirrors apt uses
# here. Every root is Debian minbase with systemd, dbus, procps, iproute2 and
# sudo, so that a real systemd boots in it (systemd-nspawn -b), a normal user
# "mia" with a home, and pkexec replaced by a fake that runs its arguments as
# root through sudo with PKEXEC_UID set (nobody is there to type a password).
# On top:
#   DEB [PACKAGE...]  the package's dependencies from the registry (and the
#                     packages named), so that the package installs without
#                     fetching anything; the package itself is not left in
#   --build           what scripts/setup.sh installs: a root in which the
#                     project builds and its tests run
# usage: systemd_root.sh [DEB [PACKAGE...] | --build]  (needs root, debootstrap, systemd-nspawn)
# Without arguments only the first stage is made and printed.
set -euo pipefail
deb=${1:-}
[ $# -eq 0 ] || shift
extra=("$@")
cache=${NORVANE_TEST_CACHE:-/var/cache/norvane-tests}
# Raise when the steps below change what ends up in the root.
recipe=2
include=systemd,dbus,procps,iproute2,sudo

. /etc/os-release
host_suite=$VERSION_CODENAME
suite=${NORVANE_DEBIAN_SUITE:-$host_suite}

# The mirrors apt uses here, for the host's suite and its -updates and
# -security companions, as one-line entries (both source formats are read).
host_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v s="$host_suite" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i+1) ~ ("^" s "(-updates|-security)?$")) print "deb " $i " " $(i+1) " main" }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v s="$host_suite" 'function flush(  n, u, t, i, j) {
        if (types ~ /(^| )deb( |$)/ && uris != "") {
          n = split(uris, u, " "); t = split(suites, x, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= t; j++)
            if (x[j] ~ ("^" s "(-updates|-security)?$")) print "deb " u[i] " " x[j] " main"
        }
        types = ""; uris = ""; suites = "" }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
      /^URIs:/ { uris = $0; sub(/^URIs:[ \t]*/, "", uris) }
      /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
      END { flush() }' "$f"
  done
}
# Another release comes from the same mirrors.
sources=$(host_sources | sort -u | sed "s/ $host_suite\(-[a-z]*\)\? main\$/ $suite\1 main/")
mirror=$(awk -v s="$suite" '$3 == s { print $2; exit }' <<<"$sources")
[ -n "$mirror" ] || { echo "no apt mirror for $suite in /etc/apt/sources.list(.d)" >&2; exit 1; }

mkdir -p "$cache"
# One builder per release at a time; a second caller waits and then finds the tar.
exec 9>"$cache/.lock-$suite"
flock 9

# Commands in a root, with /proc, /dev and the host's resolver, not booted.
in_root() { systemd-nspawn -q -D "$root" --register=no --keep-unit --pipe -E DEBIAN_FRONTEND=noninteractive "$@"; }
root=
trap '[ -z "$root" ] || rm -rf "$root"' EXIT

# Stage 1, the same for every package: the booting system and the user.
base_key=$(printf '%s\n' "$recipe" "$suite" "$include" "$sources" | sha256sum | cut -c1-16)
base=$cache/systemd-base-$suite-$base_key.tar
if [ ! -s "$base" ]; then
  root=$(mktemp -d "$cache/root.XXXXXX")
  chmod 755 "$root"  # the container's /
  echo "preparing a $suite root from $mirror, once per machine..." >&2
  debootstrap --variant=minbase --include="$include" "$suite" "$root" "$mirror" >"$root.log" 2>&1 \
    || { tail -n 30 "$root.log" >&2; rm -f "$root.log"; exit 1; }
  rm -f "$root.log"
  printf '%s\n' "$sources" >"$root/etc/apt/sources.list"
  in_root useradd --create-home --shell /bin/bash mia
  printf 'mia ALL=(root) NOPASSWD: ALL\n' >"$root/etc/sudoers.d/pkexec-stand-in"
  chmod 440 "$root/etc/sudoers.d/pkexec-stand-in"
  # Found before the package's pkexec on the default PATH.
  cat >"$root/usr/local/bin/pkexec" <<'EOF2'
#!/bin/sh
# Stand-in for pkexec: authorised at once, runs the command as root and, as
# pkexec does, tells it in PKEXEC_UID who asked.
exec sudo -n -- env PKEXEC_UID="$(id -u)" "$@"
EOF2
  chmod 755 "$root/usr/local/bin/pkexec"
  # No console login prompt waiting on a terminal that is not there.
  in_root systemctl mask console-getty.service getty@tty1.service >/dev/null 2>&1 || true
  tar --numeric-owner -C "$root" -cf "$base.part" .
  mv "$base.part" "$base"
  rm -rf "$root"
  root=
  find "$cache" -maxdepth 1 -name "systemd-base-$suite-*.tar" ! -path "$base" -delete
fi
[ -n "$deb" ] || { echo "$base"; exit 0; }

# Stage 2: what the root is for, installed from the registry.
if [ "$deb" = --build ]; then
  setup=$(dirname "$0")/../../../scripts/setup.sh
  name=build
  key=$(cat "$setup" | sha256sum | cut -c1-16)
  what="what building and testing the project needs"
else
  name=$(dpkg-deb -f "$deb" Package)
  key=$(printf '%s\n' "$(dpkg-deb -f "$deb" Depends)" "${extra[@]}" | sha256sum | cut -c1-16)
  what="the dependencies of $name"
fi
key=$(printf '%s\n' "$base_key" "$key" | sha256sum | cut -c1-16)
tar=$cache/systemd-root-$suite-$name-$key.tar
if [ -s "$tar" ]; then echo "$tar"; exit 0; fi
root=$(mktemp -d "$cache/root.XXXXXX")
tar -C "$root" -xf "$base"
chmod 755 "$root"
echo "adding $what to a $suite root, once per machine..." >&2
if [ "$deb" = --build ]; then
  cp "$setup" "$root/root/setup.sh"
  install=(/root/setup.sh)
else
  # The package itself pulls its dependencies from the registry; each run
  # installs the package under test again, so this one goes away.
  cp "$deb" "$root/root/package.deb"
  install=(apt-get install -y -q --no-install-recommends /root/package.deb "${extra[@]}")
fi
{ in_root apt-get update -q &&
  in_root "${install[@]}" &&
  { [ "$deb" = --build ] || in_root dpkg --purge "$name"; } &&
  in_root apt-get clean; } >"$root.log" 2>&1 \
  || { tail -n 30 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
rm -rf "$root/root/package.deb" "$root/root/setup.sh" "$root"/var/lib/apt/lists/*

tar --numeric-owner -C "$root" -cf "$tar.part" .
mv "$tar.part" "$tar"
# Roots made from other inputs for the same purpose are not used again.
# (The key's 16 hex digits: norvane-desktop's must not match norvane-desktop-standalone's.)
hex=[0-9a-f][0-9a-f][0-9a-f][0-9a-f]
find "$cache" -maxdepth 1 -name "systemd-root-$suite-$name-$hex$hex$hex$hex.tar" ! -path "$tar" -delete
echo "$tar"
