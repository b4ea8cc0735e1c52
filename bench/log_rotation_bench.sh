#!/usr/bin/env bash
# nrvn-server's log stays bounded under load: the server runs with a rotation
# size of ROTATE_BYTES (1 MB, through NRVN_LOG_ROTATE_BYTES) while loadgen's
# CLIENTS (64) clients send status checks for DURATION (60) seconds. Every 100 ms the
# log directory is sampled: how many files, how many bytes, and whether
# "Norvane Server.log.1" ends with a whole line and the current file begins
# with one. At the end every line of both files must be a whole server line.
# Loopback only; temporary HOME; recording fakes of the power commands first
# on PATH.
#
#   bench/log_rotation_bench.sh            # about 70 seconds
#
# Knobs (environment): BUILD_DIR (build-bench), CLIENTS, DURATION, ROTATE_BYTES, PIN (1), NICE.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
CLIENTS=${CLIENTS:-64}
DURATION=${DURATION:-60}
ROTATE_BYTES=${ROTATE_BYTES:-1048576}
PIN=${PIN:-1}

echo "== build ($build, Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_FUZZ=OFF >/dev/null
cmake --build "$build" --target nrvn-server loadgen >/dev/null
server_bin=$build/apps/server/nrvn-server
loadgen=$build/bench/loadgen

# shellcheck source=common.sh
. "$root/bench/common.sh"

logdir=$HOME/.norvane
current="$logdir/Norvane Server.log"
older="$current.1"
stamp='^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '

port=$(free_port)
printf '{"port": %d}\n' "$port" > "$logdir/server_config.json"
NRVN_LOG_ROTATE_BYTES=$ROTATE_BYTES "${server_cpus[@]}" "$server_bin" > /dev/null 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -qs "Waiting for connections" "$current" && break; sleep 0.05; done

echo "== $CLIENTS clients of status checks for ${DURATION} s, rotation at $ROTATE_BYTES bytes"
load status --port "$port" --clients "$CLIENTS" --seconds "$DURATION" --server-pid "$server_pid" \
  > "$work/load.out" 2>&1 &
load_pid=$!

samples=0 max_files=0 max_bytes=0 rotations=0 torn=0 last_inode=
while kill -0 "$load_pid" 2>/dev/null; do
  files=$(find "$logdir" -maxdepth 1 -name 'Norvane Server.log*' | wc -l)
  bytes=$(find "$logdir" -maxdepth 1 -name 'Norvane Server.log*' -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  inode=$(stat -c %i "$current" 2>/dev/null || echo none)
  [ -n "$last_inode" ] && [ "$inode" != "$last_inode" ] && rotations=$((rotations + 1))
  last_inode=$inode
  # The older file ends with a line feed; the current one begins with a time
  # stamp. Each is read once: a rotation may come between two looks, and a
  # new current file is empty until its first line.
  last=$( (tail -c 1 "$older" 2>/dev/null || true) | od -An -c | tr -d ' ')
  if [ -n "$last" ] && [ "$last" != '\n' ]; then torn=$((torn + 1)); fi
  first=$(head -c 20 "$current" 2>/dev/null || true)
  if [ -n "$first" ] && ! grep -Eq "$stamp" <<< "$first"; then torn=$((torn + 1)); fi
  samples=$((samples + 1))
  [ "$files" -gt "$max_files" ] && max_files=$files
  [ "$bytes" -gt "$max_bytes" ] && max_bytes=$bytes
  sleep 0.1
done
wait "$load_pid" || true
stop_server

cat "$work/load.out"
bad_lines=$(cat "$older" "$current" | grep -Evc "$stamp\\[STATUS\\] Check from 127\\.0\\.0\\.1\$|$stamp[^[]" || true)
total_lines=$(cat "$older" "$current" | wc -l)
echo "samples: $samples (every 100 ms); rotations seen: $rotations (the current file's inode changed between samples)"
echo "log directory at most: $max_files files, $max_bytes bytes (limit 2 files, $((2 * ROTATE_BYTES)) bytes)"
echo "at the end: $(find "$logdir" -maxdepth 1 -name 'Norvane Server.log*' -printf '%f %s bytes; ')"
echo "torn ends seen while running: $torn; lines at the end: $total_lines, not whole server lines: $bad_lines"
verdict=met
[ "$max_files" -le 2 ] && [ "$max_bytes" -le $((2 * ROTATE_BYTES)) ] && [ "$torn" -eq 0 ] && [ "$bad_lines" -eq 0 ] \
  || verdict=MISSED
echo "verdict: never more than two files nor $((2 * ROTATE_BYTES)) bytes, no torn line: $verdict"
if [ -s "$work/power-calls.log" ]; then echo "power commands called (should be none):"; cat "$work/power-calls.log"; fi
