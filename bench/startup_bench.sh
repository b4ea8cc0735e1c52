#!/usr/bin/env bash
# norvane-desktop's start-up and idle cost, against the least Qt Quick
# program that opens one window of the same size (minimal_window), in the
# same run, under Xvfb:
#   - start-up: from exec to the first frame: for norvane-desktop the first
#     frame that shows its page (its UI probe file names "Start server"), for
#     the minimal program its window being shown; median of ROUNDS;
#   - memory: VmRSS 3 s after start;
#   - idle in the tray: a minimized start (embedded server running, window
#     hidden), then CPU time and wake-ups (context switches) over IDLE_SECONDS.
# Temporary HOME and preferences, recording fakes of the power programs first
# on PATH, loopback only.
#   bench/startup_bench.sh              # about 2 minutes
# Knobs (environment): BUILD_DIR (build), ROUNDS (7), IDLE_SECONDS (20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
ROUNDS=${ROUNDS:-7}
IDLE_SECONDS=${IDLE_SECONDS:-20}
cmake --build "$build" --target norvane-desktop minimal_window >/dev/null
app=$build/apps/desktop/norvane-desktop
minimal=$build/bench/minimal_window

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/bin" "$work/home" "$work/config/norvane" "$work/app"
for program in dbus-send shutdown systemctl pkexec; do
  printf '#!/bin/sh\nexit 0\n' > "$work/bin/$program"; chmod +x "$work/bin/$program"
done
printf '[General]\nmigration_popup_shown=true\nserver_port=%s\n' $((20000 + RANDOM % 30000)) \
  > "$work/config/norvane/preferences.ini"
# shellcheck source=xvfb.sh
. "$root/bench/xvfb.sh"
start_xvfb
export QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_CONFIG_HOME="$work/config"
export NORVANE_APP_DIR="$work/app" PATH="$work/bin:$PATH" NORVANE_BASE_URL="http://127.0.0.1:9"
export NORVANE_INSTANCE_PORT=$((20000 + RANDOM % 30000))

now_ms() { date +%s%3N; }
page_drawn() { grep -q 'Start server' "$work/ui.txt" 2>/dev/null; }
# Milliseconds from exec to a shown window titled $2 (and, for the
# application, its drawn page); leaves the RSS after 3 s in $work/rss.
measure() {
  local program=$1 title=$2 start pid shown
  rm -f "$work/ui.txt"
  start=$(now_ms)
  NORVANE_UI_PROBE="$work/ui.txt" "$program" >/dev/null 2>&1 &
  pid=$!
  if [ "$program" = "$app" ]; then
    until page_drawn; do sleep 0.01; done
  else
    xdotool search --sync --onlyvisible --name "$title" >/dev/null
  fi
  shown=$(now_ms)
  sleep 3
  awk '/VmRSS/ {print $2}' "/proc/$pid/status" > "$work/rss"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $((shown - start))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in $(seq "$ROUNDS"); do
  echo "$(measure "$minimal" "Minimal window") $(cat "$work/rss")" >> "$work/minimal.txt"
  echo "$(measure "$app" "Norvane Desktop") $(cat "$work/rss")" >> "$work/app.txt"
done
m_time=$(cut -d' ' -f1 "$work/minimal.txt" | median); m_rss=$(cut -d' ' -f2 "$work/minimal.txt" | median)
a_time=$(cut -d' ' -f1 "$work/app.txt" | median); a_rss=$(cut -d' ' -f2 "$work/app.txt" | median)
echo "start-up to the first frame, median of $ROUNDS: norvane-desktop ${a_time} ms (its page drawn), minimal ${m_time} ms (shown)" \
     "($(awk "BEGIN {printf \"%.2f\", $a_time / $m_time}")×; target ≤ 2×)"
echo "  all rounds (ms, KB): app: $(tr '\n' ';' < "$work/app.txt") minimal: $(tr '\n' ';' < "$work/minimal.txt")"
echo "VmRSS 3 s after start, median: norvane-desktop ${a_rss} KB, minimal ${m_rss} KB" \
     "($(awk "BEGIN {printf \"%.2f\", $a_rss / $m_rss}")×; target ≤ 1.3×)"

# Idle in the tray.
NORVANE_MINIMIZED=true "$app" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
sleep 5
read -r u0 s0 < <(awk '{print $14, $15}' "/proc/$pid/stat")
c0=$(awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2} END {print v + n}' "/proc/$pid/status")
sleep "$IDLE_SECONDS"
read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
c1=$(awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2} END {print v + n}' "/proc/$pid/status")
ticks=$(( (u1 - u0) + (s1 - s0) ))
echo "hidden in the tray, embedded server idle, ${IDLE_SECONDS} s: ${ticks} CPU ticks ($(getconf CLK_TCK)/s)," \
     "$((c1 - c0)) context switches ($(awk "BEGIN {printf \"%.1f\", ($c1 - $c0) / $IDLE_SECONDS}")/s)"
