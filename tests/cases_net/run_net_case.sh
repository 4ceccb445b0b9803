#!/bin/sh
# run_net_case.sh GOLDEN_RUNNER NET_PEER DRIVER CASES_FILE CASE_NAME PATH
#
# One network golden case, run by run_in_netns.sh inside a private network
# namespace: the case's peer commands run beside the script under test, and
# the case passes when both do. Outside a namespace the case skips (status 77),
# and so does a case whose peer writes /etc/resolv.conf where that is not the
# namespace's own.
if [ -z "$KEST_NET_NAMESPACE" ]; then
  echo "skipped: needs a private network namespace" >&2
  exit 77
fi
if [ -z "$KEST_NET_PRIVATE_RESOLV" ] &&
  awk -v name="$5" '/^=== /{c = (substr($0, 5) == name)} c && /^resolv-conf /{f = 1} END{exit !f}' "$4"; then
  echo "skipped: needs a private /etc/resolv.conf" >&2
  exit 77
fi
runner="$1"
peer="$2"
shift 2
# The peer's scripts run with the same driver as the case's.
KEST_PEER_DRIVER="$1" "$peer" "$2" "$3" &
peer_pid=$!
"$runner" "$@"
status=$?
wait "$peer_pid"
peer_status=$?
if [ "$status" -eq 0 ]; then status=$peer_status; fi
exit "$status"
