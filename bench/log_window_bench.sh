#!/usr/bin/env bash
# Opening norvane-desktop's window in standalone mode while nrvn-server runs,
# with a LOG_MB (1024) MB server log against an empty one and against one of
# only the 100 lines the window shows, ROUNDS (5) times each, in turn, under
# Xvfb:
#   - from exec to the first frame with the page (its UI probe file names
#     "Stop server": the running server was found);
#   - from exec to the newest log line being on the page (the probe file is
#     rewritten twice a second after its first frames, so this figure is
#     500 ms coarse; the lines come with the log poll, 2 s after following
#     starts, whatever the file's size);
#   - VmHWM (peak RSS) and VmRSS 5 s after exec, when the first poll has read
#     the log.
# Then, on the big log, BURST (10,000) lines are appended at once and the
# time until the newest one is on the page is taken (again 500 ms coarse).
# Temporary HOME, application directory with nrvn-server and the
# standalone.mode marker, recording fakes of the power programs first on PATH,
# a pgrep that only sees this benchmark's server, loopback only.
#
#   bench/log_window_bench.sh            # about 3 minutes, plus writing the log
#
# Knobs (environment): BUILD_DIR (build), ROUNDS, LOG_MB, BURST.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ROUNDS=${ROUNDS:-5}
LOG_MB=${LOG_MB:-1024}
BURST=${BURST:-10000}
cmake --build "$build" --target norvane-desktop nrvn-server >/dev/null
app=$build/apps/desktop/norvane-desktop

work=$(mktemp -d /tmp/nrvn-bench.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/bin" "$work/home/.norvane" "$work/config/norvane" "$work/app" "$work/units" "$work/logs"
for program in dbus-send shutdown systemctl pkexec; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls.log"\n' "$program" "$work" > "$work/bin/$program"
  chmod +x "$work/bin/$program"
done
cp "$build/apps/server/nrvn-server" "$work/app/nrvn-server"
touch "$work/app/standalone.mode"
cat > "$work/bin/pgrep" <<PGREP
#!/bin/bash
# Only this benchmark's server counts.
found=1
for p in /proc/[0-9]*; do
  [ "\$(readlink "\$p/exe" 2>/dev/null)" = "$work/app/nrvn-server" ] || continue
  tr '\\0' '\\n' < "\$p/environ" 2>/dev/null | grep -qx "HOME=$work/home" && { echo "\${p#/proc/}"; found=0; }
done
exit \$found
PGREP
chmod +x "$work/bin/pgrep"
port=$((20000 + RANDOM % 10000))
printf '{"port": %d}\n' "$port" > "$work/home/.norvane/server_config.json"
printf '[General]\nmigration_popup_shown=true\nserver_port=%s\n' "$port" > "$work/config/norvane/preferences.ini"
# shellcheck source=xvfb.sh
. "$root/bench/xvfb.sh"
start_xvfb
export QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_CONFIG_HOME="$work/config"
export NORVANE_APP_DIR="$work/app" NORVANE_SYSTEMD_UNIT_DIR="$work/units" PATH="$work/bin:$PATH"
export NORVANE_BASE_URL="http://127.0.0.1:9" NORVANE_INSTANCE_PORT=$((30000 + RANDOM % 10000))
log="$work/home/.norvane/Norvane Server.log"

"$work/app/nrvn-server" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -qs "Waiting for connections" "$log" && break; sleep 0.05; done

# The logs, each put in place as a hard link before a round: the server
# itself logs nothing meanwhile (no phone connects).
line() { printf '2026/12/16 09:41:%02d [STATUS] Check from 192.168.1.%d\n' $(($1 % 60)) $(($1 % 250)); }
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "2026/12/16 09:%02d:%02d [STATUS] Check from 192.168.1.%d\n", i / 60 % 60, i % 60, 20 + i % 40 }' \
  > "$work/chunk"
: > "$work/logs/empty"
{ for _ in $(seq $(( LOG_MB * 1024 * 1024 / $(stat -c %s "$work/chunk") ))); do cat "$work/chunk"; done
  for i in $(seq 100); do line "$i"; done; } > "$work/logs/big"
tail -n 100 "$work/logs/big" > "$work/logs/hundred"
newest=$(tail -n 1 "$work/logs/big" | cut -c21-)
echo "logs: big $(( $(stat -c %s "$work/logs/big") / 1024 / 1024 )) MB, newest line \"$newest\""

now_ms() { date +%s%3N; }
status_kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }
# One start of the window on log $1; prints: ms to the page, ms to the newest line (or -), VmHWM KB, VmRSS KB.
measure() {
  local which=$1 start pid page=- lines=- hwm rss
  ln -f "$work/logs/$which" "$log"
  rm -f "$work/ui.txt"
  start=$(now_ms)
  NORVANE_UI_PROBE="$work/ui.txt" "$app" >/dev/null 2>&1 &
  pid=$!
  while [ $(( $(now_ms) - start )) -lt 5000 ]; do
    if [ "$page" = - ] && grep -qs 'Stop server' "$work/ui.txt"; then page=$(( $(now_ms) - start )); fi
    if [ "$which" != empty ] && [ "$lines" = - ] && grep -qsF "$newest" "$work/ui.txt"; then lines=$(( $(now_ms) - start )); fi
    sleep 0.01
  done
  hwm=$(status_kb "$pid" VmHWM); rss=$(status_kb "$pid" VmRSS)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$page $lines $hwm $rss"
}
# Last, as it changes the big log: the window open on it, then the burst.
burst() {
  local start pid shown=never last="[STATUS] Burst line $BURST"
  ln -f "$work/logs/big" "$log"
  rm -f "$work/ui.txt"
  NORVANE_UI_PROBE="$work/ui.txt" "$app" >/dev/null 2>&1 &
  pid=$!
  until grep -qsF "$newest" "$work/ui.txt"; do sleep 0.05; done
  start=$(now_ms)
  seq "$BURST" | awk '{ printf "2026/12/16 10:00:00 [STATUS] Burst line %d\n", $1 }' >> "$log"
  while [ $(( $(now_ms) - start )) -lt 10000 ]; do
    if grep -qsF "$last" "$work/ui.txt"; then shown="$(( $(now_ms) - start )) ms"; break; fi
    sleep 0.01
  done
  echo "burst of $BURST lines: the newest on the page after $shown; VmHWM then $(status_kb "$pid" VmHWM) KB"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

for _ in $(seq "$ROUNDS"); do
  for which in empty hundred big; do echo "$(measure "$which")" >> "$work/$which.txt"; done
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for which in empty hundred big; do
  printf '%-8s page %s ms, newest line %s ms, VmHWM %s KB, VmRSS %s KB (medians); rounds: %s\n' "$which" \
    "$(cut -d' ' -f1 "$work/$which.txt" | median)" "$(cut -d' ' -f2 "$work/$which.txt" | median)" \
    "$(cut -d' ' -f3 "$work/$which.txt" | median)" "$(cut -d' ' -f4 "$work/$which.txt" | median)" \
    "$(tr '\n' ';' < "$work/$which.txt")"
done
burst
if [ -s "$work/calls.log" ]; then echo "power programs called (should be none):"; cat "$work/calls.log"; fi
