#!/bin/sh
# Runs the network engine's tests inside a private network namespace: fixed
# ports cannot collide with other tests and no packet leaves the machine.
# Broadcasts go to the loopback device through its default route. Without
# user namespaces (or without `ip`) the socket tests skip themselves.
exe="$1"
shift
if command -v ip >/dev/null 2>&1 && unshare -rn true 2>/dev/null; then
  exec unshare -rn sh -c '
    if ip link set lo up && ip route add default dev lo src 127.0.0.1; then
      KEST_NET_NAMESPACE=1 exec "$0" "$@"
    fi
    echo "loopback could not be set up in the namespace: socket tests skip" >&2
    exec "$0" "$@"' "$exe" "$@"
fi
echo "no private network namespace (unshare -rn or ip missing): socket tests skip" >&2
exec "$exe" "$@"
