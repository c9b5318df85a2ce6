#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# few seconds on its seed corpus (tests/fuzz/corpus/<target>).  Any crash,
# hang or sanitizer report fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
secs=${QV_FUZZ_SECONDS:-8}
if ! command -v clang++ >/dev/null; then
  echo "clang++ not found: fuzz targets skipped"; exit 0
fi
build=$top/build-fuzz
if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_PCH=OFF >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target fuzz_all
# One target per core at a time, each for its own few seconds.
jobs=$(nproc)
results=$(mktemp -d)
run_target() { # <fuzzer>
  local f=$1 name corpus extra=()
  name=$(basename "$f")
  corpus=$(mktemp -d)
  [[ -d "$top/tests/fuzz/corpus/$name" ]] && cp -r "$top/tests/fuzz/corpus/$name/." "$corpus/"
  # Options of one target: tests/fuzz/<target>.options, one per line.
  [[ -f "$top/tests/fuzz/$name.options" ]] && mapfile -t extra < "$top/tests/fuzz/$name.options"
  if (cd "$build" && "$f" "$corpus" -max_total_time="$secs" -timeout=5 -rss_limit_mb=2048 \
        "${extra[@]}" -print_final_stats=0 >"$build/$name.log" 2>&1); then
    touch "$results/$name.ok"
  fi
  rm -rf "$corpus"
}
targets=()
for f in "$build"/fuzz/fuzz_*; do
  [[ -x "$f" ]] || continue
  targets+=("$f")
  echo "== $(basename "$f") ($secs s)"
  run_target "$f" &
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
done
wait
status=0
for f in "${targets[@]}"; do
  name=$(basename "$f")
  if [[ ! -f "$results/$name.ok" ]]; then
    echo "FAILED: $name"; tail -40 "$build/$name.log"; status=1
  fi
done
rm -rf "$results"
exit $status
