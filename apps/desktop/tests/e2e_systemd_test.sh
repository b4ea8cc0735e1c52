#!/usr/bin/env bash
# The standalone package against a real systemd: a container (systemd-nspawn)
# boots systemd as its PID 1 from a copy of a prepared root (systemd_root.sh)
# with the package installed, a normal user "mia" and a pkexec that authorises
# at once. As mia, the application's server screen is driven the way the page
# does it (standalone_driver: the application's own start-up and state
# machine, buttons from a pipe) and the installed norvane-desktop runs
# offscreen with its UI probe. The service is the package's hardened unit
# with the drop-in that the package's helper writes for mia. Steps:
#   1. an application directory mia can write: the server runs, but the
#      service is not installed from it ("Error creating systemd service")
#   2. a unit that an older version wrote is there; the window replaces it
#      at start-up with the drop-in for mia; Start on port A: the service is
#      enabled, A serves phones
#   3. the port changed to B while running: A closes, B serves through the
#      service, the page says running on B
#   4. reboot (orderly halt, the same root booted again): with nobody logged
#      in the service serves B; the application started afterwards shows it
#      running, with the boot's log lines
#   5. Stop: B closes, the service stays stopped, the page says stopped
#   6. a server that ignores the stop request (mia's own server, frozen with
#      SIGSTOP: the kernel still accepts the request, nothing answers it):
#      after Stop the page does not say stopped
#   7. Start on a port that something else holds: the page shows the error
#      with the server's reason and that systemd retries, never stopped;
#      "Stop retrying" stops the unit, which stays stopped once the port is free
#   8. a peer gets a forged "Listening on port N" into the log, the window is
#      restarted, Stop: the stop still reaches the service's server
#   9. power actions as a phone does them, from the hardened service:
#      "sleep" is refused by the container and the reason is in mia's log;
#      "restart" reboots the container, which comes back and serves again;
#      "shutdown" powers it off
# A failed check is reported and the later steps still run, so that one run
# shows every step that fails; the exit status is 1 then.
#
# The container has a network of its own (--private-network): the ports are
# free by construction, nothing on the host or of other tests can answer in
# the server's place, and the phone's checks reach it through nsenter.
#
# Needs root, systemd-nspawn, debootstrap and nsenter. Without them the test
# FAILS, so that CI cannot pass without running it; NORVANE_SKIP_SYSTEMD_TEST=1
# turns that into a skip (exit 77) for a developer's machine.
# The package: NORVANE_STANDALONE_DEB, or scripts/package.sh standalone
# builds it from this tree (incrementally, through ccache).
# usage: e2e_systemd_test.sh STANDALONE_DRIVER
set -euo pipefail
driver=$(readlink -f "$1")
tests=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$tests/../../.." && pwd)

say() { echo "[$(date +%T)] $*"; }
wait_for() {  # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.2; done
}
# A child of this shell that ended (it stays a zombie until waited for).
gone() { ! kill -0 "$1" 2>/dev/null || grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

unavailable() {
  if [ "${NORVANE_SKIP_SYSTEMD_TEST:-}" = 1 ]; then echo "SKIP: $*"; exit 77; fi
  echo "FAIL: $* (set NORVANE_SKIP_SYSTEMD_TEST=1 to skip this test on purpose)" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || unavailable "booting a systemd container needs root"
for tool in systemd-nspawn debootstrap nsenter setsid flock; do
  command -v "$tool" >/dev/null || unavailable "$tool is missing (scripts/setup.sh installs it)"
done

deb=${NORVANE_STANDALONE_DEB:-}
if [ -z "$deb" ]; then
  log=$(mktemp /tmp/norvane-package.XXXXXX)
  "$src/scripts/package.sh" standalone >"$log" 2>&1 \
    || { tail -n 30 "$log" >&2; rm -f "$log"; echo "FAIL: scripts/package.sh standalone failed" >&2; exit 1; }
  rm -f "$log"
  deb=$(ls "$src"/build-packages/norvane-desktop-standalone_*.deb)
fi
[ -f "$deb" ] || { echo "FAIL: no standalone package at '$deb'" >&2; exit 1; }
base=$("$tests/systemd_root.sh" "$deb")

work=$(mktemp -d /var/tmp/norvane-systemd-test.XXXXXX)
root=$work/root
share=$work/share   # /e2e inside
nspawn=
pid1=
helpers=()          # nsenter processes of this test, each waiting for its command
failures=()
step=

cleanup() {
  exec 4>&-
  local pid
  for pid in "${helpers[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  halt_container || true
  wait 2>/dev/null || true
  rm -rf "$work"
  say "cleaned up"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# A run that was killed outright (no clean-up) leaves its container running:
# stop those of earlier runs whose test process is gone, and remove their trees.
for old in /var/tmp/norvane-systemd-test.*/; do
  [ "${old%/}" != "$work" ] && [ -f "$old/test.pid" ] || continue
  kill -0 "$(cat "$old/test.pid")" 2>/dev/null && continue
  if [ -f "$old/nspawn.pid" ]; then
    old_nspawn=$(cat "$old/nspawn.pid")
    if tr '\0' ' ' <"/proc/$old_nspawn/cmdline" 2>/dev/null | grep -qF -- "-D ${old}root "; then
      kill -TERM "$old_nspawn" 2>/dev/null || true
      wait_for 60 sh -c "! kill -0 $old_nspawn 2>/dev/null" || kill -KILL "$old_nspawn" 2>/dev/null || true
    fi
  fi
  rm -rf "$old"
done
echo $$ >"$work/test.pid"

check_failed() {
  failures+=("step $step: $1")
  echo "FAIL (step $step): $1" >&2
}
dump() {  # file: the end of a file, for a failure
  [ -e "$1" ] && { echo "--- ${1#$work/}" >&2; tail -n "${2:-20}" "$1" >&2; }
  return 0
}


# --- the container -----------------------------------------------------------
mkdir "$root"
tar -C "$root" -xf "$base"
chmod 755 "$root"
mkdir -p "$share"
cp "$deb" "$root/root/standalone.deb"
systemd-nspawn -q -D "$root" --register=no --keep-unit --pipe dpkg -i /root/standalone.deb >"$work/dpkg.log" 2>&1 \
  || { dump "$work/dpkg.log"; echo "FAIL: the package does not install" >&2; exit 1; }
rm "$root/root/standalone.deb"
uid=$(awk -F: '$1 == "mia" { print $3 }' "$root/etc/passwd")
gid=$(awk -F: '$1 == "mia" { print $4 }' "$root/etc/passwd")
chown "$uid:$gid" "$share"
home=$root/home/mia
old_unit=$root/etc/systemd/system/nrvn-server.service
dropin=$root/etc/systemd/system/nrvn-server.service.d/norvane-user.conf
server_log="$home/.norvane/Norvane Server.log"

# The container's PID 1: systemd, a child of systemd-nspawn. Also true when
# systemd-nspawn ended at once (a bad option).
find_pid1() {
  local p
  gone "$nspawn" && return 0
  for p in $(pgrep -P "$nspawn"); do
    [ "$(readlink "/proc/$p/exe")" = /usr/lib/systemd/systemd ] && { pid1=$p; return 0; }
  done
  return 1
}
system_up() {
  local state
  state=$(nsenter -t "$pid1" -a systemctl is-system-running 2>/dev/null) || true
  [ "$state" = running ] || [ "$state" = degraded ]
}
boot() {
  setsid systemd-nspawn -D "$root" -M "nrvn-e2e-$$" -b --register=no --keep-unit --console=pipe \
    --private-network --bind="$share:/e2e" --bind-ro="$(dirname "$driver")" \
    </dev/null >>"$work/nspawn.log" 2>&1 &
  nspawn=$!
  echo "$nspawn" >"$work/nspawn.pid"
  pid1=
  wait_for 60 find_pid1 || true
  if [ -z "$pid1" ]; then dump "$work/nspawn.log"; echo "FAIL: systemd did not start" >&2; exit 1; fi
  if ! wait_for 120 system_up; then dump "$work/nspawn.log"; echo "FAIL: the container did not boot" >&2; exit 1; fi
  nsenter -t "$pid1" -a systemctl --failed --no-legend >"$work/failed-units.log" 2>&1 || true
}
halt_container() {
  [ -n "$nspawn" ] || return 0
  kill -TERM "$nspawn" 2>/dev/null || true
  # An orderly halt: systemd stops the services and exits.
  wait_for 90 gone "$nspawn" || kill -KILL "$nspawn" 2>/dev/null || true
  wait "$nspawn" 2>/dev/null || true
  nspawn=
  pid1=
}

# The container went down by itself (a power action): its exit status in
# nspawn_status (133 when it asked to be rebooted).
powered_off() {  # seconds
  wait_for "$1" gone "$nspawn" || return 1
  nspawn_status=0
  wait "$nspawn" || nspawn_status=$?
  nspawn=
  pid1=
}
# The host's id of a process of the container's.
host_pid() {
  local p
  for p in $(pgrep -x nrvn-server); do
    [ "$(awk '$1 == "NSpid:" { print $NF }' "/proc/$p/status")" = "$1" ] && { echo "$p"; return; }
  done
}
inside() { nsenter -t "$pid1" -a "$@"; }
# A command as mia, with the environment a desktop session would give it.
# Started in the background (`as_mia ... &`), $! is nsenter itself, and the
# command is its only child (nsenter forks to enter the PID namespace).
as_mia() {
  exec nsenter -t "$pid1" -a setpriv --reuid="$uid" --regid="$gid" --init-groups \
    env -i HOME=/home/mia USER=mia LOGNAME=mia PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software NORVANE_DEBUG_LOG=1 \
    NORVANE_BASE_URL=http://127.0.0.1:9 "$@"
}
child_of() { pgrep -P "$1" | head -n 1; }

# --- what a phone sees ---------------------------------------------------------
serves() {  # port: answers the reachability check
  nsenter -t "$pid1" -n bash -c '
    exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf "NRVN:2.2.0:status" >&3
    IFS= read -r -t 5 reply <&3 && [ "$reply" = NRVN:online ]' _ "$1" 2>/dev/null
}
closed() { ! nsenter -t "$pid1" -n bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1"' _ "$1" 2>/dev/null; }
# A phone's power request: subscribe, then the command on the same
# connection; prints the reply to it (heartbeats skipped).
phone() {  # port command
  nsenter -t "$pid1" -n bash -c '
    exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
    printf "NRVN:2.2.0:subscribe" >&3
    IFS= read -r -t 5 reply <&3 && [ "$reply" = NRVN:ok ] || exit 2
    printf "NRVN:2.2.0:%s" "$2" >&3
    while IFS= read -r -t 5 reply <&3; do
      [ "$reply" = NRVN:heartbeat ] || { printf "%s\n" "$reply"; exit 0; }
    done
    exit 3' _ "$1" "$2" 2>/dev/null
}
listeners() { nsenter -t "$pid1" -n ss -Hltnp 2>/dev/null | awk '{ print $4, $6 }' | tr '\n' ';'; }

# --- the driver: the page's buttons ---------------------------------------------
driver_runs=0
start_driver() {  # application directory
  driver_runs=$((driver_runs + 1))
  out=$share/driver$driver_runs.out
  err=$share/driver$driver_runs.err
  rm -f "$share/driver.in"
  mkfifo -m 644 "$share/driver.in"
  as_mia NORVANE_APP_DIR="$1" "$driver" <"$share/driver.in" >"$out" 2>"$err" 4>&- &
  helpers+=($!)
  disown $!  # ended by this test; no job notice when it is killed
  driver_nsenter=$!
  exec 4>"$share/driver.in"
  wait_for 60 grep -q '^state ' "$out" || { dump "$err"; echo "FAIL: the driver did not come up" >&2; exit 1; }
}
press() { echo "$*" >&4; }
stop_driver() {
  exec 4>&-  # the end of its input ends it
  if ! wait_for 20 gone "$driver_nsenter"; then
    say "the driver did not end with its input; killed"
    kill -KILL "$(child_of "$driver_nsenter")" "$driver_nsenter" 2>/dev/null || true
  fi
}
last_state() { grep '^state ' "$out" | tail -n 1 | cut -d' ' -f2-; }
state_is() { [ "$(last_state)" = "$1" ]; }
mark() { wc -l <"$out"; }   # output so far, to look only at what follows
states_since() { tail -n +"$(($1 + 1))" "$out" | grep '^state ' | cut -d' ' -f2- || true; }

A=41234
B=42345
printf '[General]\nserver_port=%s\nmigration_popup_shown=true\n' "$A" | install -D -m 644 /dev/stdin \
  "$home/.config/norvane/preferences.ini"
chown -R "$uid:$gid" "$home/.config"

say "boot"
boot

step=1
say "step $step: an application directory that mia can write gets no unit"
(as_mia cp -r /usr/lib/norvane /home/mia/app)
start_driver /home/mia/app
press start
wait_for 30 state_is "running $A" || check_failed "the server from mia's directory did not start (state: $(last_state))"
wait_for 30 grep -q 'Error creating systemd service: .*install the standalone package to run the server as a service' "$err" \
  || check_failed "no refusal of the unit for a server that mia can replace"
[ ! -e "$dropin" ] || check_failed "the service was installed from mia's directory: $(cat "$dropin")"
press stop
wait_for 30 state_is "stopped $A" || check_failed "Stop did not stop mia's server (state: $(last_state))"
wait_for 10 closed "$A" || check_failed "port $A still open after Stop"
stop_driver

step=2
say "step $step: an older version's unit is replaced; Start on port $A enables the service"
# As the application wrote it before the package shipped the unit.
printf '%s\n' '[Unit]' 'Description=Norvane Server' 'After=network.target' '' '[Service]' 'Type=simple' \
  'Environment="HOME=/home/mia"' 'ExecStart=/usr/lib/norvane/nrvn-server' 'RuntimeDirectory=nrvn-server' \
  'Restart=on-failure' 'RestartSec=5' '' '[Install]' 'WantedBy=multi-user.target' >"$old_unit"
inside systemctl daemon-reload
start_driver /usr/lib/norvane
wait_for 30 grep -q 'Linux systemd service created' "$err" || check_failed "the older unit was not replaced at start-up"
[ ! -e "$old_unit" ] || check_failed "the older unit is still there"
printf 'Environment=NRVN_USER_ID=%s\nEnvironment=HOME=/home/mia\nReadWritePaths=-/home/mia/.norvane\n' "$uid" \
  >"$work/dropin.expected"
grep -v '^#' "$dropin" 2>/dev/null | grep -v '^\[Service\]$' | cmp -s - "$work/dropin.expected" \
  || check_failed "the drop-in is not mia's: $(cat "$dropin" 2>&1)"
[ "$(inside systemctl show -p FragmentPath --value nrvn-server 2>&1)" = /lib/systemd/system/nrvn-server.service ] ||
  [ "$(inside systemctl show -p FragmentPath --value nrvn-server 2>&1)" = /usr/lib/systemd/system/nrvn-server.service ] \
  || check_failed "the service is not the package's unit: $(inside systemctl show -p FragmentPath --value nrvn-server 2>&1)"
press start
wait_for 30 state_is "running $A" || check_failed "the page does not say running on $A (state: $(last_state))"
wait_for 30 serves "$A" || check_failed "port $A does not serve (listening: $(listeners))"
enabled() { [ "$(inside systemctl is-enabled nrvn-server 2>&1)" = enabled ]; }
wait_for 30 enabled || check_failed "the unit is not installed and enabled"
# The hardened server, as mia's files see it: no capabilities but the two it needs.
service_pid=$(inside systemctl show -p MainPID --value nrvn-server 2>/dev/null) || service_pid=0
[ "$(awk '$1 == "CapBnd:" { print $2 }' "/proc/$(host_pid "$service_pid")/status" 2>/dev/null)" = 00000000000000c0 ] \
  || check_failed "the service's server has the capabilities $(awk '$1 == "CapBnd:" { print $2 }' "/proc/$(host_pid "$service_pid")/status" 2>&1)"

step=3
say "step $step: the port changed to $B while running"
press port "$B"
wait_for 30 closed "$A" || check_failed "port $A is still open (listening: $(listeners))"
wait_for 30 serves "$B" || check_failed "port $B does not serve (listening: $(listeners))"
wait_for 30 state_is "running $B" || check_failed "the page does not say running on $B (state: $(last_state))"
[ "$(inside systemctl is-active nrvn-server 2>&1)" = active ] \
  || check_failed "the restarted server is not the service (listening: $(listeners))"
stop_driver

step=4
say "step $step: reboot"
halt_container
# Without the earlier runs' lines, what the log and the window show after the
# boot is the boot's; and the service has to create the file, as mia.
rm -f "$server_log"
boot
wait_for 30 serves "$B" || check_failed "after the reboot port $B does not serve (listening: $(listeners))"
[ "$(inside systemctl is-active nrvn-server 2>&1)" = active ] || check_failed "the service did not start at boot"
wait_for 10 grep -q "Listening on port $B" "$server_log" 2>/dev/null \
  || check_failed "the service at boot wrote nothing to mia's log"
[ ! -e "$server_log" ] || [ "$(stat -c %u:%g "$server_log")" = "$uid:$gid" ] \
  || check_failed "the log that the service created belongs to $(stat -c %U:%G "$server_log"), not mia"
# The installed application, offscreen, as mia opens it after logging in.
as_mia NORVANE_UI_PROBE=/e2e/ui.txt NORVANE_INSTANCE_PORT=43999 norvane-desktop >"$share/app.out" 2>"$share/app.err" 4>&- &
helpers+=($!)
disown $!  # ended by this test; no job notice when it is killed
app_nsenter=$!
wait_for 60 grep -qx 'visible: true' "$share/ui.txt" 2>/dev/null || check_failed "the window did not show"
wait_for 30 grep -qx 'Server running' "$share/ui.txt" 2>/dev/null \
  || check_failed "the application does not show the server running"
wait_for 30 grep -q "Listening on port $B" "$share/ui.txt" 2>/dev/null \
  || check_failed "the application does not show the boot's log lines"
grep -qx "$B" "$share/ui.txt" || check_failed "the application does not show port $B"
kill -TERM "$(child_of "$app_nsenter")" 2>/dev/null || true
wait_for 20 gone "$app_nsenter" || kill -KILL "$(child_of "$app_nsenter")" 2>/dev/null || true

step=5
say "step $step: Stop"
start_driver /usr/lib/norvane
wait_for 30 state_is "running $B" || check_failed "the page does not say running on $B (state: $(last_state))"
press stop
wait_for 30 state_is "stopped $B" || check_failed "the page does not say stopped (state: $(last_state))"
wait_for 30 closed "$B" || check_failed "port $B is still open after Stop (listening: $(listeners))"
# inactive, not activating: no restart is pending either.
[ "$(inside systemctl is-active nrvn-server 2>&1)" = inactive ] \
  || check_failed "the service is $(inside systemctl is-active nrvn-server 2>&1) after Stop"

step=6
say "step $step: a server that ignores the stop request"
# Not holding the driver's input open: nsenter stops itself while its child
# is stopped, and the driver would never see the end of its input.
as_mia /usr/lib/norvane/nrvn-server >/dev/null 2>&1 4>&- &
helpers+=($!)
disown $!  # ended by this test; no job notice when it is killed
frozen_nsenter=$!
wait_for 30 serves "$B" || check_failed "mia's own server does not serve $B"
frozen=$(child_of "$frozen_nsenter")
kill -STOP "$frozen"
press start
wait_for 30 state_is "running $B" || check_failed "the page does not show the running server (state: $(last_state))"
from=$(mark)
press stop
# The stop is over once the status left stopping again.
# (Whole texts, not pipes into grep -q: an early end of grep would fail the pipe.)
stop_over() {
  local since
  since=$(states_since "$from")
  [[ $since == *stopping* ]] && [ "$(tail -n 1 <<<"$since")" != "stopping $B" ]
}
wait_for 60 stop_over || check_failed "the stop did not end (states since: $(states_since "$from" | tr '\n' ';'))"
since=$(states_since "$from")
[[ $'\n'$since != *$'\n'stopped* ]] || check_failed "the page said stopped while the server still runs (states: ${since//$'\n'/;})"
state_is "running $B" || check_failed "the page does not say running after the ignored stop (state: $(last_state))"
kill -KILL "$frozen" "$frozen_nsenter" 2>/dev/null || true
stop_driver

C=43456
D=44567
step=7
say "step $step: Start on port $C, which something else holds"
# A listener that is no server, in the container's network.
nsenter -t "$pid1" -n perl -MIO::Socket::INET -e \
  'my $s = IO::Socket::INET->new(LocalAddr => "0.0.0.0", LocalPort => $ARGV[0], Listen => 5, ReuseAddr => 1) or die "$!"; sleep 600' \
  "$C" >/dev/null 2>&1 4>&- &
helpers+=($!)
disown $!
squatter=$!
held() { ! closed "$1"; }
wait_for 10 held "$C" || check_failed "nothing holds port $C"
start_driver /usr/lib/norvane
wait_for 30 state_is "stopped $B" || check_failed "the page does not start stopped (state: $(last_state))"
press port "$C"
wait_for 30 state_is "stopped $C" || check_failed "the port did not change (state: $(last_state))"
from=$(mark)
press start
wait_for 60 state_is "error $C retrying" \
  || check_failed "the page does not show the failed start as retrying (state: $(last_state))"
wait_for 10 grep -q "^log Failed to start server via systemd: failed to listen on 0.0.0.0:$C: Address already in use" "$out" \
  || check_failed "the page does not show the reason"
since=$(states_since "$from")
[[ $'\n'$since != *$'\n'stopped* ]] || check_failed "the page said stopped while systemd retries (states: ${since//$'\n'/;})"
press stop
wait_for 60 state_is "stopped $C" || check_failed "Stop retrying did not stop (state: $(last_state))"
[ "$(inside systemctl is-active nrvn-server 2>&1)" = inactive ] \
  || check_failed "the service is $(inside systemctl is-active nrvn-server 2>&1) after Stop retrying"
kill -KILL "$squatter" 2>/dev/null || true
wait_for 10 closed "$C" || check_failed "the squatter did not go"
# Nothing pending brings it back: no job, and the unit stays dead.
[ "$(inside systemctl show -p SubState --value nrvn-server 2>&1)" = dead ] \
  || check_failed "the service is $(inside systemctl show -p SubState --value nrvn-server 2>&1), not dead"
closed "$C" || check_failed "port $C serves after Stop retrying"

step=8
say "step $step: a forged \"Listening on port $D\" in the log, the window restarted, Stop"
press start
wait_for 30 state_is "running $C" || check_failed "the page does not say running on $C (state: $(last_state))"
wait_for 30 serves "$C" || check_failed "port $C does not serve (listening: $(listeners))"
nsenter -t "$pid1" -n bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" && printf "Listening on port %s" "$2" >&3' \
  _ "$C" "$D" 2>/dev/null || check_failed "the peer could not send its text"
wait_for 10 grep -q "Unknown command \"Listening on port $D\"" "$server_log" 2>/dev/null \
  || check_failed "the peer's text is not in the log"
stop_driver
start_driver /usr/lib/norvane
wait_for 30 state_is "running $C" || check_failed "the restarted window does not say running on $C (state: $(last_state))"
press stop
wait_for 30 state_is "stopped $C" || check_failed "Stop did not stop the service's server (state: $(last_state))"
wait_for 30 closed "$C" || check_failed "port $C is still open after Stop (listening: $(listeners))"
[ "$(inside systemctl is-active nrvn-server 2>&1)" = inactive ] \
  || check_failed "the service is $(inside systemctl is-active nrvn-server 2>&1) after Stop"
stop_driver

step=9
say "step $step: power actions from a phone"
inside systemctl start nrvn-server
wait_for 30 serves "$C" || check_failed "the service does not serve $C (listening: $(listeners))"
reply=$(phone "$C" sleep) || true
[ "$reply" = NRVN:ok ] || check_failed "sleep was answered with '$reply'"
wait_for 30 grep -q '⚠️ The system refused to suspend: .' "$server_log" 2>/dev/null \
  || check_failed "the refused sleep is not in mia's log"
[ "$(inside systemctl is-active nrvn-server 2>&1)" = active ] || check_failed "the service did not survive the sleep"

say "step $step: restart"
reply=$(phone "$C" restart) || true
[ "$reply" = NRVN:ok ] || check_failed "restart was answered with '$reply'"
powered_off 60 || check_failed "the container did not go down after restart"
[ "$nspawn_status" = 133 ] || check_failed "the container ended with $nspawn_status, not a reboot (133)"
grep -q '\[RESTART\] RESTART requested by 127.0.0.1' "$server_log" 2>/dev/null \
  || check_failed "the restart is not in mia's log"
boot
wait_for 30 serves "$C" || check_failed "after the restart port $C does not serve (listening: $(listeners))"

say "step $step: shutdown"
reply=$(phone "$C" shutdown) || true
[ "$reply" = NRVN:ok ] || check_failed "shutdown was answered with '$reply'"
powered_off 60 || check_failed "the container did not go down after shutdown"
[ "$nspawn_status" = 0 ] || check_failed "the container ended with $nspawn_status, not a power-off (0)"
grep -q '\[POWER\] SHUTDOWN requested by 127.0.0.1' "$server_log" 2>/dev/null \
  || check_failed "the shutdown is not in mia's log"
say "steps done"

if [ ${#failures[@]} -gt 0 ]; then
  for f in "$share"/driver*.err "$share/app.err"; do dump "$f" 15; done
  dump "$server_log" 15
  echo "--- failed checks:" >&2
  printf '  %s\n' "${failures[@]}" >&2
  exit 1
fi
echo "PASS"
