#!/usr/bin/env bash
# The main job: installs what is missing, builds everything and runs the offline render host.
# Without arguments it renders ten seconds of the built-in test signal through the factory preset
# "De-ess (split)" into build/demo/, with a plot of the response curves; with arguments it passes
# them to tirnel-render (try --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release
render="$root/build/release/tools/render/tirnel-render"
if [ $# -gt 0 ]; then
  exec "$render" "$@"
fi
out="$root/build/demo"
mkdir -p "$out"
"$render" --info
"$render" --demo 10 --preset "De-ess (split)" "$out/demo-de-ess.wav" --plot "$out/demo-de-ess.png"
echo "Wrote $out/demo-de-ess.wav and $out/demo-de-ess.png"
