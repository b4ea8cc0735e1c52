#!/usr/bin/env bash
# Checks the two Debian packages that scripts/package.sh left in build-packages/
# without installing anything: each is unpacked with `dpkg -x` into a scratch
# root, its control fields, files, launcher entry and icons are checked, its
# manual pages, AppStream entry and firewall definitions go through
# scripts/check_package_files.sh, lintian checks the package as a whole, and
# the unpacked application runs offscreen for a few seconds and has to report
# the mode its package is for. The power programs are recording fakes first on
# PATH, and the systemd unit directory is a scratch one.
# usage: check_packages.sh [EMBEDDED.deb STANDALONE.deb]
set -euo pipefail
[ $# -eq 0 ] || [ $# -eq 2 ] || { echo "usage: $0 [EMBEDDED.deb STANDALONE.deb]" >&2; exit 2; }
debs=()
for deb in "$@"; do debs+=("$(realpath -m -- "$deb")"); done
cd "$(dirname "$0")/.."

shopt -s nullglob
embedded_deb=${debs[0]:-$(echo build-packages/norvane-desktop_*.deb)}
standalone_deb=${debs[1]:-$(echo build-packages/norvane-desktop-standalone_*.deb)}
shopt -u nullglob

work=$(mktemp -d)
root_dirs=()
cleanup() {
  # A server the application may have started from an unpacked root outlives it.
  local proc exe
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    for root in "${root_dirs[@]}"; do
      [[ $exe == "$root"/* ]] && kill "${proc#/proc/}" 2>/dev/null || true
    done
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Below the range the kernel takes the source ports of outgoing connections
# from: a test that holds many connections meanwhile cannot take it first.
free_port() {
  local port low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  for _ in $(seq 50); do
    port=$((10000 + RANDOM % (low > 12000 ? low - 10000 : 2000)))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  return 1
}

# WIDTHxHEIGHT from a PNG's header.
png_size() {
  local a b c d e f g h
  read -r a b c d e f g h < <(od -An -tu1 -j16 -N8 "$1")
  echo "$((a << 24 | b << 16 | c << 8 | d))x$((e << 24 | f << 16 | g << 8 | h))"
}

mkdir -p "$work/bin"
for program in pkexec systemctl dbus-send shutdown pgrep; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls.log"\nexit 0\n' "$program" "$work" >"$work/bin/$program"
  chmod +x "$work/bin/$program"
done

common_depends=(libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6qml6 libqt6quick6
  libqcoro6core0 libqcoro6network0 libqcoro6qml0 qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtqml-workerscript qml6-module-qtquick-shapes qt6-qpa-plugins
  fonts-noto-color-emoji fonts-lohit-deva fonts-wqy-microhei dbus)

# check_package DEB FLAVOR PACKAGE OTHER_PACKAGE
check_package() {
  local deb=$1 flavor=$2 package=$3 other=$4
  local before=$failures
  echo "=== $package ($flavor): $deb"
  [ -f "$deb" ] || { fail "$package: no package file (run scripts/package.sh)"; return; }

  dpkg-deb -I "$deb"
  local field
  field=$(dpkg-deb -f "$deb" Package)
  [ "$field" = "$package" ] || fail "$package: Package is '$field'"
  field=$(dpkg-deb -f "$deb" Conflicts)
  [ "$field" = "$other" ] || fail "$package: Conflicts is '$field', not '$other'"
  local depends wanted=("${common_depends[@]}")
  depends=", $(dpkg-deb -f "$deb" Depends),"
  [ "$flavor" = standalone ] && wanted+=(pkexec)
  # Debian 13 renamed some libraries' packages (…t64); the old names are what this list says.
  for p in "${wanted[@]}"; do
    [[ $depends =~ ,\ *${p//+/\\+}(t64)?[\ ,] ]] || fail "$package: Depends lacks $p"
  done
  # The coroutine library's binary layout changes between minor versions under the same file name: the
  # package must accept only the one it was built against.
  local bounded
  for p in libqcoro6core0 libqcoro6network0 libqcoro6qml0; do
    bounded=",[ ]*$p(t64)?[ ][(]<<[ ][0-9.]+~[)],"
    [[ $depends =~ $bounded ]] || fail "$package: Depends has no upper bound on $p"
  done
  # Built for the release it was built on, and says so.
  field=$(dpkg-deb -f "$deb" Version)
  . /etc/os-release
  [ "$ID" != debian ] || [[ $field == *+deb$VERSION_ID ]] || fail "$package: Version $field does not end in +deb$VERSION_ID"
  [ "$flavor" = embedded ] && [[ $depends =~ ,\ *pkexec[\ ,] ]] && fail "$package: Depends has pkexec"

  echo "--- contents"
  dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'
  local root=$work/root-$flavor
  root_dirs+=("$root")
  dpkg -x "$deb" "$root"

  local app=$root/usr/bin/norvane-desktop
  if [ "$flavor" = standalone ]; then
    [ -L "$app" ] || fail "$package: /usr/bin/norvane-desktop is not a symlink"
    field=$(readlink "$app" || true)
    [ "$field" = ../lib/norvane/norvane-desktop ] || fail "$package: /usr/bin/norvane-desktop points to '$field'"
    for f in norvane-desktop nrvn-server; do
      [ -f "$root/usr/lib/norvane/$f" ] && [ -x "$root/usr/lib/norvane/$f" ] \
        || fail "$package: /usr/lib/norvane/$f missing or not executable"
    done
    [ -f "$root/usr/lib/norvane/standalone.mode" ] && [ ! -s "$root/usr/lib/norvane/standalone.mode" ] \
      || fail "$package: /usr/lib/norvane/standalone.mode missing or not empty"
    # The system service: its root helper, and the unit, hardened (systemd's
    # rating of what it leaves the server, 0 to 10, at 2.5 or below).
    [ -f "$root/usr/lib/norvane/norvane-install-service" ] && [ -x "$root/usr/lib/norvane/norvane-install-service" ] \
      || fail "$package: /usr/lib/norvane/norvane-install-service missing or not executable"
    unit=
    for dir in lib/systemd/system usr/lib/systemd/system; do
      [ -f "$root/$dir/nrvn-server.service" ] && unit=$root/$dir/nrvn-server.service
    done
    if [ -z "$unit" ]; then
      fail "$package: no nrvn-server.service in the systemd unit directory"
    else
      systemd-analyze security --offline=true --threshold=25 "$unit" >/dev/null \
        || fail "$package: systemd-analyze security rates nrvn-server.service above 2.5"
    fi
  else
    [ -f "$app" ] && [ ! -L "$app" ] && [ -x "$app" ] || fail "$package: /usr/bin/norvane-desktop missing"
    [ -z "$(find "$root" -name standalone.mode)" ] || fail "$package: ships a standalone.mode marker"
    [ -z "$(find "$root" -name nrvn-server)" ] || fail "$package: ships nrvn-server"
  fi
  # What the window runs through pkexec to open the port in the firewall.
  [ -f "$root/usr/lib/norvane/norvane-allow-port" ] && [ -x "$root/usr/lib/norvane/norvane-allow-port" ] \
    || fail "$package: /usr/lib/norvane/norvane-allow-port missing or not executable"

  local entry=$root/usr/share/applications/norvane-desktop.desktop
  if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "$package: desktop-file-validate rejects the launcher entry"
    for line in Name=Norvane Exec=norvane-desktop Icon=norvane-desktop Terminal=false Type=Application; do
      grep -qx "$line" "$entry" || fail "$package: the launcher entry lacks $line"
    done
  else
    fail "$package: no launcher entry"
  fi
  for size in 64x64 128x128 256x256; do
    local icon=$root/usr/share/icons/hicolor/$size/apps/norvane-desktop.png
    if [ -f "$icon" ]; then
      field=$(png_size "$icon")
      [ "$field" = "$size" ] || fail "$package: the $size icon is $field"
    else
      fail "$package: no $size icon"
    fi
  done

  # What the distribution's tools read: manual pages, the AppStream entry, the firewall definitions for the
  # default port (the ufw profile a conffile, so that an edited one survives upgrades) and lintian's verdict.
  local pages=(--man "$root/usr/share/man/man1/norvane-desktop.1.gz")
  if [ "$flavor" = standalone ]; then
    pages+=(--man "$root/usr/share/man/man8/nrvn-server.8.gz")
  else
    [ -z "$(find "$root" -name 'nrvn-server.8*')" ] || fail "$package: ships the manual page of a server it lacks"
  fi
  ./scripts/check_package_files.sh "${pages[@]}" \
    --metainfo "$root/usr/share/metainfo/example.norvane.Norvane.metainfo.xml" --desktop "$entry" \
    --ufw "$root/etc/ufw/applications.d/norvane" --firewalld "$root/usr/lib/firewalld/services/norvane.xml" \
    || fail "$package: the files for the distribution's tools do not pass"
  dpkg-deb -I "$deb" conffiles 2>/dev/null | grep -qx /etc/ufw/applications.d/norvane \
    || fail "$package: the ufw profile is not a conffile"
  echo "--- lintian"
  lintian --fail-on error,warning --display-info --pedantic "$deb" || fail "$package: lintian finds errors or warnings"

  # The unpacked application, through the packaged /usr/bin path, so that the
  # standalone one finds its directory by resolving the symlink.
  local run=$work/run-$flavor
  mkdir -p "$run/home" "$run/config/norvane" "$run/units"
  printf '[General]\nserver_port=%s\nmigration_popup_shown=true\n' "$(free_port)" \
    >"$run/config/norvane/preferences.ini"
  local status=0
  env -u NORVANE_APP_DIR PATH="$work/bin:$PATH" QT_QPA_PLATFORM=offscreen NORVANE_DEBUG_LOG=1 \
    HOME="$run/home" XDG_CONFIG_HOME="$run/config" NORVANE_INSTANCE_PORT="$(free_port)" \
    NORVANE_BASE_URL=http://127.0.0.1:9 NORVANE_SYSTEMD_UNIT_DIR="$run/units" \
    timeout 4 "$app" >"$run/stdout.log" 2>"$run/stderr.log" || status=$?
  # 124: still running when the time was up, as it should be.
  [ "$status" -eq 124 ] || fail "$package: the application exited with status $status"
  echo "--- application log ($(wc -l <"$run/stderr.log") lines on stderr)"
  grep -E 'AppModeService|TcpServerService initialized|AutoStartService initialized|All services' \
    "$run/stderr.log" || true
  if ! grep -qF "(mode: $flavor)" "$run/stderr.log"; then
    fail "$package: the application did not report mode $flavor"
    tail -n 30 "$run/stderr.log" >&2
  fi
  [ -f "$work/calls.log" ] && { echo "--- calls of the fake power programs"; cat "$work/calls.log"; rm -f "$work/calls.log"; }

  if [ "$failures" -eq "$before" ]; then echo "PASS: $package"; fi
}

check_package "$embedded_deb" embedded norvane-desktop norvane-desktop-standalone
check_package "$standalone_deb" standalone norvane-desktop-standalone norvane-desktop

if [ "$failures" -eq 0 ]; then
  echo "packages checked: all passed"
else
  echo "packages checked: $failures failure(s)" >&2
  exit 1
fi
