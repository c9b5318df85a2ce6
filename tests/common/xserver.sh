#!/usr/bin/env bash
# The virtual X server of one GUI test program's run under CTest.
#
#   xserver.sh start STATE [SCREEN]
#                            starts Xvfb on a free display with the screen
#                            SCREEN (default 1600x1200x24) and writes
#                            "<display> <pid> <screen>" to STATE
#   xserver.sh stop STATE    ends that server and removes STATE
#
# CTest runs "start" once before the first test case of the program and
# "stop" after its last one (a fixture), and runs the program's cases one at a
# time (a resource lock), so each case still has the server to itself while
# the server's start is paid once per program instead of once per case.  The
# test main (tests/common/gui_main.cpp) reads STATE from QV_TEST_XSERVER and
# starts a server of its own when STATE names none that is alive, so a failed
# start here costs time, never a test.  A server whose CTest run has ended
# (killed before its "stop") ends with it.
set -uo pipefail
cmd=${1:-}; state=${2:-}; screen=${3:-1600x1200x24}
if [[ -z $cmd || -z $state ]]; then
  echo "usage: xserver.sh start STATE [SCREEN] | stop STATE" >&2
  exit 2
fi

stop_server() {
  local display pid
  [[ -f $state ]] || return 0
  read -r display pid <"$state" || true
  rm -f "$state"
  [[ -n ${pid:-} ]] && kill "$pid" 2>/dev/null
  return 0
}

case $cmd in
stop)
  stop_server
  ;;
start)
  stop_server # one left by an interrupted run
  mkdir -p "$(dirname "$state")"
  numfile=$(mktemp)
  # The server writes its display number to descriptor 3 once it accepts
  # clients; detached, so that CTest does not wait for it.
  setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$numfile" </dev/null >/dev/null 2>&1 &
  pid=$!
  # Waits of 0.1 s without starting a process each time (process starts are
  # dear on a loaded machine): a read with a time-out on a FIFO nobody writes.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec {tick}<>"$fifo"
  rm -f "$fifo"
  display=""
  for ((i = 0; i < 100; ++i)); do
    if [[ -s $numfile ]] && read -r display <"$numfile"; then
      break
    fi
    display=""
    kill -0 "$pid" 2>/dev/null || break
    read -r -t 0.1 -u "$tick" || true
  done
  exec {tick}>&-
  rm -f "$numfile"
  if [[ -z $display ]]; then
    kill "$pid" 2>/dev/null
    echo "Xvfb did not start: each test case starts its own" >&2
    exit 0
  fi
  echo "$display $pid $screen" >"$state.new" && mv "$state.new" "$state"
  # The server ends with the CTest run that started it.  The watch is one
  # process that sleeps in itself (tail --pid) rather than a loop starting a
  # "sleep" every few seconds: a whole suite has dozens of servers up at once,
  # and such loops' process starts took a sizeable share of the machine.
  runner=$PPID
  (
    trap '' HUP
    tail --pid="$runner" -s 2 -f /dev/null
    kill "$pid" 2>/dev/null
  ) </dev/null >/dev/null 2>&1 &
  disown
  echo "display :$display (server $pid)"
  ;;
*)
  echo "usage: xserver.sh start|stop STATE" >&2
  exit 2
  ;;
esac
