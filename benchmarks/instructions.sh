#!/usr/bin/env bash
# Instructions per frame of the render host at 48 kHz, counted by callgrind: a 2 s render minus a
# 0.1 s render of the same settings and signal (start-up and preparation cancel), divided by the
# 1.9 s of frames between them; mono and stereo. Then the parameter scan per host block with nothing
# changed (both dispatch entries, 32-sample blocks), the start-up of one instance (the 0.1 s render
# minus its frames) and the peak heap of that render (dhat). Deterministic on any machine; installs
# valgrind when missing.
# Usage: benchmarks/instructions.sh [build dir]     (default build/release, built here unless
#        NO_BUILD=1, which measures the tree's render host as it stands)
# A tree configured with -DTIRNEL_BASELINE_LANES=ON measures the x86-64 baseline road (no wide lanes).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
if ! command -v valgrind >/dev/null; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y --no-install-recommends valgrind >/dev/null
fi
if [ "${NO_BUILD:-0}" != 1 ]; then
  TARGET=tirnel-render "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
fi
build="$(cd "$build" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

static_bells=(--set qualityParam=Eco --set hpActive_master=On --set "hpType_master=24dB/oct" --set hpFreq_master=40
              --set lpActive_master=On --set "lpType_master=24dB/oct" --set lpFreq_master=16000)
for b in 1 2 3 4 5 6; do
  static_bells+=(--set "bandType_$b=Bell" --set "bandGain_$b=$(( b % 2 ? 4 : -4 ))")
done
dynamic=()
for b in 1 2 3 4 5 6; do
  dynamic+=(--set "bandType_$b=Bell" --set "bandGain_$b=-3" --set "bandDynActive_$b=On" --set "bandDynThreshold_$b=-40")
done
dynamic+=(--set bandDynActive_wide=On --set bandDynThreshold_wide=-30)

# The inputs: stereo noise and two tones at 48 kHz, 16-bit, 2 s and its first 0.1 s (a file, so
# that no signal synthesis enters the count).
python3 - "$work" <<'PY'
import math, random, struct, sys, wave
random.seed(16)
frames = []
for i in range(96000):
    t = i / 48000.0
    l = 0.1 * (random.random() * 2 - 1) + 0.2 * math.sin(2 * math.pi * 440 * t)
    r = 0.1 * (random.random() * 2 - 1) + 0.2 * math.sin(2 * math.pi * 3100 * t)
    frames.append(struct.pack('<hh', int(l * 32767), int(r * 32767)))
for name, count in (('long.wav', 96000), ('short.wav', 4800)):
    with wave.open(sys.argv[1] + '/' + name, 'wb') as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(frames[:count]))
    with wave.open(sys.argv[1] + '/mono-' + name, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(f[:2] for f in frames[:count]))
PY

# Total instructions of one render (callgrind's summary line). The render starts from the build
# folder with a bare environment: the stack's starting alignment then does not depend on where the
# tree lies or on the caller's variables, and the vector loops' aligned heads peel alike (the count
# moves by about 20 a frame otherwise).
valgrind_path="$(command -v valgrind)"
count() {
  local input="$1"; shift
  (cd "$build" && env -i HOME="$work" "$valgrind_path" --tool=callgrind --callgrind-out-file="$work/cg.out" \
    ./tools/render/tirnel-render "$@" "$work/$input" "$work/out.wav" >/dev/null 2>&1)
  awk '/^summary:/ { print $2 }' "$work/cg.out"
}

# The first start in a fresh HOME writes the product's configuration files, which every later start
# reads: one render before anything is counted, so that each figure subtracts one start-up from
# another of the same kind.
(cd "$build" && env -i HOME="$work" ./tools/render/tirnel-render "$work/mono-short.wav" "$work/out.wav" >/dev/null 2>&1)

# per_frame [mono] settings...: instructions per frame; leaves the 0.1 s render's total in $work/short.
per_frame() {
  local prefix="" long short
  if [ "${1:-}" = mono ]; then prefix="mono-"; shift; fi
  long=$(count "${prefix}long.wav" "$@")
  short=$(count "${prefix}short.wav" "$@")
  echo "$short" >"$work/short"
  echo $(( (long - short) / (19 * 4800) ))
}

# The two dispatch entries' instructions per host block of a render in 32-sample blocks.
scan_per_block() {
  (cd "$build" && env -i HOME="$work" "$valgrind_path" --tool=callgrind --callgrind-out-file="$work/scan.out" \
    ./tools/render/tirnel-render "$@" --block 32 "$work/mono-long.wav" "$work/out.wav" >/dev/null 2>&1)
  callgrind_annotate --inclusive=yes --tree=calling --threshold=100 "$work/scan.out" 2>/dev/null | awk '
    /^ *[0-9,]+ .*\* .*VantrelAudioProcessor::dispatchParameterChanges(OnAudioThread)?\((int)?\) / {
      v = $1; gsub(",", "", v); total += v }
    / > .*VantrelAudioProcessor::dispatchParameterChanges\(\) \(/ {
      c = $0; sub(/.*\(\) \(/, "", c); sub(/x\).*/, "", c); gsub(",", "", c); calls += c }
    END { if (calls > 0) printf "%d", total / calls; else print "?" }'
}

# Peak heap of a render (dhat's figure at the heap's largest), in MiB (2^20 bytes).
peak_heap() {
  (cd "$build" && env -i HOME="$work" "$valgrind_path" --tool=dhat --dhat-out-file="$work/dhat.out" \
    ./tools/render/tirnel-render "$@" "$work/mono-short.wav" "$work/out.wav" 2>"$work/dhat.txt" >/dev/null)
  awk '/At t-gmax:/ { for (i = 1; i < NF; ++i) if ($i == "t-gmax:") v = $(i + 1); gsub(",", "", v); printf "%.2f MiB", v / 1048576 }' "$work/dhat.txt"
}

printf '| %-72s | %12s |\n' "configuration" "instr/frame"
printf '|%s|%s|\n' "$(printf -- '-%.0s' {1..74})" "$(printf -- '-%.0s' {1..13}):"
printf '| %-72s | %12s |\n' "mono, six dynamic bands and the wide band dynamic, Eco" \
  "$(per_frame mono "${dynamic[@]}" --set qualityParam=Eco)"
printf '| %-72s | %12s |\n' "mono, six static bells, HP and LP 24 dB/oct, Eco" "$(per_frame mono "${static_bells[@]}")"
stereo_static=$(per_frame "${static_bells[@]}")
startup=$(( $(cat "$work/short") - 4800 * stereo_static ))
printf '| %-72s | %12s |\n' "six static bells, HP and LP 24 dB/oct, Eco" "$stereo_static"
printf '| %-72s | %12s |\n' "\"Default\" preset, Eco" "$(per_frame --preset Default --set qualityParam=Eco)"
printf '| %-72s | %12s |\n' "six dynamic bands and the wide band dynamic (-40/-30 dB), Eco" \
  "$(per_frame "${dynamic[@]}" --set qualityParam=Eco)"
printf '| %-72s | %12s |\n' "the same, Insane" "$(per_frame "${dynamic[@]}" --set qualityParam=Insane)"
printf '| %-72s | %12s |\n' "parameter scan per host block, nothing changed (instructions)" \
  "$(scan_per_block "${static_bells[@]}")"
printf '| %-72s | %12s |\n' "start-up per instance (0.1 s stereo static render minus its frames)" "$startup"
printf '| %-72s | %12s |\n' "peak heap of a 0.1 s mono render (no editor, analyser off)" "$(peak_heap --set qualityParam=Eco)"
