#!/usr/bin/env bash
# Installs what is missing, builds Quorvane2 and starts it.
# Without a controller on the wired network the program runs in demo mode.
#   ./run.sh            start on this machine's network
#   ./run.sh --netns    start inside an empty network namespace of its own
#                       (no controller can be found: always demo mode)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/deps.sh"
"$top/scripts/configure.sh"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Quorvane2 needs a graphical display, and none is set (DISPLAY is empty)." >&2
  echo "Start it from a desktop session, or under a virtual X server: xvfb-run -a ./run.sh" >&2
  exit 1
fi

prog="$top/build/bin/quorvane2"
if [[ "${1:-}" == "--netns" ]]; then
  shift
  ns="quorv-run-$$"
  ip netns add "$ns"
  trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" "$prog" "$@"
else
  exec "$prog" "$@"
fi
