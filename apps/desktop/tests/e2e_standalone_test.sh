#!/usr/bin/env bash
# Standalone mode end to end under Xvfb: an application directory with the
# standalone.mode marker and the real nrvn-server, fakes first on PATH (pkexec
# records and does nothing, so no unit gets installed and the server is started
# directly). A minimized start starts
# nrvn-server on the stored port; once the window is brought up the server's
# own log lines are in it within 2 seconds; its stop button stops the server
# through the stop request.
# usage: e2e_standalone_test.sh NORVANE_DESKTOP NRVN_SERVER
set -euo pipefail
app=$1
server=$2
source "$(dirname "$0")/e2e_common.sh"

# This test's nrvn-server processes: the application directory's binary.
server_pids() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$(readlink -f "$work/app/nrvn-server")" ] || continue
    tr '\0' '\n' < "$p/environ" 2>/dev/null | grep -qx "HOME=$work/home" && echo "${p#/proc/}"
  done
}

e2e_setup xdotool
e2e_extra_cleanup() { for pid in $(server_pids); do kill "$pid" 2>/dev/null || true; done; }
cp "$server" "$work/app/nrvn-server"
touch "$work/app/standalone.mode"

e2e_environment

NORVANE_MINIMIZED=true "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_for 20 listening || fail "nrvn-server is not serving on the stored port $port"
[ -n "$(server_pids)" ] || fail "the server on the port is not this test's nrvn-server"
grep -q "\"port\": *$port" "$work/home/.norvane/server_config.json" || fail "the configuration was not written"
grep -q 'mode: standalone' "$work/app.log" || fail "not in standalone mode"

# A phone connects; the line reaches the window within 2 seconds of being shown.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'NRVN:2.2.0:subscribe' >&3
IFS= read -r -t 5 reply <&3 || fail "no reply to subscribe"
[ "$reply" = "NRVN:ok" ] || fail "subscribe answered '$reply'"
exec 3<>"/dev/tcp/127.0.0.1/$NORVANE_INSTANCE_PORT"
printf 'SHOW' >&3
exec 3>&-
wait_for 5 grep -q '^visible: true' "$work/ui.txt" || fail "the window did not come up"
wait_for 3 grep -q '\[+\] Device connected: 127.0.0.1 (app v2.2.0)' "$work/ui.txt" \
  || fail "the server's log line did not reach the window"
grep -q 'Norvane Desktop - Standalone' <(xdotool search --onlyvisible --name 'Norvane Desktop - Standalone' getwindowname) \
  || fail "the title does not name standalone mode"

# The page's stop button: the server gets the stop request and exits.
window=$(xdotool search --onlyvisible --name 'Norvane Desktop - Standalone' | head -n 1)
xdotool mousemove --window "$window" 283 451 click 1
wait_for 10 sh -c "! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null" || fail "the server did not stop"
wait_for 5 grep -q 'Stop requested via TCP' "$work/home/.norvane/Norvane Server.log" || fail "no stop request"
wait_for 5 grep -q 'Start server' "$work/ui.txt" || fail "the page does not show the stopped server"
[ -z "$(server_pids)" ] || fail "nrvn-server is still running"
echo "PASS"
