#!/usr/bin/env bash
# Runs the real-router tests (tavro_real_gateway_tests) against Debian's miniupnpd on a small
# network of its own, made of network namespaces joined by virtual cables:
#
#   home   eth0 192.168.77.2/24, default route via the router   <- the test program runs here
#     |
#   router lan0 192.168.77.1/24 (UPnP on this side), wan0 1.2.3.4/24, forwarding, nftables
#     |
#   net    eth0 1.2.3.1/24                                       <- "the internet": a friend
#
# The router's external address must look public: miniupnpd refuses to map anything when
# its WAN address is private or reserved (the documentation ranges included).
#
#   tests/netreach/real_gateway.sh path/to/tavro_real_gateway_tests [gtest arguments...]
#
# Exit 77 (skipped) when this machine cannot make network namespaces, has no miniupnpd, or
# the daemon cannot run here.
set -uo pipefail

test_bin=${1:?usage: real_gateway.sh TEST_PROGRAM [gtest arguments...]}
shift

skip() {
  echo "real_gateway: skipped: $*"
  exit 77
}

command -v ip >/dev/null || skip "the ip program (iproute2) is not installed"
daemon_bin=$(command -v miniupnpd || echo /usr/sbin/miniupnpd)
[ -x "$daemon_bin" ] || skip "miniupnpd is not installed (scripts/setup.sh installs it)"

tmp=${TMPDIR:-/tmp}
# What runs killed before they could clean up left (ctest's time limit kills with SIGKILL):
# their processes, namespaces and folders, each named after the run's process id.
for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^tavro-gw-(home|router|net)-[0-9]+$'); do
  kill -0 "${ns##*-}" 2>/dev/null && continue
  for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  ip netns del "$ns" 2>/dev/null
done
for old in "$tmp"/tavro-gateway-*; do
  run=${old#"$tmp"/tavro-gateway-}
  [ -d "$old" ] && ! kill -0 "${run%%.*}" 2>/dev/null && rm -rf "$old"
done

home=tavro-gw-home-$$
router=tavro-gw-router-$$
net=tavro-gw-net-$$
dir=$(mktemp -d "$tmp/tavro-gateway-$$.XXXXXX")
daemon=
tests=

cleanup() {
  [ -n "$tests" ] && kill "$tests" 2>/dev/null
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
  fi
  for ns in "$home" "$router" "$net"; do
    # Anything the tests left running there (a server process) would keep the namespace.
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' INT TERM HUP

if ! err=$(ip netns add "$home" 2>&1); then
  skip "cannot make a network namespace (root and CAP_SYS_ADMIN are needed): $err"
fi
ip netns add "$router" && ip netns add "$net" || exit 1

fail() {
  echo "real_gateway: $*" >&2
  exit 1
}
step() {
  "$@" || fail "could not build the test network: $*"
}
step ip link add lan0 netns "$router" type veth peer name eth0 netns "$home"
step ip link add wan0 netns "$router" type veth peer name eth0 netns "$net"
step ip -n "$router" addr add 192.168.77.1/24 dev lan0
step ip -n "$router" addr add 1.2.3.4/24 dev wan0
step ip -n "$home" addr add 192.168.77.2/24 dev eth0
step ip -n "$net" addr add 1.2.3.1/24 dev eth0
for ns in "$home" "$router" "$net"; do step ip -n "$ns" link set lo up; done
step ip -n "$router" link set lan0 up
step ip -n "$router" link set wan0 up
step ip -n "$home" link set eth0 up
step ip -n "$net" link set eth0 up
# The home computer reaches everything, SSDP's multicast included, through the router, as a
# computer on a home network does.
step ip -n "$home" route add default via 192.168.77.1
step ip -n "$router" route add default via 1.2.3.1
step ip netns exec "$router" sh -c 'echo 1 >/proc/sys/net/ipv4/ip_forward'

# miniupnpd adds its rules to chains it expects to exist (made by nft_init.sh on a real
# router). Without them the daemon still answers everything but AddPortMapping; the tests
# then say why they skip the mapping steps.
cat >"$dir/firewall.nft" <<'EOF'
table inet filter {
  chain forward {
    type filter hook forward priority 0; policy drop;
    ct state established,related accept
    jump miniupnpd
  }
  chain miniupnpd {
  }
  chain prerouting {
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
  }
  chain prerouting_miniupnpd {
  }
  chain postrouting_miniupnpd {
  }
}
EOF
no_firewall=
if ! command -v nft >/dev/null; then
  no_firewall="nft (package nftables) is not installed, so the router has no nftables chains for miniupnpd's rules"
elif ! err=$(ip netns exec "$router" nft -f "$dir/firewall.nft" 2>&1); then
  no_firewall="the router's nftables chains could not be made: $err"
fi

cat >"$dir/miniupnpd.conf" <<EOF
ext_ifname=wan0
listening_ip=lan0
http_port=0
enable_upnp=yes
enable_natpmp=no
ipv6_disable=yes
ext_perform_stun=no
secure_mode=yes
system_uptime=no
lease_file=$dir/leases
minissdpdsocket=$dir/minissdpd.sock
uuid=7d0c3c5e-1f0e-4b59-9a3e-5b1d2f6a7c81
allow 1024-65535 192.168.77.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
EOF

# In the foreground (-d) so that it stays this script's child; its pid file goes with the rest.
ip netns exec "$router" "$daemon_bin" -f "$dir/miniupnpd.conf" -d -P "$dir/miniupnpd.pid" >"$dir/miniupnpd.log" 2>&1 &
daemon=$!
# Ready when its HTTP port is open and its SSDP socket (port 1900, 076C in /proc) is bound.
ready=
for _ in $(seq 100); do
  if ! kill -0 "$daemon" 2>/dev/null; then
    wait "$daemon"
    echo "real_gateway: miniupnpd ended with $? at start:"
    cat "$dir/miniupnpd.log"
    daemon=
    skip "miniupnpd cannot run here (its log is above)"
  fi
  if grep -q "HTTP listening on port" "$dir/miniupnpd.log" && ip netns exec "$router" grep -q ":076C " /proc/net/udp; then
    ready=1
    break
  fi
  sleep 0.1
done
[ -n "$ready" ] || { cat "$dir/miniupnpd.log"; fail "miniupnpd did not open its sockets within 10 s"; }

ip netns exec "$home" env \
  TAVRO_GATEWAY_LAN_IP=192.168.77.1 \
  TAVRO_GATEWAY_HOME_IP=192.168.77.2 \
  TAVRO_GATEWAY_WAN_IP=1.2.3.4 \
  TAVRO_GATEWAY_INTERNET="/run/netns/$net" \
  TAVRO_GATEWAY_LOG="$dir/miniupnpd.log" \
  TAVRO_GATEWAY_LEASES="$dir/leases" \
  TAVRO_GATEWAY_NO_FIREWALL="$no_firewall" \
  "$test_bin" "$@" &
# Waited for in the background, so that a signal to this script ends the run at once.
tests=$!
wait "$tests"
status=$?
tests=
if [ "$status" != 0 ]; then
  echo "real_gateway: miniupnpd's log:"
  cat "$dir/miniupnpd.log"
fi
exit "$status"
