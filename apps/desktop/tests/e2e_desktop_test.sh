#!/usr/bin/env bash
# norvane-desktop end to end, under Xvfb, with a temporary HOME and
# preferences and recording fakes of the power programs first on PATH:
#   1. a minimized start serves on the stored port with the window hidden; a
#      phone subscribes over loopback, gets heartbeats and asks for a
#      shutdown; the login manager's fake records PowerOff; the log line shows
#      in the window once a second start has brought it up (and exited 0);
#   2. a normal start shows the window with the page; closing it (as the
#      window manager's close button does) only hides it: the application goes
#      on, and another start brings the window back.
# usage: e2e_desktop_test.sh NORVANE_DESKTOP SCREEN_SHOT X_TOOL
set -euo pipefail
app=$1
shot=$2
xtool=$3
source "$(dirname "$0")/e2e_common.sh"
e2e_setup
e2e_environment

# 1. Minimized start.
NORVANE_MINIMIZED=true "$app" >"$work/app.log" 2>&1 &
pids+=($!)
first=$!
wait_for 20 listening || fail "no server on the stored port $port"
wait_for 5 grep -q '^visible: false' "$work/ui.txt" || fail "the window is not hidden"

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'NRVN:2.2.0:subscribe' >&3
IFS= read -r -t 5 reply <&3 || fail "no reply to subscribe"
[ "$reply" = "NRVN:ok" ] || fail "subscribe answered '$reply'"
IFS= read -r -t 3 beat <&3 || fail "no heartbeat"
[ "$beat" = "NRVN:heartbeat" ] || fail "heartbeat was '$beat'"
printf 'NRVN:2.2.0:shutdown' >&3
got_ok=no
for _ in 1 2 3 4; do
  IFS= read -r -t 3 line <&3 || break
  [ "$line" = "NRVN:ok" ] && { got_ok=yes; break; }
done
[ $got_ok = yes ] || fail "shutdown was not answered NRVN:ok"
wait_for 5 grep -q 'PowerOff' "$work/calls.log" || fail "no PowerOff call to the login manager"
exec 3>&-

# A second start hands over to the first and exits 0.
"$app" >"$work/second.log" 2>&1 && second=0 || second=$?
[ "$second" -eq 0 ] || fail "the second start exited $second"
kill -0 "$first" 2>/dev/null || fail "the first instance has gone"
wait_for 5 grep -q '^visible: true' "$work/ui.txt" || fail "SHOW did not bring the window up"
wait_for 5 grep -q '\[POWER\] SHUTDOWN requested by 127.0.0.1' "$work/ui.txt" \
  || fail "the log line did not reach the window"
grep -q 'Stop server' "$work/ui.txt" || fail "the page does not show a running server"
"$shot" "$work/minimized-then-shown.png" || fail "no screenshot"
[ -n "${E2E_KEEP_SHOTS:-}" ] && cp "$work/minimized-then-shown.png" "$E2E_KEEP_SHOTS/"
kill "$first"
wait "$first" 2>/dev/null || true

# 2. Normal start.
rm -f "$work/ui.txt"
"$app" >"$work/normal.log" 2>&1 &
normal=$!
pids+=($normal)
wait_for 20 grep -q '^visible: true' "$work/ui.txt" 2>/dev/null || fail "the window did not show"
wait_for 5 grep -q 'Start server' "$work/ui.txt" || fail "the page is not shown"
grep -q 'Server log' "$work/ui.txt" || fail "the logs panel is not shown"
"$shot" "$work/normal.png" || fail "no screenshot"
[ -n "${E2E_KEEP_SHOTS:-}" ] && cp "$work/normal.png" "$E2E_KEEP_SHOTS/"
"$xtool" close "Norvane Desktop" || fail "could not ask the window to close"
wait_for 5 grep -q '^visible: false' "$work/ui.txt" || fail "closing did not hide the window"
sleep 1
kill -0 "$normal" 2>/dev/null || fail "closing the window ended the application"
"$app" >"$work/third.log" 2>&1 || fail "the third start did not exit 0"
wait_for 5 grep -q '^visible: true' "$work/ui.txt" || fail "SHOW did not bring the closed window back"
echo "PASS"
