# Shared by the end-to-end tests (sourced): a scratch tree with recording fakes
# of the power programs, an Xvfb display, the application's environment
# pointed into the tree, and small helpers. Tools missing → exit 77 (skipped).
#   e2e_setup TOOL...      checks the tools, makes $work, fakes, $port, Xvfb
#   e2e_environment        exports HOME, XDG_CONFIG_HOME, PATH, ... for the app

work=$(mktemp -d)
pids=()
e2e_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if declare -F e2e_extra_cleanup >/dev/null; then e2e_extra_cleanup; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "$work/ui.txt" "$work/home/.norvane/Norvane Server.log"; do
    [ -e "$f" ] && { echo "--- $f" >&2; tail -n 25 "$f" >&2; }
  done
  exit 1
}

# A TCP port on which nothing listens now.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  return 1
}

wait_for() {  # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.2; done
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
not_listening() { ! listening; }

e2e_setup() {
  local tool
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
  done
  mkdir -p "$work/bin" "$work/home" "$work/config/norvane" "$work/app" "$work/units"
  for tool in dbus-send shutdown systemctl pkexec; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls.log"\nexit 0\n' "$tool" "$work" > "$work/bin/$tool"
    chmod +x "$work/bin/$tool"
  done
  port=$(free_port)
  printf '[General]\nserver_port=%s\nmigration_popup_shown=true\n' "$port" > "$work/config/norvane/preferences.ini"
  local display=":$((100 + RANDOM % 800))"
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for 10 test -e "/tmp/.X11-unix/X${display#:}" || fail "Xvfb did not start"
  export DISPLAY=$display
}

e2e_environment() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" NORVANE_APP_DIR="$work/app"
  export NORVANE_SYSTEMD_UNIT_DIR="$work/units" PATH="$work/bin:$PATH"
  NORVANE_INSTANCE_PORT=$(free_port)
  export NORVANE_INSTANCE_PORT NORVANE_BASE_URL="http://127.0.0.1:9" NORVANE_UI_PROBE="$work/ui.txt"
  export QT_QPA_PLATFORM=xcb NORVANE_DEBUG_LOG=1
}
