# Shared by run.sh and run_desktop.sh, sourced once `root`, `build` and `PIN`
# are set: a sandbox for the servers, CPU placement, starting nrvn-server, and
# small helpers for reading the programs' reports.

work=$(mktemp -d /tmp/nrvn-bench.XXXXXX)
server_pid= ceiling_pid= host_pid=
cleanup() {
  for pid in $server_pid $ceiling_pid $host_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing here may reach a real power command: fakes first on PATH that only
# record their arguments.
mkdir -p "$work/fakebin" "$work/home/.norvane"
for cmd in shutdown systemctl dbus-send pkexec; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/power-calls.log"\n' "$cmd" "$work" > "$work/fakebin/$cmd"
  chmod +x "$work/fakebin/$cmd"
done
export PATH="$work/fakebin:$PATH"
export HOME="$work/home"
if [ -n "${PROGRAMDATA+x}" ]; then export PROGRAMDATA="$work/programdata"; fi
# Room for many subscribers in the servers (the load generator raises its own).
ulimit -n "$(ulimit -Hn)"

server_cpus=() load_cpus=()
if [ "$PIN" = 1 ] && [ "$(nproc)" -ge 2 ] && command -v taskset >/dev/null; then
  server_cpus=(taskset -c 0) load_cpus=(taskset -c 1)
fi
if [ -n "${NICE:-}" ]; then
  server_cpus=(nice -n "$NICE" "${server_cpus[@]}") load_cpus=(nice -n "$NICE" "${load_cpus[@]}")
fi

free_port() {
  # Below the ephemeral range, so no outgoing connection can be holding it.
  local p
  while :; do
    p=$((20000 + RANDOM % 10000))
    ss -Htan "( sport = :$p or dport = :$p )" | grep -q . || { echo "$p"; return; }
  done
}

# Starts nrvn-server ($server_bin) on a fresh port; sets server_pid and port.
start_server() {
  port=$(free_port)
  printf '{"port": %d}\n' "$port" > "$HOME/.norvane/server_config.json"
  : > "$work/server.out"
  "${server_cpus[@]}" "$server_bin" >> "$work/server.out" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q "Waiting for connections" "$work/server.out" && return
    sleep 0.05
  done
  echo "nrvn-server did not start:"; cat "$work/server.out"; exit 1
}

stop_server() {
  kill -TERM "$server_pid"
  wait "$server_pid" || true
  server_pid=
}

# Busy share of all CPUs, from /proc/stat samples "$1" and "$2".
busy() { awk -v a="$1" -v b="$2" 'BEGIN {
  split(a, x); split(b, y); for (i = 2; i <= 9; i++) { d = y[i] - x[i]; t += d; if (i != 5 && i != 6) u += d }
  printf "%.0f", t ? 100 * u / t : 0 }'; }

load() { "${load_cpus[@]}" "$loadgen" "$@"; }
field() { sed -n "s|.*$1 *\([0-9.]*\).*|\1|p" | head -1; }
# Other work on the machine only ever slows a round down, so the best round
# of each server is the one compared.
highest() { sed -n "s|.*$1 *\([0-9.]*\).*|\1|p" | sort -n | tail -1; }
lowest() { sed -n "s|.*$1 *\([0-9.]*\).*|\1|p" | sort -n | head -1; }
met() { if awk "BEGIN {exit !($1)}"; then echo met; else echo MISSED; fi; }
