#!/usr/bin/env bash
# The way out of a busy port, from the window, under Xvfb with a temporary
# HOME and preferences and recording fakes first on PATH: another program
# holds the stored port; Start fails and the page offers to stop retrying;
# a free port typed into the port selector and confirmed with Enter is taken
# by the pending retry, and the server runs on it without another press.
# usage: e2e_port_recovery_test.sh NORVANE_DESKTOP
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_common.sh"
e2e_setup xdotool python3
e2e_environment

# Another program holds the stored port.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("0.0.0.0", int(sys.argv[1])))
s.listen()
time.sleep(600)' "$port" &
pids+=($!)
wait_for 10 listening || fail "could not occupy port $port"

"$app" >"$work/app.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q 'Start server' "$work/ui.txt" 2>/dev/null || fail "the window did not show"
window=$(xdotool search --onlyvisible --name '^Norvane Desktop$' | head -n 1)
[ -n "$window" ] || fail "no window named Norvane Desktop"
# A click on the page's empty margin, below the header, gives the window the
# keyboard (there is no window manager to do it); the keyboard drives the rest.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 8)) $((Y + 100)) click 1

# The port field's suggestions list the stored port once more (they are
# filtered by the field's text): that is how the test sees the field focused.
suggestions_open() { [ "$(grep -cx "$port" "$work/ui.txt")" -ge 2 ]; }
suggestions_closed() { ! suggestions_open; }
focus_port_field() {  # Tab or shift+Tab
  for _ in $(seq 8); do
    xdotool key "$1"
    if wait_for 2 suggestions_open; then return 0; fi
  done
  return 1
}

focus_port_field Tab || fail "Tab never reached the port field"
# The next stop is the Start button.
xdotool key Tab
wait_for 5 suggestions_closed || fail "leaving the field did not close its suggestions"
xdotool key space
wait_for 10 grep -q 'Failed to start server' "$work/ui.txt" || fail "no failure in the log panel"
wait_for 5 grep -qx 'Stop retrying' "$work/ui.txt" || fail "the page does not offer to stop retrying"

# Pick a free port in the selector while the retries go on.
focus_port_field shift+Tab || fail "shift+Tab did not go back to the port field"
new_port=$(free_port)
xdotool key ctrl+a
xdotool type --delay 30 "$new_port"
xdotool key Return

port=$new_port  # what `listening` checks from here on
wait_for 10 listening || fail "nothing listens on the picked port $new_port"
wait_for 5 grep -qx 'Stop server' "$work/ui.txt" || fail "the page does not show the running server"
grep -q "The next attempt uses port $new_port" "$work/ui.txt" || fail "the log does not say which port the retry uses"
grep -q "server_port=$new_port" "$work/config/norvane/preferences.ini" || fail "the picked port was not stored"
echo "PASS"
