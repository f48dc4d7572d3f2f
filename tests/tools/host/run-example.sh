#!/bin/sh
# Runs one of the window host's example scripts as a user would run it, on a display of its own,
# with a throwaway home folder (the product's settings go there) and the screenshots kept among
# the artefacts. Fails when the host fails or a screenshot the script names was not written.
# Usage: run-example.sh <tirnel-host> <script> <screenshot folder> [host options...]
set -eu
host="$1"; script="$2"; shots="$3"; shift 3
here="$(cd "$(dirname "$0")" && pwd)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
rm -rf "$shots"
mkdir -p "$shots"
HOME="$home" "$here/../../gui/framework/with-display.sh" "$host" --no-audio-device --script "$script" \
  --screenshot-dir "$shots" --quit-after-script "$@"
missing=0
for name in $(sed -n 's/^[[:space:]]*screenshot[[:space:]]\{1,\}\([^[:space:]#]*\).*/\1/p' "$script"); do
  if [ ! -s "$shots/$name" ]; then
    echo "run-example: $name was not written" >&2
    missing=1
  fi
done
exit $missing
