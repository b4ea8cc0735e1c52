#!/usr/bin/env bash
# The in-process server's memory with one subscriber that floods requests and
# never reads a reply: embedded_server_bench's VmRSS sampled every second while
# `loadgen slow` runs, and how much it grew.
#
#   BUILD_DIR=build bench/never_reading_peer.sh     # SECONDS_RUN (60), FLOOD (60)
#
# Uses the programs of an existing build (it builds nothing); loopback only,
# a temporary HOME and recording fakes of the power commands first on PATH.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
SECONDS_RUN=${SECONDS_RUN:-60}
FLOOD=${FLOOD:-60}
PIN=${PIN:-1}
host_bin=$build/bench/embedded_server_bench
loadgen=$build/bench/loadgen

# shellcheck source=common.sh
. "$root/bench/common.sh"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

: > "$work/host.out"
"${server_cpus[@]}" "$host_bin" --port 0 > "$work/host.out" 2>&1 &
host_pid=$!
for _ in $(seq 100); do grep -q listening "$work/host.out" && break; sleep 0.05; done
host_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/host.out")
[ -n "$host_port" ] || { echo "embedded_server_bench did not start:"; cat "$work/host.out"; exit 1; }

start_kb=$(rss_kb "$host_pid")
"${load_cpus[@]}" "$loadgen" slow --port "$host_port" --clients 1 --seconds "$SECONDS_RUN" --flood "$FLOOD" \
  --request subscribe > "$work/slow.txt" &
load_pid=$!
max_kb=$start_kb
while kill -0 "$load_pid" 2>/dev/null; do
  kb=$(rss_kb "$host_pid"); [ "$kb" -gt "$max_kb" ] && max_kb=$kb
  sleep 1
done
wait "$load_pid" || true
end_kb=$(rss_kb "$host_pid")
cat "$work/slow.txt"
echo "host VmRSS: start $start_kb kB, max $max_kb kB, end $end_kb kB; grew by $((max_kb - start_kb)) kB at most"
if [ -s "$work/power-calls.log" ]; then echo "power calls:"; cat "$work/power-calls.log"; else echo "power calls: none"; fi
