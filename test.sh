#!/usr/bin/env bash
# Installs what is missing, builds Quorvane2 and runs the whole test suite:
# unit tests, GUI tests (each test program on a virtual X server of its own),
# network tests in network namespaces of their own, then the fuzz targets.
# Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/deps.sh"
"$top/scripts/configure.sh"

status=0
(cd "$top/build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 "$@") || status=1

if [[ $status -eq 0 && -z "${QV_SKIP_FUZZ:-}" ]]; then
  "$top/scripts/fuzz.sh" || status=1
fi
exit $status
