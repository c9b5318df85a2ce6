# Sourced by test.sh and scripts/sanitize.sh: without a display, starts a
# virtual X server for the GUI tests on the first free display number
# (90..140), exports DISPLAY and stops the server when the script exits.
xvfb_pid=""
qv_stop_xvfb() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap qv_stop_xvfb EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp -maxclients 512 >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
fi
