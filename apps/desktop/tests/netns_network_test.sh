#!/bin/sh
# Builds real interfaces in a network namespace of its own (an Ethernet-named
# veth end with the default route, a VPN-named interface) and checks what
# the network monitor makes of them. Needs root; skips otherwise.
set -u
probe=$1
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: creating a network namespace needs root"; exit 77; fi
ns="nrvn-test-$$"
if ! ip netns add "$ns" 2>/dev/null; then echo "SKIP: network namespaces are not available here"; exit 77; fi
trap 'ip netns del "$ns" 2>/dev/null' EXIT INT TERM
set -e
ip -n "$ns" link add eth7 type veth peer name peer7
ip -n "$ns" addr add 192.168.77.2/24 dev eth7
ip -n "$ns" link set eth7 up
ip -n "$ns" link set peer7 up
ip -n "$ns" route add default via 192.168.77.1 dev eth7
# A veth end stands in for the tunnel: dummy interfaces need a module that may be missing.
ip -n "$ns" link add wg-test0 type veth peer name vpnpeer0
ip -n "$ns" addr add 100.64.1.2/32 dev wg-test0
ip -n "$ns" link set wg-test0 up
mac=$(ip -n "$ns" link show eth7 | awk '/link\/ether/ {print toupper($2)}')

got=$(ip netns exec "$ns" "$probe")
expected="ip=192.168.77.2
mac=$mac
vpn=connected
vpn_interface=wg-test0
vpn_ip=100.64.1.2"
if [ "$got" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got"
  exit 1
fi
echo "network namespace: $got" | tr '\n' ' '; echo
