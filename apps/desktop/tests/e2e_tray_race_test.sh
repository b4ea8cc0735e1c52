#!/usr/bin/env bash
# The tray host comes after the application, as at login: a minimized start
# with no tray host warns, and its icon appears once trayer starts (logged once);
# the menu then stops the server, opens the window and starts the server. The
# tray host exits and another starts: the icon comes back and its menu works.
# usage: e2e_tray_race_test.sh NORVANE_DESKTOP SCREEN_SHOT X_TOOL
set -euo pipefail
app=$1
shot=$2
xtool=$3
source "$(dirname "$0")/e2e_common.sh"
e2e_setup trayer xdotool
e2e_environment

NORVANE_MINIMIZED=true "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_for 20 listening || fail "the minimized start does not serve on the stored port $port"
# Logged just before the minimized start marks the tray's server as running.
wait_for 5 grep -q 'Waiting for connections' "$work/app.log" || fail "the start was not logged"
wait_for 10 grep -q 'Failed to initialize system tray on Linux' "$work/app.log" \
  || fail "no warning without a tray host"
wait_for 5 grep -q '^visible: false' "$work/ui.txt" || fail "the minimized start shows the window"

start_tray_host
wait_tray_icon "$app_pid"
wait_for 5 grep -q 'System tray appeared' "$work/app.log" || fail "the icon's appearance was not logged"
"$shot" "$work/tray-late.png"
[ -n "${E2E_KEEP_SHOTS:-}" ] && cp "$work/tray-late.png" "$E2E_KEEP_SHOTS/"

tray_choose "$app_pid" 2  # Stop server
wait_for 10 not_listening || fail "the menu did not stop the server"
tray_choose "$app_pid" 1  # Open Norvane
wait_for 5 grep -q '^visible: true' "$work/ui.txt" || fail "the menu did not open the window"
wait_for 5 grep -q 'Start server' "$work/ui.txt" || fail "the page does not show the stopped server"
tray_choose "$app_pid" 2  # Start server
wait_for 10 listening || fail "the menu did not start the server"
wait_for 5 grep -q 'Stop server' "$work/ui.txt" || fail "the page does not show the running server"

# The tray host goes away and another one takes the tray.
kill "$tray_host"
wait "$tray_host" 2>/dev/null || true
wait_for 10 sh -c "! \"$xtool\" tray-owner" || fail "the first tray host still holds the tray"
start_tray_host
wait_tray_icon "$app_pid"
tray_choose "$app_pid" 2  # Stop server
wait_for 10 not_listening || fail "the menu of the returned icon did not stop the server"

[ "$(grep -c 'System tray appeared' "$work/app.log")" -eq 1 ] || fail "the icon's appearance was logged more than once"
kill -0 "$app_pid" || fail "the application has ended"
echo "PASS"
