#!/usr/bin/env bash
# Instructions the window spends per log line that arrives and per network
# check that finds a new address, counted by callgrind, on this tree and on an
# earlier commit side by side (window_updates_bench.cpp says what is counted).
# The earlier commit is exported and built in its own directory, with this
# tree's bench/ so that the same program runs on both.
#   bench/window_updates.sh       # after a build (BUILD_DIR, default build/)
#   BEFORE=<commit>               # default: where this branch left main
#   LOG_LINES=200 NETWORK_CHECKS=200
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
before=${BEFORE:-$(git -C "$root" merge-base main HEAD)}
before_dir=${BEFORE_DIR:-$root/build-before}
LOG_LINES=${LOG_LINES:-200}
NETWORK_CHECKS=${NETWORK_CHECKS:-200}
PIN=0
# shellcheck source=common.sh
. "$root/bench/common.sh"

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
nice -n 10 cmake --build "$build" --target window_updates_bench >/dev/null

# Exported once per commit, so that a second run only rebuilds the bench.
before=$(git -C "$root" rev-parse "$before")
if [ "$(cat "$before_dir/src/.commit" 2>/dev/null)" != "$before" ]; then
  rm -rf "$before_dir/src"
  mkdir -p "$before_dir/src"
  git -C "$root" archive "$before" | tar -x -C "$before_dir/src"
  echo "$before" > "$before_dir/src/.commit"
fi
cp -rp "$root/bench/." "$before_dir/src/bench/"
# Built in build/ inside the export, as scripts/build.sh builds a tree: the
# compiler cache then serves every file the two trees share.
(cd "$before_dir/src" && export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 &&
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null &&
  nice -n 10 cmake --build build --target window_updates_bench >/dev/null)

instructions() {  # total Ir of the callgrind output file $1
  callgrind_annotate "$1" 2>/dev/null | sed -n 's/^\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,
}

per_event() {  # binary option count -> instructions per event
  local out="$work/$RANDOM.cg"
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" "$1" "$2" "$3" \
    >"$work/run.out" 2>&1 || { cat "$work/run.out" >&2; exit 1; }
  echo $(( $(instructions "$out") / $3 ))
}

printf '%-28s %14s %14s\n' "" "before" "after"
printf '%-28s %14s %14s\n' "----" "------" "-----"
for row in "log line:--log-lines:$LOG_LINES" "network check:--network-checks:$NETWORK_CHECKS"; do
  IFS=: read -r name option count <<<"$row"
  b=$(per_event "$before_dir/src/build/bench/window_updates_bench" "$option" "$count")
  a=$(per_event "$build/bench/window_updates_bench" "$option" "$count")
  printf '%-28s %14s %14s\n' "instructions per $name" "$b" "$a"
done
echo "before: $(git -C "$root" log -1 --format='%h %s' "$before")"
echo "after:  $(git -C "$root" log -1 --format='%h %s' HEAD)$(git -C "$root" diff --quiet HEAD -- apps packages || echo ' (with changes)')"
