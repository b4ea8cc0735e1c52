#!/usr/bin/env bash
# Builds (Release) and runs every nrvn-server benchmark once, then prints a
# summary against the targets. Loopback only; the server runs with a
# temporary HOME and with recording fakes of the power commands first on PATH.
#
#   bench/run.sh                 # full run, about 2 minutes
#   SUBSCRIBERS=2000 bench/run.sh
#
# Knobs (environment): BUILD_DIR, STATUS_CLIENTS (64), STATUS_SECONDS (5), STATUS_ROUNDS (3),
# SUBSCRIBERS (10000), SUBSCRIBE_SECONDS (10), SLOW_NORMAL (100),
# SLOW_SECONDS (20), IDLE_SECONDS (10), PIN (1: server on CPU 0, load on CPU 1),
# NICE (e.g. -10: run server and load ahead of other work on a shared machine).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
STATUS_CLIENTS=${STATUS_CLIENTS:-64}
STATUS_SECONDS=${STATUS_SECONDS:-5}
STATUS_ROUNDS=${STATUS_ROUNDS:-3}
SUBSCRIBERS=${SUBSCRIBERS:-10000}
SUBSCRIBE_SECONDS=${SUBSCRIBE_SECONDS:-10}
SLOW_NORMAL=${SLOW_NORMAL:-100}
SLOW_SECONDS=${SLOW_SECONDS:-20}
IDLE_SECONDS=${IDLE_SECONDS:-10}
PIN=${PIN:-1}

echo "== build ($build, Release)"
# Tests and fuzz targets are not needed here, and keeping them out of this
# build directory leaves other builds alone.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" --target nrvn-server loadgen epoll_ceiling >/dev/null
server_bin=$build/apps/server/nrvn-server
loadgen=$build/bench/loadgen
ceiling=$build/bench/epoll_ceiling

# shellcheck source=common.sh
. "$root/bench/common.sh"

# Starts epoll_ceiling on a port of the kernel's choosing; sets ceiling_pid and ceiling_port.
start_ceiling() {
  : > "$work/ceiling.out"
  "${server_cpus[@]}" "$ceiling" 0 > "$work/ceiling.out" &
  ceiling_pid=$!
  for _ in $(seq 100); do grep -q listening "$work/ceiling.out" && break; sleep 0.05; done
  ceiling_port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/ceiling.out")
}

stop_ceiling() {
  kill "$ceiling_pid"
  wait "$ceiling_pid" 2>/dev/null || true
  ceiling_pid=
}

# CPU time (ns) and times scheduled, summed over the threads of $1.
schedstat() {
  cat /proc/"$1"/task/*/schedstat | awk '{ns += $1; runs += $3} END {print ns, runs}'
}
# utime+stime in clock ticks.
cputicks() { awk '{print $14 + $15}' /proc/"$1"/stat; }

echo "== machine: $(nproc) cores, $(uname -sr), $(date -u '+%Y-%m-%d %H:%M UTC')"

echo; echo "== idle: nrvn-server with no connections for ${IDLE_SECONDS} s"
start_server
sleep 1
read -r ns0 runs0 < <(schedstat "$server_pid"); ticks0=$(cputicks "$server_pid"); stat0=$(head -1 /proc/stat)
sleep "$IDLE_SECONDS"
read -r ns1 runs1 < <(schedstat "$server_pid"); ticks1=$(cputicks "$server_pid"); stat1=$(head -1 /proc/stat)
idle_ticks=$((ticks1 - ticks0))
idle_runs=$((runs1 - runs0))
idle_ms=$(awk -v a="$ns0" -v b="$ns1" 'BEGIN {printf "%.2f", (b - a) / 1e6}')
background=$(busy "$stat0" "$stat1")
echo "  utime+stime: $idle_ticks ticks   cpu: $idle_ms ms   wake-ups: $idle_runs (heartbeat ticks: $IDLE_SECONDS)"
echo "  idle VmRSS: $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' /proc/"$server_pid"/status)"
echo "  background load on the machine meanwhile: ${background}% of all cores"

# Over loopback the client side of each connection costs more than the whole
# server side of the ceiling, so its rate is the load generator's (see
# README) and varies from run to run: the two servers take turns, and the
# best rounds are compared, along with each server's own CPU time per check.
echo; echo "== status checks: epoll ceiling and nrvn-server, $STATUS_ROUNDS rounds of ${STATUS_SECONDS} s each"
start_ceiling
: > "$work/ceiling.txt"; : > "$work/status.txt"
for round in $(seq "$STATUS_ROUNDS"); do
  echo "-- round $round: epoll ceiling"
  load status --port "$ceiling_port" --clients "$STATUS_CLIENTS" --seconds "$STATUS_SECONDS" \
    --server-pid "$ceiling_pid" | tee -a "$work/ceiling.txt"
  echo "-- round $round: nrvn-server"
  load status --port "$port" --clients "$STATUS_CLIENTS" --seconds "$STATUS_SECONDS" \
    --server-pid "$server_pid" | tee -a "$work/status.txt"
done
stop_ceiling
stop_server

echo; echo "== subscribers: epoll ceiling, $SUBSCRIBERS subscribed connections, ${SUBSCRIBE_SECONDS} s"
start_ceiling
load subscribers --port "$ceiling_port" --clients "$SUBSCRIBERS" --seconds "$SUBSCRIBE_SECONDS" \
  --server-pid "$ceiling_pid" | tee "$work/ceiling-subscribers.txt" || true
stop_ceiling

echo; echo "== subscribers: nrvn-server, $SUBSCRIBERS subscribed connections, ${SUBSCRIBE_SECONDS} s"
start_server
load subscribers --port "$port" --clients "$SUBSCRIBERS" --seconds "$SUBSCRIBE_SECONDS" \
  --server-pid "$server_pid" | tee "$work/subscribers.txt" || true
stop_server

echo; echo "== slow subscriber: 1 never reading + $SLOW_NORMAL normal, ${SLOW_SECONDS} s"
start_server
load slow --port "$port" --clients "$SLOW_NORMAL" --seconds "$SLOW_SECONDS" | tee "$work/slow.txt" || true
stop_server

# A round in which neither side had its core busy was held back by
# something else on the machine.
unsaturated=$(cat "$work/ceiling.txt" "$work/status.txt" | awk '
  /loadgen cpu:/ {load = $3 + 0} /server cpu:/ {if (load < 85 && $3 + 0 < 85) n++} END {print n + 0}')
power_calls=$(cat "$work/power-calls.log" 2>/dev/null || true)

ceiling_rate=$(highest 'checks/s:' < "$work/ceiling.txt")
status_rate=$(highest 'checks/s:' < "$work/status.txt")
ratio=$(awk -v a="$status_rate" -v b="$ceiling_rate" 'BEGIN {printf "%.0f", b ? 100 * a / b : 0}')
ceiling_per_check=$(lowest 'per check:' < "$work/ceiling.txt")
status_per_check=$(lowest 'per check:' < "$work/status.txt")
cpu_ratio=$(awk -v a="$status_per_check" -v b="$ceiling_per_check" 'BEGIN {printf "%.0f", a ? 100 * b / a : 0}')
# The load generator's and the server's CPU in each one's best round: which side was the limit.
ceiling_load=$(grep -A6 "checks/s: $ceiling_rate\$" "$work/ceiling.txt" | field 'loadgen cpu:')
status_load=$(grep -A6 "checks/s: $status_rate\$" "$work/status.txt" | field 'server cpu:')
rss=$(field 'server VmRSS:' < "$work/subscribers.txt")
spread=$(sed -n 's/.*first to last arrival.*median \([0-9.]*\)  max \([0-9.]*\).*/\1 \/ \2/p' "$work/subscribers.txt")
pass_cpu=$(field 'server cpu per pass:' < "$work/subscribers.txt")
ceiling_spread=$(sed -n 's/.*first to last arrival.*median \([0-9.]*\)  max \([0-9.]*\).*/\1 \/ \2/p' "$work/ceiling-subscribers.txt")
ceiling_pass_cpu=$(field 'server cpu per pass:' < "$work/ceiling-subscribers.txt")
all_beats=$(sed -n 's/.*every connection got every heartbeat: //p' "$work/subscribers.txt")
lateness=$(field 'max lateness while stuck or dropped:' < "$work/slow.txt")
flood_lateness=$(field 'flooding' < "$work/slow.txt")
slow_story=$(sed -n 's/.*slow subscriber: //p; s/.*slow subscriber \(dropped.*\|still connected.*\)/\1/p' "$work/slow.txt" | paste -sd';' -)

echo
echo "== summary ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, background load ${background}%, PIN=$PIN NICE=${NICE:-0})"
printf '%-46s %-26s %-16s %s\n' measure result target verdict
printf '%-46s %-26s %-16s %s\n' "status checks/s, epoll ceiling (best round)" "$ceiling_rate (loadgen ${ceiling_load}% cpu)" "" ""
printf '%-46s %-26s %-16s %s\n' "status checks/s, nrvn-server (best round)" "$status_rate (${ratio}%, server ${status_load}% cpu)" ">= 70% of ceil." "$(met "$ratio >= 70")"
printf '%-46s %-26s %-16s %s\n' "server CPU per check, ceiling / nrvn (us, best)" "$ceiling_per_check / $status_per_check (${cpu_ratio}%)" ">= 70%" "$(met "$cpu_ratio >= 70")"
printf '%-46s %-26s %-16s %s\n' "VmRSS with $SUBSCRIBERS subscribers" "$rss MB" "< 40 MB" "$(met "$rss < 40")"
printf '%-46s %-26s %-16s %s\n' "every subscriber got every heartbeat" "$all_beats" "yes" \
  "$([ "$all_beats" = yes ] && echo met || echo MISSED)"
printf '%-46s %-26s %-16s %s\n' "pass spread, client side (median / max ms)" "$spread" "" ""
printf '%-46s %-26s %-16s %s\n' "  epoll ceiling" "$ceiling_spread" "" ""
printf '%-46s %-26s %-16s %s\n' "server CPU per pass (ms)" "$pass_cpu" "" ""
printf '%-46s %-26s %-16s %s\n' "  epoll ceiling" "$ceiling_pass_cpu" "" ""
printf '%-46s %-26s %-16s %s\n' "idle: CPU over ${IDLE_SECONDS} s / wake-ups" "$idle_ticks ticks, $idle_ms ms / $idle_runs" \
  "none between ticks" "$(met "$idle_ticks == 0 && $idle_runs <= $IDLE_SECONDS + 1")"
printf '%-46s %-26s %-16s %s\n' "slow subscriber: others' lateness when stuck" "$lateness ms" "<= 50 ms" "$(met "$lateness <= 50")"
printf '%-46s %-26s %-16s %s\n' "  (while it was flooding requests)" "$flood_lateness ms" "" ""
echo "slow subscriber: $slow_story"
if [ "$unsaturated" -gt 0 ]; then
  echo "WARNING: in $unsaturated status round(s) neither side was busy: other load on the machine?"
fi
echo "power commands run: ${power_calls:-none}"
