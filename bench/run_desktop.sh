#!/usr/bin/env bash
# Builds (Release) and runs the desktop application's benchmarks once, then
# prints a summary against the targets:
#   - the in-process server (embedded_server_bench) against nrvn-server: status
#     checks, then 1,000 subscribers while a timer in the host measures how
#     late the event loop lets it fire;
#   - following a 1 GB server log (log_follow_bench);
#   - the network monitor's cost (network_info_bench).
# Loopback only; every program runs with a temporary HOME and with recording
# fakes of the power commands first on PATH.
#
#   bench/run_desktop.sh                  # about 3 minutes
#   NICE=-10 bench/run_desktop.sh         # ahead of other work on a shared machine
#
# Knobs (environment): BUILD_DIR, STATUS_CLIENTS (64), STATUS_SECONDS (5), STATUS_ROUNDS (5),
# SUBSCRIBERS (1000), SUBSCRIBE_SECONDS (10), PROBE_MS (100), LOG_MB (1024),
# NETWORK_SECONDS (60), PIN (1: servers on CPU 0, load on CPU 1), NICE.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
STATUS_CLIENTS=${STATUS_CLIENTS:-64}
STATUS_SECONDS=${STATUS_SECONDS:-5}
STATUS_ROUNDS=${STATUS_ROUNDS:-5}
SUBSCRIBERS=${SUBSCRIBERS:-1000}
SUBSCRIBE_SECONDS=${SUBSCRIBE_SECONDS:-10}
PROBE_MS=${PROBE_MS:-100}
LOG_MB=${LOG_MB:-1024}
NETWORK_SECONDS=${NETWORK_SECONDS:-60}
PIN=${PIN:-1}

echo "== build ($build, Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" --target nrvn-server loadgen embedded_server_bench log_follow_bench \
  network_info_bench >/dev/null
server_bin=$build/apps/server/nrvn-server
host_bin=$build/bench/embedded_server_bench
loadgen=$build/bench/loadgen

# shellcheck source=common.sh
. "$root/bench/common.sh"

# The in-process server on a port of the kernel's choosing; sets host_pid and host_port.
start_host() {
  : > "$work/host.out"
  "${server_cpus[@]}" "$host_bin" --port 0 --probe-ms "$PROBE_MS" > "$work/host.out" 2>&1 &
  host_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/host.out" && break; sleep 0.05; done
  host_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/host.out")
  [ -n "$host_port" ] || { echo "embedded_server_bench did not start:"; cat "$work/host.out"; exit 1; }
}

stop_host() {
  kill -TERM "$host_pid"
  wait "$host_pid" || true
  host_pid=
}

# The host's timer probe: a new window, and the window's figures labelled $1.
probe_start() { kill -USR1 "$host_pid"; sleep 0.05; }
probe_end() {
  local before
  before=$(grep -c '^probe: window' "$work/host.out" || true)
  kill -USR2 "$host_pid"
  for _ in $(seq 100); do
    [ "$(grep -c '^probe: window' "$work/host.out" || true)" -gt "$before" ] && break
    sleep 0.02
  done
  echo "$1 $(grep '^probe: window' "$work/host.out" | tail -1)" | tee -a "$work/probe.txt"
}

echo "== machine: $(nproc) cores, $(uname -sr), $(date -u '+%Y-%m-%d %H:%M UTC')"
stat0=$(head -1 /proc/stat); sleep 5; stat1=$(head -1 /proc/stat)
background=$(busy "$stat0" "$stat1")
echo "  load from other processes before the run (5 s): ${background}% of all cores"
: > "$work/probe.txt"

# Other work on the machine only ever slows a round down, so the servers take
# turns and each one's best round is compared.
echo; echo "== status checks: nrvn-server and the in-process server, $STATUS_ROUNDS rounds of ${STATUS_SECONDS} s, $STATUS_CLIENTS clients"
start_server
start_host
: > "$work/status-nrvn.txt"; : > "$work/status-embedded.txt"
for round in $(seq "$STATUS_ROUNDS"); do
  echo "-- round $round: nrvn-server"
  load status --port "$port" --clients "$STATUS_CLIENTS" --seconds "$STATUS_SECONDS" \
    --server-pid "$server_pid" | tee -a "$work/status-nrvn.txt"
  echo "-- round $round: in-process server"
  probe_start
  load status --port "$host_port" --clients "$STATUS_CLIENTS" --seconds "$STATUS_SECONDS" \
    --server-pid "$host_pid" | tee -a "$work/status-embedded.txt"
  probe_end status
done
stop_host
stop_server

echo; echo "== subscribers: in-process server, $SUBSCRIBERS subscribed connections, ${SUBSCRIBE_SECONDS} s"
start_host
probe_start
load subscribers --port "$host_port" --clients "$SUBSCRIBERS" --seconds "$SUBSCRIBE_SECONDS" \
  --server-pid "$host_pid" | tee "$work/subscribers-embedded.txt" || true
probe_end subscribers
stop_host

echo; echo "== subscribers: nrvn-server, $SUBSCRIBERS subscribed connections, ${SUBSCRIBE_SECONDS} s"
start_server
load subscribers --port "$port" --clients "$SUBSCRIBERS" --seconds "$SUBSCRIBE_SECONDS" \
  --server-pid "$server_pid" | tee "$work/subscribers-nrvn.txt" || true
stop_server

echo; echo "== log following: ${LOG_MB} MB server log"
"${server_cpus[@]}" "$build/bench/log_follow_bench" --megabytes "$LOG_MB" | tee "$work/log.txt" || true

echo; echo "== network monitor: one determination, then ${NETWORK_SECONDS} s of monitoring"
stat0=$(head -1 /proc/stat)
"${server_cpus[@]}" "$build/bench/network_info_bench" "$NETWORK_SECONDS" | tee "$work/network.txt" || true
stat1=$(head -1 /proc/stat)
background_late=$(busy "$stat0" "$stat1")
echo "  load on the machine meanwhile (mostly other processes): ${background_late}% of all cores"

power_calls=$(cat "$work/power-calls.log" 2>/dev/null || true)
nrvn_rate=$(highest 'checks/s:' < "$work/status-nrvn.txt")
embedded_rate=$(highest 'checks/s:' < "$work/status-embedded.txt")
ratio=$(awk -v a="$embedded_rate" -v b="$nrvn_rate" 'BEGIN {printf "%.0f", b ? 100 * a / b : 0}')
# Each round's in-process rate as a share of the nrvn-server round just before it.
round_ratios=$(paste <(sed -n 's/.*checks\/s: *//p' "$work/status-nrvn.txt") \
  <(sed -n 's/.*checks\/s: *//p' "$work/status-embedded.txt") | awk '{printf "%s%.0f", (NR > 1 ? " " : ""), 100 * $2 / $1}')
nrvn_per_check=$(lowest 'per check:' < "$work/status-nrvn.txt")
embedded_per_check=$(lowest 'per check:' < "$work/status-embedded.txt")
nrvn_cpu=$(grep -A6 "checks/s: $nrvn_rate\$" "$work/status-nrvn.txt" | field 'server cpu:')
embedded_cpu=$(grep -A6 "checks/s: $embedded_rate\$" "$work/status-embedded.txt" | field 'server cpu:')
embedded_p999=$(grep -A6 "checks/s: $embedded_rate\$" "$work/status-embedded.txt" | field 'p99.9')
nrvn_p999=$(grep -A6 "checks/s: $nrvn_rate\$" "$work/status-nrvn.txt" | field 'p99.9')
# Figures of one probe line: "$1" is all, steady or joined; prints "n p99 max".
probe_figures() {
  case $1 in
    all) sed -n 's/.*lateness ms: n \([0-9]*\) median [0-9.]* p99 \([0-9.]*\) max \([0-9.]*\);.*/\1 \2 \3/p' ;;
    steady) sed -n 's/.*steady: n \([0-9]*\) median [0-9.]* p99 \([0-9.]*\) max \([0-9.]*\);.*/\1 \2 \3/p' ;;
    joined) sed -n 's/.*joined or left: n \([0-9]*\) median [0-9.]* p99 \([0-9.]*\) max \([0-9.]*\)$/\1 \2 \3/p' ;;
  esac
}
status_probe_max=$(grep '^status ' "$work/probe.txt" | probe_figures all | awk '{print $3}' | sort -n | tail -1)
subs_probe=$(grep '^subscribers ' "$work/probe.txt" | tail -1)
read -r probe_n probe_p99 probe_max < <(echo "$subs_probe" | probe_figures all)
read -r steady_n steady_p99 steady_max < <(echo "$subs_probe" | probe_figures steady; echo "0 - -")
read -r joined_n joined_p99 joined_max < <(echo "$subs_probe" | probe_figures joined; echo "0 - -")
all_beats=$(sed -n 's/.*every connection got every heartbeat: //p' "$work/subscribers-embedded.txt")
nrvn_all_beats=$(sed -n 's/.*every connection got every heartbeat: //p' "$work/subscribers-nrvn.txt")
spread() { sed -n 's/.*first to last arrival.*median \([0-9.]*\)  max \([0-9.]*\).*/\1 \/ \2/p' "$1"; }
pass_cpu=$(field 'server cpu per pass:' < "$work/subscribers-embedded.txt")
nrvn_pass_cpu=$(field 'server cpu per pass:' < "$work/subscribers-nrvn.txt")
rss=$(field 'server VmRSS:' < "$work/subscribers-embedded.txt")
replay=$(sed -n 's/^first read.*: \([0-9.]*\) ms wall, \([0-9.]*\) ms CPU, \([0-9]*\) entries in \([0-9]*\) .*VmHWM before \([0-9.]*\) MB, after \([0-9.]*\) MB.*/\1 ms, \3 entries in \4, VmHWM \5 -> \6 MB/p' "$work/log.txt")
idle_tick=$(sed -n 's/^read with nothing appended.*median \([0-9.]*\) us.*max \([0-9.]*\) us.*/\1 \/ \2/p' "$work/log.txt")
idle_max_us=$(sed -n 's/^read with nothing appended.*max \([0-9.]*\) us.*/\1/p' "$work/log.txt")
append_tick=$(sed -n 's/^read after one appended line.*median \([0-9.]*\) us.*max \([0-9.]*\) us; .*: \(.*\)$/\1 \/ \2 (one entry: \3)/p' "$work/log.txt")
append_max_us=$(sed -n 's/^read after one appended line.*max \([0-9.]*\) us; .*/\1/p' "$work/log.txt")
burst=$(sed -n 's/^burst of.*read \([0-9.]*\) ms.*newest 100 shown: \([A-Za-z]*\); 10-ms timer at most \([0-9.]*\) ms late.*/\1 ms, timer late \3 ms, newest 100: \2/p' "$work/log.txt")
burst_late=$(sed -n 's/^burst of.*timer at most \([0-9.]*\) ms late.*/\1/p' "$work/log.txt")
determination=$(sed -n 's/^getNetworkInfo: *\([0-9.]*\) ms wall *\([0-9.]*\) ms CPU.*/\1 \/ \2/p' "$work/network.txt")
monitor_share=$(sed -n 's/.*= \([0-9]*\) ms CPU per minute = \([0-9.]*\)% of one core.*/\2/p' "$work/network.txt")
monitor_minute=$(sed -n 's/.*= \([0-9]*\) ms CPU per minute.*/\1/p' "$work/network.txt")

echo
echo "== summary ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, other load ${background}% before / ${background_late}% late in the run, PIN=$PIN NICE=${NICE:-0})"
row() { printf '%-52s %-34s %-16s %s\n' "$@"; }
row measure result target verdict
row "status checks/s, nrvn-server (best round)" "$nrvn_rate (server ${nrvn_cpu}% cpu)" "" ""
row "status checks/s, in-process server (best round)" "$embedded_rate (${ratio}%, server ${embedded_cpu}% cpu)" ">= 50% of nrvn" "$(met "$ratio >= 50")"
row "  each round, in-process / nrvn (%)" "$round_ratios" "" ""
row "server CPU per check, nrvn / in-process (us, best)" "$nrvn_per_check / $embedded_per_check" "" ""
row "latency p99.9, nrvn / in-process (ms, best round)" "$nrvn_p999 / $embedded_p999" "" ""
row "timer lateness during status load, max (ms)" "$status_probe_max" "" ""
row "$SUBSCRIBERS subscribers: every one got every heartbeat" "$all_beats (nrvn-server: $nrvn_all_beats)" "yes" \
  "$([ "$all_beats" = yes ] && echo met || echo MISSED)"
row "  timer lateness, p99 / max (ms, $probe_n samples)" "$probe_p99 / $probe_max" "<= 50 ms" "$(met "$probe_max <= 50")"
row "    heartbeat passes only, p99 / max ($steady_n)" "$steady_p99 / $steady_max" "" ""
row "    while subscribers joined, p99 / max ($joined_n)" "$joined_p99 / $joined_max" "" ""
row "  server CPU per pass, in-process / nrvn (ms)" "$pass_cpu / $nrvn_pass_cpu" "" ""
row "  pass spread, in-process (median / max ms)" "$(spread "$work/subscribers-embedded.txt")" "" ""
row "  pass spread, nrvn-server (median / max ms)" "$(spread "$work/subscribers-nrvn.txt")" "" ""
row "  in-process host VmRSS (MB)" "$rss" "" ""
row "log: first read of ${LOG_MB} MB (the newest 100)" "$replay" "" ""
row "log: read with nothing appended (median / max us)" "$idle_tick" "< 5 ms" "$(met "$idle_max_us < 5000")"
row "log: read after one line (median / max us)" "$append_tick" "< 1 ms" "$(met "$append_max_us < 1000")"
row "log: burst of 10,000 lines" "$burst" "<= 50 ms late" "$(met "$burst_late <= 50")"
row "network: one determination (wall / CPU ms)" "$determination" "" ""
row "network: monitoring CPU per minute" "$monitor_minute ms (${monitor_share}% of a core)" "< 1% of a core" \
  "$(met "$monitor_share < 1")"
echo "power commands run: ${power_calls:-none}"
