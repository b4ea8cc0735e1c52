#!/bin/bash
# A phone with a real hardware address, on a veth pair between two network
# namespaces of the test's own: each server finds the phone's hardware
# address in the kernel's neighbour table, trusts it by that address after
# its IP address changed, and refuses another device that took the address.
# Needs root; skips otherwise.
#   netns_trusted_phone_test.sh NRVN_SERVER EMBEDDED_SERVER_HOST
set -u
servers=("$1" "$2")
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: creating network namespaces needs root"; exit 77; fi
pc="nrvn-pc-$$"
phone="nrvn-phone-$$"
work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  ip netns del "$pc" 2>/dev/null
  ip netns del "$phone" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if ! ip netns add "$pc" 2>/dev/null; then echo "SKIP: network namespaces are not available here"; exit 77; fi
ip netns add "$phone"
set -e
ip -n "$pc" link set lo up
ip link add lan0 netns "$pc" type veth peer name wlan0 netns "$phone"
ip -n "$phone" link set wlan0 address 02:00:00:00:78:20
ip -n "$pc" addr add 192.168.78.1/24 dev lan0
ip -n "$phone" addr add 192.168.78.20/24 dev wlan0
ip -n "$pc" addr add fd00:78::1/64 dev lan0 nodad
ip -n "$phone" addr add fd00:78::20/64 dev wlan0 nodad
ip -n "$pc" link set lan0 up
ip -n "$phone" link set wlan0 up
set +e

mkdir -p "$work/bin" "$work/home/.norvane"
for tool in shutdown systemctl dbus-send; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/calls.log"\n' "$tool" "$work" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
port=8081
# The list knows the phone by its hardware address, at an address it had before.
printf '{"port":%s,"onlyTrustedPhones":true,"trustedPhones":[{"address":"192.168.78.99","mac":"02:00:00:00:78:20","name":"Phone"}]}' \
  "$port" > "$work/home/.norvane/server_config.json"

fail() {
  echo "FAIL ($server): $*"
  echo "--- server output"; cat "$work/out.log"
  exit 1
}

wait_for() {  # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.1; done
}

# Sends one legacy word from the phone's namespace; prints every byte of the reply.
ask() {  # address word
  ip netns exec "$phone" timeout 5 bash -c '
    exec 3<>"/dev/tcp/$1/$2" || exit 1
    printf "%s" "$3" >&3
    cat <&3' _ "$1" "$port" "$2"
}

for server in "${servers[@]}"; do
  : > "$work/out.log"
  rm -f "$work/calls.log"
  ip netns exec "$pc" env -i HOME="$work/home" PATH="$work/bin" QT_QPA_PLATFORM=offscreen \
    "$server" "$port" > "$work/out.log" 2>&1 &
  server_pid=$!
  wait_for 10 grep -q "Waiting for connections" "$work/out.log" || fail "the server did not start"

  got=$(ask 192.168.78.1 Shutdown)
  [ "$got" = "ok" ] || fail "the trusted phone got \"$got\""
  wait_for 5 test -s "$work/calls.log" || fail "no power program ran for the trusted phone"

  if [ "$server" = "${servers[0]}" ]; then
    # Over IPv6 the table is read through netlink.
    got=$(ask fd00:78::1 Sleep)
    [ "$got" = "ok" ] || fail "the trusted phone over IPv6 got \"$got\""
  fi

  # Another device at the same address: refused, and named by its own hardware address.
  ip -n "$phone" link set wlan0 address 02:00:00:00:78:21
  ip -n "$pc" neigh flush dev lan0
  got=$(ask 192.168.78.1 Restart)
  [ "$got" = "error:unauthorized" ] || fail "another device at the phone's address got \"$got\""
  wait_for 5 grep -q "🔒 Power request refused: 192.168.78.20 (02:00:00:00:78:21) is not a trusted phone" \
    "$work/out.log" || fail "no refusal line with the hardware address"
  if grep -q "shutdown -r\|Reboot" "$work/calls.log"; then fail "the refused request ran a power program"; fi

  kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=
  ip -n "$phone" link set wlan0 address 02:00:00:00:78:20
  ip -n "$pc" neigh flush dev lan0
  echo "$(basename "$server"): trusted by hardware address, another device refused"
done
