# Sourced by the desktop benchmarks once `pids` exists: start_xvfb starts an
# Xvfb on a display it picks itself, adds it to `pids` and exports DISPLAY as
# soon as it accepts clients (-displayfd), instead of after a fixed wait.
# -noreset: the server would otherwise reset whenever its last client leaves
# and turn away a client that connects meanwhile.
start_xvfb() {
  local named
  named=$(mktemp)
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$named" >/dev/null 2>&1 &
  pids+=($!)
  local _
  for _ in $(seq 100); do
    grep -q '^[0-9][0-9]*$' "$named" && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^[0-9][0-9]*$' "$named"; then
    rm -f "$named"
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(cat "$named")"
  rm -f "$named"
}
