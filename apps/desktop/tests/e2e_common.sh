# Shared by the end-to-end tests (sourced): a scratch tree with recording fakes
# of the power programs, an Xvfb display, the application's environment
# pointed into the tree, and small helpers. Tools missing → exit 77 (skipped).
#   e2e_setup TOOL...      checks the tools, makes $work, fakes, $port, Xvfb
#   e2e_environment        exports HOME, XDG_CONFIG_HOME, PATH, ... for the app
#   start_tray_host        starts trayer and waits until it owns the tray
#   wait_tray_icon PID     waits for PID's icon in the tray host
#   tray_choose PID N      opens the icon's menu and picks the entry N down
# The tray helpers need $xtool (the x_tool program).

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
  # A display number of its own, away from the low ones that other X servers
  # on this machine start, stop and reuse at once (a server that is still
  # shutting down can take the new one's socket with it). Xvfb names the
  # display on -displayfd once it accepts clients, or ends when it cannot
  # have it; then another number is tried. -noreset: by default the server
  # resets when its last client leaves, and a client that connects meanwhile
  # (a tray host starting while a probe disconnects) is turned away.
  local display xvfb
  for _ in $(seq 10); do
    display=$((100 + RANDOM % 800))
    [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] && continue
    Xvfb ":$display" -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    wait_for 10 sh -c "grep -qx '$display' '$work/display' || ! kill -0 $xvfb 2>/dev/null" || true
    if grep -qx "$display" "$work/display"; then
      pids+=($xvfb)
      export DISPLAY=":$display"
      return
    fi
    kill "$xvfb" 2>/dev/null || true
  done
  fail "Xvfb did not start"
}

e2e_environment() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" NORVANE_APP_DIR="$work/app"
  export NORVANE_SYSTEMD_UNIT_DIR="$work/units" PATH="$work/bin:$PATH"
  # Where a standalone server says which process serves on which port.
  mkdir -p "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime" NORVANE_SERVICE_RUNTIME_DIR="$work/service-run"
  NORVANE_INSTANCE_PORT=$(free_port)
  export NORVANE_INSTANCE_PORT NORVANE_BASE_URL="http://127.0.0.1:9" NORVANE_UI_PROBE="$work/ui.txt"
  export QT_QPA_PLATFORM=xcb NORVANE_DEBUG_LOG=1
}

start_tray_host() {
  trayer --edge top --align right --widthtype request --height 32 --transparent false --tint 0x303030 \
    >>"$work/trayer.log" 2>&1 &
  tray_host=$!
  pids+=($tray_host)
  # Its window shows before it takes the tray selection; applications look
  # for the selection.
  wait_for 10 "$xtool" tray-owner || fail "the tray host did not take the tray"
}

wait_tray_icon() {  # pid; sets icon_x and icon_y
  wait_for 20 sh -c "\"$xtool\" tray-icon $1 > \"$work/icon.pos\"" || fail "no tray icon"
  read -r icon_x icon_y < "$work/icon.pos"
}

# The menu opens on a right click on the icon and is driven with the keyboard
# (Down skips the separators). A click that comes a moment after the previous
# menu closed can be taken by the toolkit as the end of that menu, as a
# person's quick second click would; then click again.
tray_choose() {  # pid, how many times Down before Return
  local attempt
  for attempt in 1 2 3 4 5; do
    xdotool mousemove "$icon_x" "$icon_y" click 3
    wait_for 2 "$xtool" menu "$1" && break
    [ "$attempt" -lt 5 ] || fail "the tray menu did not open"
  done
  for _ in $(seq "$2"); do xdotool key Down; done
  xdotool key Return
  wait_for 5 sh -c "! \"$xtool\" menu $1" || fail "the tray menu did not close"
}
