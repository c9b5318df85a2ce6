#!/usr/bin/env bash
# Installs what is missing, builds Quorvane2 and runs the whole test suite:
# unit tests, GUI tests (each test program on a virtual X server of its own),
# network tests in network namespaces of their own, then the fuzz targets.
# A test that fails is run once more; the tests that passed only on that
# second run are listed at the end, with the time each phase took.
# Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/deps.sh"

phases=()
phase_start=0
begin_phase() { phase_start=$(date +%s); }
end_phase() { # <name> <result>
  local s=$(($(date +%s) - phase_start))
  phases+=("$(printf '%-6s %4d min %02d s  %s' "$1" $((s / 60)) $((s % 60)) "$2")")
}
summary() {
  echo
  echo "== Phases"
  printf '%s\n' "${phases[@]}"
}
trap summary EXIT

status=0
begin_phase
if "$top/scripts/configure.sh"; then end_phase build ok; else end_phase build FAILED; exit 1; fi

# Many tests spend much of their time waiting (a timer, a frame, an X
# server starting): on a small machine a few more run side by side than there
# are cores.
jobs=$(nproc)
((jobs >= 4)) || jobs=4
log=$top/build/Testing/test-output.log
mkdir -p "$(dirname "$log")"
begin_phase
(cd "$top/build" && ctest --output-on-failure --parallel "$jobs" --timeout 600 --repeat until-pass:2 "$@") \
  2>&1 | tee "$log" || status=1
# (pipefail: the status is ctest's when it failed)
if [[ $status -eq 0 ]]; then end_phase tests ok; else end_phase tests FAILED; fi

# A test that passed only when it was run again: a result line other than
# "Passed" and later a "Passed" one for the same test number (names of
# parameterised tests carry spaces); the name comes from its "Start" line.
retried=$(awk '
  match($0, /Start +[0-9]+: /) { n = substr($0, RSTART + 6, RLENGTH - 8) + 0; name[n] = substr($0, RSTART + RLENGTH) }
  match($0, /Test +#[0-9]+: /) {
    n = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", n); n += 0
    if ($0 ~ / Passed +[0-9.]+ sec$/) { if (failed[n]) print name[n] } else failed[n] = 1
  }' "$log" | sort -u)

if [[ $status -eq 0 && -z "${QV_SKIP_FUZZ:-}" ]]; then
  begin_phase
  if "$top/scripts/fuzz.sh"; then end_phase fuzz ok; else end_phase fuzz FAILED; status=1; fi
fi

trap - EXIT
summary
echo
if [[ -n "$retried" ]]; then
  echo "== Passed only when run again ($(wc -l <<<"$retried")):"
  sed 's/^/  /' <<<"$retried"
else
  echo "== No test needed a second run."
fi
exit $status
