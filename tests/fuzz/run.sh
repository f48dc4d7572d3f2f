#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_RUNS inputs or FUZZ_SECONDS seconds, whichever
# comes first, JOBS targets at a time. A crash, leak, time-out or sanitizer report fails the run.
# Usage: tests/fuzz/run.sh <fuzz-build-dir>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
runs="${FUZZ_RUNS:-200000}"
seconds="${FUZZ_SECONDS:-60}"
jobs="${JOBS:-$(nproc)}"
out="$build/fuzz-runs"
rm -rf "$out"
mkdir -p "$out"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
  local name="$1" bin="$build/tests/fuzz/fuzz_$1"
  # New inputs go to the build tree's corpus; the seeds in the source tree are only read.
  mkdir -p "$out/$name/corpus" "$out/$name/artifacts"
  if "$bin" "$out/$name/corpus" "$here/corpus/$name" -dict="$here/xml.dict" -runs="$runs" \
       -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/$name/artifacts/" >"$out/$name/log" 2>&1; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name/log" | grep -o '[0-9]*$') inputs, no finding"
  else
    echo "fuzz $name: FINDING (see $out/$name/log and $out/$name/artifacts)"
    tail -40 "$out/$name/log"
    return 1
  fi
}
export -f run_one
export build here runs seconds out

# The targets whose sources are here: a build tree may still hold the program of a target since removed.
names=()
for src in "$here"/*Fuzz.cpp; do
  name="$(basename "$src" .cpp)"
  if [ -x "$build/tests/fuzz/fuzz_$name" ]; then names+=("$name"); fi
done
[ "${#names[@]}" -gt 0 ] || { echo "no fuzz targets in $build" >&2; exit 2; }
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
