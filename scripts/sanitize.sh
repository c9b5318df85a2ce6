#!/usr/bin/env bash
# The sanitizer gate: builds the tree with AddressSanitizer + UBSan in
# build-asan/ and with ThreadSanitizer in build-tsan/, runs the whole test
# suite in each and exits non-zero when a test fails or any sanitizer report
# remains.  Reports that lie wholly in third-party libraries (fontconfig,
# GLib, GIO and D-Bus under the toolkit's GTK, the C library's locale set-up,
# Mesa's software renderer) are suppressed by the files in
# scripts/sanitizers/; everything else is ours and fails the gate.
#
#   scripts/sanitize.sh [asan|tsan ...]     both trees when none is named
#
# QV_SANITIZE_JOBS sets the build and test parallelism (default: the number
# of processors); extra ctest arguments go in QV_SANITIZE_CTEST_ARGS.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
supp=$top/scripts/sanitizers
jobs=${QV_SANITIZE_JOBS:-$(nproc)}
kinds=("$@")
[[ ${#kinds[@]} -eq 0 ]] && kinds=(asan tsan)

status=0
for kind in "${kinds[@]}"; do
  case $kind in
    asan) option=-DQV_ASAN=ON ;;
    tsan) option=-DQV_TSAN=ON ;;
    *) echo "unknown tree: $kind (asan or tsan)" >&2; exit 2 ;;
  esac
  build=$top/build-$kind
  start=$(date +%s)
  echo "== $kind: building in $build"
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" -DQV_BENCH=OFF >/dev/null
  fi
  nice cmake --build "$build" --parallel "$jobs"

  logs=$build/sanitizer-reports
  rm -rf "$logs"
  mkdir -p "$logs"
  # Every report goes to a file of its own (<tool>.<pid>), also from the
  # programs the tests start; the tests keep running after a report.
  export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=0:suppressions=$supp/ubsan.supp"
  # The thread checker leaves alone what the uninstrumented libraries (GLib,
  # GTK, wx, Mesa) touch inside the calls it intercepts for them: their own
  # synchronisation is invisible to it, and each such report, though
  # suppressed in the end, is symbolised first, which costs a GUI test
  # program seconds of its time (enough to trip a test's ten-second bound).
  # Our instrumented code is checked as before.
  export TSAN_OPTIONS="log_path=$logs/tsan:suppressions=$supp/tsan.supp:print_suppressions=0:halt_on_error=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
  echo "== $kind: running the suite"
  # shellcheck disable=SC2086
  if ! (cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900 ${QV_SANITIZE_CTEST_ARGS:-} \
        >"$build/sanitize-ctest.log" 2>&1); then
    echo "FAILED: tests failed in the $kind tree:"
    grep -E "^[[:space:]]*[0-9]+ - |tests passed|tests failed" "$build/sanitize-ctest.log" | tail -40
    status=1
  fi
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
  reports=$(find "$logs" -type f -size +0 | sort)
  if [[ -n "$reports" ]]; then
    echo "FAILED: $(echo "$reports" | wc -l) sanitizer report file(s) in the $kind tree:"
    for r in $reports; do
      echo "--- $r"
      grep -E "^(==[0-9]+==ERROR|WARNING: ThreadSanitizer|SUMMARY|.*runtime error)" "$r" | head -5
    done
    status=1
  fi
  echo "== $kind: done in $(( $(date +%s) - start )) s"
done
[[ $status -eq 0 ]] && echo "sanitizer gate: clean"
exit $status
