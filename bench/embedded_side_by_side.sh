#!/usr/bin/env bash
# Two builds of the in-process server side by side in one run, with
# nrvn-server for reference, so that a change is measured against the code
# before it under the same load of the machine:
#   - status checks: nrvn-server, BEFORE and NOW take turns, ROUNDS (3) rounds
#     of SECONDS (5) s with 64 clients each; CPU time per check of each;
#   - heartbeat passes: BEFORE and NOW in turn with each number of subscribers
#     in SUBSCRIBERS ("1000 3000") for 10 s; CPU per pass and how late the
#     host's 100-ms probe timer fired during the passes.
# BEFORE and NOW are embedded_server_bench executables (copy the one built
# before the change aside first); loadgen and nrvn-server come from BUILD_DIR.
# STATUS=0 skips the status checks.
#   BEFORE=/tmp/old/embedded_server_bench NOW=build/bench/embedded_server_bench \
#     NICE=-10 bench/embedded_side_by_side.sh          # about 3 minutes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
PIN=${PIN:-1}
ROUNDS=${ROUNDS:-3}
SECONDS_EACH=${SECONDS_EACH:-5}
SUBSCRIBERS=${SUBSCRIBERS:-1000 3000}
STATUS=${STATUS:-1}
server_bin=${SERVER_BIN:-$build/apps/server/nrvn-server}
loadgen=${LOADGEN:-$build/bench/loadgen}
: "${BEFORE:?the embedded_server_bench before the change}" "${NOW:=$build/bench/embedded_server_bench}"
# shellcheck source=common.sh
. "$root/bench/common.sh"

# The hosts are started in a process substitution, so not this shell's
# children: their end is waited for by looking.
stop_host_bin() {
  kill -TERM "$@"
  for pid in "$@"; do
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  done
}
# Starts embedded_server_bench $1 as "$2"; prints "pid port".
start_host_bin() {
  "${server_cpus[@]}" "$1" --port 0 --probe-ms 100 > "$work/$2.out" 2>&1 &
  local pid=$! p=
  for _ in $(seq 100); do
    p=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/$2.out")
    [ -n "$p" ] && break
    sleep 0.05
  done
  echo "$pid $p"
}
status_round() {
  load status --port "$1" --clients 64 --seconds "$SECONDS_EACH" --server-pid "$2" \
    | sed -n 's/.*\(checks\/s: *[0-9]*\).*/\1/p; s/.*\(per check: *[0-9.]* us\).*/\1/p' | tr '\n' ' '
}

echo "== machine: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$STATUS" = 1 ]; then
echo "== status checks, $ROUNDS rounds of ${SECONDS_EACH} s, 64 clients"
start_server
read -r before_pid before_port < <(start_host_bin "$BEFORE" before)
read -r now_pid now_port < <(start_host_bin "$NOW" now)
host_pid="$before_pid $now_pid"
for round in $(seq "$ROUNDS"); do
  echo "round $round  nrvn-server: $(status_round "$port" "$server_pid")"
  echo "round $round  before:      $(status_round "$before_port" "$before_pid")"
  echo "round $round  now:         $(status_round "$now_port" "$now_pid")"
done
stop_host_bin "$before_pid" "$now_pid"
host_pid=
stop_server
fi

for n in $SUBSCRIBERS; do
  for which in before now; do
    bin=$BEFORE; [ "$which" = now ] && bin=$NOW
    read -r pid p < <(start_host_bin "$bin" "$which-$n")
    host_pid=$pid
    kill -USR1 "$pid"; sleep 0.05
    load subscribers --port "$p" --clients "$n" --seconds 10 --server-pid "$pid" > "$work/sub.txt" 2>&1 || true
    stop_host_bin "$pid"
    host_pid=
    echo "== $n subscribers, $which: $(sed -n 's/.*\(server cpu per pass: *[0-9.]* ms\).*/\1/p; s/.*\(every connection got every heartbeat: *[a-zA-Z]*\).*/\1/p' "$work/sub.txt" | tr '\n' ';')" \
      "probe during passes: $(grep '^probe: final' "$work/$which-$n.out" | sed 's/.*steady: \([^;]*\);.*/\1/')"
  done
done
