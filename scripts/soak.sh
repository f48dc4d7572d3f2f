#!/usr/bin/env bash
# The long random-automation soak: 10^6 blocks (or $BLOCKS) of the soak program in a release build,
# split over $JOBS seeds run side by side. Each seed prints its summary; a failure prints the seed,
# the session and its parameter changes (replay with build/release/tools/soak/tirnel-soak --seed S
# --blocks N) and makes this script exit 1.
# Usage: scripts/soak.sh [first seed]        (default: the date as YYYYMMDD)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
blocks="${BLOCKS:-1000000}"
jobs="${JOBS:-4}"
first="${1:-$(date +%Y%m%d)}"
TARGET=tirnel-soak "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release
soak="$root/build/release/tools/soak/tirnel-soak"
per=$(( (blocks + jobs - 1) / jobs ))
pids=()
for ((k = 0; k < jobs; ++k)); do
  "$soak" --seed $((first + k)) --blocks "$per" > "$root/build/release/soak-$((first + k)).log" 2>&1 &
  pids+=($!)
done
status=0
for ((k = 0; k < jobs; ++k)); do
  if ! wait "${pids[$k]}"; then status=1; fi
  cat "$root/build/release/soak-$((first + k)).log"
done
exit $status
