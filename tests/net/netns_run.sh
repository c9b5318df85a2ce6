#!/usr/bin/env bash
# Test executor of the network tests (qv_test(... NET) runs every test
# program through it).  Each run gets two network namespaces of its own,
# joined by a veth pair: the program runs in the first ("driver" side); the
# second is for the module emulator, which the program serves from a thread
# that joins that namespace.  Both namespaces are removed afterwards, also
# when the program fails or the run is interrupted; namespaces left behind by
# runs that were killed are swept on the next run.  The veth pair is created
# inside the namespaces, so the machine's own interfaces are never touched.
#
# The program sees:
#   QV_NET_DRIVER_NS / QV_NET_DRIVER_IF   its namespace and its veth end
#   QV_NET_MODULE_NS / QV_NET_MODULE_IF   the emulator's namespace and veth end
#   QV_NET_HOST_NETNS                     inode of the namespace it started in
set -uo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: netns_run.sh PROGRAM [ARGS...]" >&2
  exit 2
fi

# Sweep namespaces of earlier runs whose script is gone.
while read -r ns _; do
  if [[ $ns =~ ^qv[dm]-([0-9]+)-[0-9a-f]+$ ]]; then
    pid=${BASH_REMATCH[1]}
    if ! kill -0 "$pid" 2>/dev/null; then
      ip netns del "$ns" 2>/dev/null || true
    fi
  fi
done < <(ip netns list 2>/dev/null)

host_ns=$(stat -L -c %i /proc/self/ns/net 2>/dev/null || echo 0)
tag="$$-$(printf '%04x' $((RANDOM)))"
drv="qvd-$tag"
mod="qvm-$tag"
ifd="qd${tag//-/}"     # at most 2 + 7 + 4 = 13 characters (limit 15)
ifm="qm${tag//-/}"

cleanup() {
  ip netns del "$drv" 2>/dev/null || true
  ip netns del "$mod" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

setup() {
  ip netns add "$drv" || return 1
  ip netns add "$mod" || return 1
  ip -n "$drv" link add "$ifd" type veth peer name "$ifm" netns "$mod" || return 1
  ip -n "$drv" link set lo up || return 1
  ip -n "$mod" link set lo up || return 1
  ip -n "$drv" link set "$ifd" up || return 1
  ip -n "$mod" link set "$ifm" up || return 1
}

if ! setup 2>/tmp/netns_run.$$.err; then
  cat /tmp/netns_run.$$.err >&2; rm -f /tmp/netns_run.$$.err
  echo "netns_run.sh: cannot create network namespaces (needs root and iproute2)" >&2
  for a in "$@"; do
    # Listing the tests opens nothing.
    if [[ $a == --gtest_list_tests ]]; then
      QV_NET_UNAVAILABLE=1 "$@"
      exit $?
    fi
  done
  if [[ ${QV_NET_ALLOW_SKIP:-} == 1 ]]; then
    QV_NET_UNAVAILABLE=1 "$@"
    exit $?
  fi
  exit 1
fi
rm -f /tmp/netns_run.$$.err

export QV_NET_HOST_NETNS="$host_ns"
export QV_NET_DRIVER_NS="$drv" QV_NET_MODULE_NS="$mod" QV_NET_DRIVER_IF="$ifd" QV_NET_MODULE_IF="$ifm"
ip netns exec "$drv" "$@"
exit $?
