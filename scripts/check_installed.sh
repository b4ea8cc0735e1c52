#!/usr/bin/env bash
# Checks an installed Norvane package as its user would meet it, in a root
# where it was just installed (scripts/test_on_release.sh runs this as the
# user "mia", with a home nothing has touched, on a private loopback):
#   - the first start shows the window with the one-time notice about the
#     phone app, and records that it was shown;
#   - a second start brings the first window up and exits 0, the first goes on;
#   - norvane-desktop: a minimized start serves phones on the default port; a
#     phone subscribes and asks to power off, restart and suspend: each answered
#     "NRVN:ok", each refused by the login manager (a fake that refuses), the
#     refusal logged, and the application still running;
#   - norvane-desktop-standalone: nrvn-server from the package answers a
#     status check, and the same three requests are answered and their
#     refusals (shutdown and systemctl fakes) are in its log.
# No real power program runs: refusing fakes come first on PATH.
# usage: check_installed.sh embedded|standalone
set -euo pipefail
flavor=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($flavor): $*" >&2
  for f in "$work"/*.log "$work/ui.txt" "$HOME/.norvane/Norvane Server.log"; do
    [ -e "$f" ] && { echo "--- $f" >&2; tail -n 25 "$f" >&2; }
  done
  exit 1
}
wait_for() {  # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.2; done
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# The application writes what it shows twice a second: a fresh write after
# now means that PID still runs its event loop.
still_running() {
  touch "$work/now"
  wait_for 10 sh -c "[ \"$work/ui.txt\" -nt \"$work/now\" ] || ! kill -0 $1 2>/dev/null" && kill -0 "$1" 2>/dev/null
}

# The login manager and the power programs refuse, as they do for a user
# without the right to power the machine off.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "dbus-send $*" >> "%s/calls.log"\necho "Error org.freedesktop.DBus.Error.AccessDenied: Access denied" >&2\nexit 1\n' \
  "$work" >"$work/bin/dbus-send"
for program in shutdown systemctl; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls.log"\necho "Failed: Access denied" >&2\nexit 1\n' \
    "$program" "$work" >"$work/bin/$program"
done
chmod +x "$work"/bin/*
export PATH="$work/bin:$PATH" NORVANE_UI_PROBE="$work/ui.txt" NORVANE_DEBUG_LOG=1 QT_QPA_PLATFORM=xcb
# Nothing to ask for a newer version on this private network.
export NORVANE_BASE_URL=http://127.0.0.1:9

Xvfb :7 -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 grep -qx 7 "$work/display" || fail "Xvfb did not start"
export DISPLAY=:7

# 1. The first start: the window and the one-time notice.
norvane-desktop >"$work/first.log" 2>&1 &
first=$!
pids+=($first)
wait_for 30 grep -qs '^visible: true' "$work/ui.txt" || fail "the window did not show"
wait_for 10 grep -qs 'Update the phone app' "$work/ui.txt" || fail "the first-start notice did not show"
grep -q '^migration_popup_shown=true' "$HOME/.config/norvane/preferences.ini" \
  || fail "the first-start notice was not recorded as shown"
if grep -q 'this will hang forever' "$work/first.log"; then fail "the coroutine library warns"; fi

# 2. A second start hands over to the first and exits 0.
status=0
timeout 30 norvane-desktop >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start exited $status"
still_running "$first" || fail "the first instance has gone after the second start"
kill "$first"
wait "$first" 2>/dev/null || true

# A phone: subscribes on PORT, then asks for each power action; every request is answered "NRVN:ok".
phone() {
  local port=$1 reply action
  exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "cannot connect to port $port"
  printf 'NRVN:2.2.0:subscribe' >&3
  IFS= read -r -t 10 reply <&3 || fail "no reply to subscribe"
  [ "$reply" = NRVN:ok ] || fail "subscribe answered '$reply'"
  for action in shutdown restart sleep; do
    printf 'NRVN:2.2.0:%s' "$action" >&3
    # Heartbeats may come first.
    until IFS= read -r -t 10 reply <&3 && [ "$reply" != NRVN:heartbeat ]; do
      [ "$reply" = NRVN:heartbeat ] || fail "no reply to $action"
    done
    [ "$reply" = NRVN:ok ] || fail "$action answered '$reply'"
  done
  exec 3>&-
}

if [ "$flavor" = embedded ]; then
  # 3. As at login: minimized, serving at once on the default port.
  NORVANE_MINIMIZED=true norvane-desktop >"$work/minimized.log" 2>&1 &
  app=$!
  pids+=($app)
  wait_for 30 listening 8081 || fail "no server on port 8081 after a minimized start"
  phone 8081
  for refusal in 'power off' restart suspend; do
    wait_for 10 grep -q "The system refused to $refusal: Error org.freedesktop.DBus.Error.AccessDenied" \
      "$work/minimized.log" || fail "the refused $refusal is not in the log"
  done
  still_running "$app" || fail "the application has gone after the power requests"
  listening 8081 || fail "the server stopped serving after the power requests"
else
  # 3. The package's server, as the service runs it, with the user's home.
  /usr/lib/norvane/nrvn-server >"$work/server.log" 2>&1 &
  pids+=($!)
  wait_for 30 listening 8081 || fail "nrvn-server does not serve on port 8081"
  exec 3<>/dev/tcp/127.0.0.1/8081
  printf 'NRVN:2.2.0:status' >&3
  IFS= read -r -t 10 reply <&3 || fail "no reply to the status check"
  [ "$reply" = NRVN:online ] || fail "the status check answered '$reply'"
  exec 3>&-
  phone 8081
  for refusal in 'power off' restart suspend; do
    wait_for 10 grep -qs "The system refused to $refusal: Failed: Access denied" "$HOME/.norvane/Norvane Server.log" \
      || fail "the refused $refusal is not in the server's log"
  done
fi
echo "PASS: $flavor package installed and used as a user would"
