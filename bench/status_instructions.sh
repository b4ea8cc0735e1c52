#!/usr/bin/env bash
# Instructions per status check, nrvn-server against the in-process server
# (embedded_server_bench), counted by callgrind: unlike CPU time these counts
# do not depend on what else the machine is doing, so they compare the two
# servers' own code side by side on a shared machine. Each server runs twice
# under callgrind, once with no check and once with CHECKS (2000) sequential
# checks from one client (connect, "NRVN:2.2.0:status", read to the close);
# the difference divided by CHECKS is the user-space cost of one check. The
# kernel's part is not in these counts; the system calls per check (strace)
# are printed beside them.
#   bench/status_instructions.sh        # after a build (BUILD_DIR, default build/); about 2 minutes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
CHECKS=${CHECKS:-2000}
PIN=0
server_bin=${SERVER_BIN:-$build/apps/server/nrvn-server}
host_bin=${HOST_BIN:-$build/bench/embedded_server_bench}
# shellcheck source=common.sh
. "$root/bench/common.sh"

# N sequential status checks against 127.0.0.1:PORT; fails on a wrong reply.
checks() {
  python3 - "$1" "$2" <<'PY'
import socket, sys
port, n = int(sys.argv[1]), int(sys.argv[2])
for _ in range(n):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"NRVN:2.2.0:status")
    reply = b""
    while True:
        chunk = s.recv(64)
        if not chunk:
            break
        reply += chunk
    s.close()
    if reply != b"NRVN:online\n":
        sys.exit("wrong reply: %r" % reply)
PY
}

# Runs "$@" under $tool until it prints $ready, then N checks, then SIGTERM.
# Prints the port-independent figure the tool leaves in $work/out.
measure() {
  local n=$1 ready=$2; shift 2
  : > "$work/run.out"
  "$@" > "$work/run.out" 2>&1 &
  local pid=$!
  for _ in $(seq 600); do grep -q "$ready" "$work/run.out" && break; sleep 0.1; done
  local p=$run_port
  [ -n "$p" ] || p=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/run.out")
  [ "$n" -gt 0 ] && checks "$p" "$n"
  sleep 0.5
  # Under strace the server is strace's child; the signal goes to the server.
  local child
  child=$(pgrep -P "$pid" || true)
  kill -TERM "${child:-$pid}"; wait "$pid" || true
}

instructions() {  # total Ir of the callgrind output file $1
  callgrind_annotate "$1" 2>/dev/null | sed -n 's/^\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}

per_check() {  # name ready-pattern command...
  local name=$1 ready=$2; shift 2
  local zero many
  measure 0 "$ready" valgrind --tool=callgrind --callgrind-out-file="$work/$name-0.cg" "$@"
  measure "$CHECKS" "$ready" valgrind --tool=callgrind --callgrind-out-file="$work/$name-n.cg" "$@"
  zero=$(instructions "$work/$name-0.cg"); many=$(instructions "$work/$name-n.cg")
  measure "$CHECKS" "$ready" strace -f -c -o "$work/$name.strace" "$@"
  local calls
  calls=$(awk '$NF == "total" {print $(NF-2)}' "$work/$name.strace")
  echo "$name: $(( (many - zero) / CHECKS )) instructions per check; $(awk -v c="$calls" -v n="$CHECKS" 'BEGIN {printf "%.1f", c / n}') system calls per check (all threads, start-up included)"
}

run_port=$(free_port)
printf '{"port": %d}\n' "$run_port" > "$HOME/.norvane/server_config.json"
per_check nrvn-server "Waiting for connections" "$server_bin"
run_port=
per_check in-process "listening on" "$host_bin" --port 0 --probe-ms 3600000
