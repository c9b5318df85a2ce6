#!/usr/bin/env bash
# Installs what is missing, builds Quorvane2 and runs the whole test suite:
# unit tests, GUI tests under Xvfb (started here when no display is set),
# network tests in network namespaces of their own, then the fuzz targets.
# Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/deps.sh"
"$top/scripts/configure.sh"

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi

status=0
(cd "$top/build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@") || status=1

if [[ $status -eq 0 && -z "${QV_SKIP_FUZZ:-}" ]]; then
  "$top/scripts/fuzz.sh" || status=1
fi
exit $status
