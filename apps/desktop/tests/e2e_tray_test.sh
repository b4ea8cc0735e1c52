#!/usr/bin/env bash
# The tray under a real tray host (trayer) on Xvfb: the icon appears; its menu
# starts and stops the in-process server with labels in the current language;
# the exit item shows the window and asks first; "Exit anyway" stops the
# server and ends the process with exit code 0.
# usage: e2e_tray_test.sh NORVANE_DESKTOP SCREEN_SHOT X_TOOL
set -euo pipefail
app=$1
shot=$2
xtool=$3
source "$(dirname "$0")/e2e_common.sh"
e2e_setup trayer xdotool
start_tray_host

e2e_environment
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_tray_icon "$app_pid"
wait_for 10 grep -q 'Start server' "$work/ui.txt" || fail "the window did not show"
grep -q 'TrayService initialized' "$work/app.log" || fail "the tray was not reported as initialized"
"$shot" "$work/tray.png"
[ -n "${E2E_KEEP_SHOTS:-}" ] && cp "$work/tray.png" "$E2E_KEEP_SHOTS/"

tray_choose "$app_pid" 2  # Start server
wait_for 10 listening || fail "the menu did not start the server"
wait_for 5 grep -q 'Stop server' "$work/ui.txt" || fail "the page does not show the running server"
tray_choose "$app_pid" 2  # now Stop server
wait_for 10 not_listening || fail "the menu did not stop the server"
wait_for 5 grep -q 'Start server' "$work/ui.txt" || fail "the page does not show the stopped server"
tray_choose "$app_pid" 2  # Start again, then exit
wait_for 10 listening || fail "the menu did not start the server again"
wait_for 5 grep -q 'Stop server' "$work/ui.txt" || fail "the page does not show the running server"

tray_choose "$app_pid" 3  # Exit: the window shows and asks
wait_for 5 grep -q 'Exit anyway' "$work/ui.txt" || fail "no exit confirmation"
"$shot" "$work/exit-dialog.png"
[ -n "${E2E_KEEP_SHOTS:-}" ] && cp "$work/exit-dialog.png" "$E2E_KEEP_SHOTS/"
kill -0 "$app_pid" || fail "the application ended before the answer"
# "Exit anyway" is the second button: Tab reaches the first, then the second.
xdotool key Tab Tab space
wait_for 10 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "the application did not end"
wait "$app_pid" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "the application ended with $code"
not_listening || fail "the server outlived the application"
echo "PASS"
