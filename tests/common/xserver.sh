#!/usr/bin/env bash
# The virtual X server of one GUI test program's run under CTest.
#
#   xserver.sh start STATE [SCREEN [ARG...]]
#                            starts Xvfb on a free display with the screen
#                            SCREEN (default 1600x1200x24) and the further
#                            server arguments ARG, and writes
#                            "<display> <pid> <screen>" to STATE
#   xserver.sh stop STATE    ends that server and removes STATE
#
# CTest runs "start" once before the first test case of the program and
# "stop" after its last one (a fixture), and runs the program's cases one at a
# time (a resource lock), so each case still has the server to itself while
# the server's start is paid once per program instead of once per case.  The
# test main (tests/common/gui_main.cpp) reads STATE from QV_TEST_XSERVER and
# starts a server of its own when STATE names none that is alive (through
# this script too), so a failed start here costs time, never a test; so does
# the main-window benchmark.  A server whose starter has ended (CTest's run,
# or the program that ran "start", killed before its "stop") ends with it.
#
# The display: a number from 100 up that has neither a live server's lock
# file nor a socket file, given to Xvfb explicitly so that it takes the lock
# (/tmp/.X<n>-lock) before it binds the socket file.  Xvfb's own search
# (-displayfd with no number) takes no lock and sees only the abstract
# sockets of its own network namespace: a server started so in a namespace of
# its own takes display 0's socket file from a server outside, whose clients
# in other namespaces (the started programs of the application tests) then
# reach the wrong server, and none once that one has ended.
set -uo pipefail
cmd=${1:-}; state=${2:-}; screen=${3:-1600x1200x24}
extra=("${@:4}")
if [[ -z $cmd || -z $state ]]; then
  echo "usage: xserver.sh start STATE [SCREEN [ARG...]] | stop STATE" >&2
  exit 2
fi

stop_server() {
  local display pid
  [[ -f $state ]] || return 0
  read -r display pid _ <"$state" || true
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
  # Waits of 0.1 s without starting a process each time (process starts are
  # dear on a loaded machine): a read with a time-out on a FIFO nobody writes.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  exec {tick}<>"$fifo"
  rm -f "$fifo"
  display=""
  pid=""
  for ((n = 100, tries = 0; n < 1100 && tries < 20; ++n)); do
    [[ -e /tmp/.X11-unix/X$n ]] && continue
    if [[ -e /tmp/.X$n-lock ]]; then
      owner=""
      read -r owner <"/tmp/.X$n-lock" 2>/dev/null
      [[ $owner =~ ^[0-9]+$ ]] && kill -0 "$owner" 2>/dev/null && continue
    fi
    ((++tries))
    # Detached, so that CTest does not wait for it.  (Not the server's
    # SIGUSR1 to its parent once it accepts clients: it sends that again at
    # each reset, to the parent's process number of its start, long after this
    # shell has gone and the number may be another process's.)
    setsid Xvfb ":$n" -screen 0 "$screen" -nolisten tcp "${extra[@]}" </dev/null >/dev/null 2>&1 &
    pid=$!
    # Up once it holds the number's lock and has made the socket file, which
    # queues its clients from then on.
    for ((i = 0; i < 100; ++i)); do
      kill -0 "$pid" 2>/dev/null || break
      if [[ -S /tmp/.X11-unix/X$n ]]; then
        owner=""
        read -r owner <"/tmp/.X$n-lock" 2>/dev/null
        if [[ $owner == "$pid" ]]; then
          display=$n
          break
        fi
      fi
      read -r -t 0.1 -u "$tick" || true
    done
    [[ -n $display ]] && break
    # Another starter took the number first (the server ends at once), or
    # the server did not come up: the next number.
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  exec {tick}>&-
  if [[ -z $display ]]; then
    echo "Xvfb did not start: each test case starts its own" >&2
    exit 0
  fi
  echo "$display $pid $screen" >"$state.new" && mv "$state.new" "$state"
  # The server ends with its starter (the CTest run).  The watch is one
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
