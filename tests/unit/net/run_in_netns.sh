#!/bin/sh
# Runs the network engine's tests inside a private network namespace: fixed
# ports cannot collide with other tests and no packet leaves the machine.
# Broadcasts go to the loopback device through its default route. Where a
# private mount namespace can be had too, name lookups go to a name server
# whose packets are dropped, so no test reaches a real one and a lookup of a
# name waits until it is cancelled; that file is then the namespace's own
# (KEST_NET_PRIVATE_RESOLV=1), for tests that write their own. Without user
# namespaces (or without `ip`) the socket tests skip themselves.
exe="$1"
shift
if command -v ip >/dev/null 2>&1 && unshare -rn true 2>/dev/null; then
  mounts=
  resolv=
  if unshare -rnm true 2>/dev/null && resolv=$(mktemp 2>/dev/null); then
    mounts=m
    printf 'nameserver 10.255.255.1\noptions timeout:30 attempts:1\n' >"$resolv"
  fi
  exec unshare -rn$mounts sh -c '
    resolv="$1"
    shift
    if [ -n "$resolv" ]; then
      mount --bind "$resolv" /etc/resolv.conf 2>/dev/null && export KEST_NET_PRIVATE_RESOLV=1
      rm -f "$resolv"
    fi
    if ip link set lo up && ip route add default dev lo src 127.0.0.1; then
      KEST_NET_NAMESPACE=1 exec "$0" "$@"
    fi
    echo "loopback could not be set up in the namespace: socket tests skip" >&2
    exec "$0" "$@"' "$exe" "$resolv" "$@"
fi
echo "no private network namespace (unshare -rn or ip missing): socket tests skip" >&2
exec "$exe" "$@"
