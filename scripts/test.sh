#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: scripts/test.sh            release build, all tests
#        scripts/test.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer build (clang), all tests,
#                                   then the fuzz targets of the same tree as in fuzz mode
#        scripts/test.sh tsan       ThreadSanitizer build, the threading tests
#        scripts/test.sh fuzz       clang libFuzzer build of the fuzz targets only, each run for
#                                   FUZZ_RUNS inputs (200000) or FUZZ_SECONDS (60), whichever first
# WINDOW_TESTS=0 leaves out the test programs that open windows (CI runs them in the asan tree only).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
mode="${1:-release}"
# Every window test starts a private display of its own (tests/gui/framework/with-display.sh):
# side by side on one display that DISPLAY names (a desktop's) they took each other's keyboard focus.
unset DISPLAY
jobs="${JOBS:-$(nproc)}"
# Most of the suite's time is window tests waiting on their display (release on two cores: 5.5
# CPU-minutes in 10 minutes at -j2, 5 minutes at -j4), so ctest runs twice as many as there are jobs.
ctest_jobs="${CTEST_JOBS:-$((jobs * 2))}"
# Sanitizer builds: -O1 as the sanitizers advise, line tables only (enough for symbolised reports);
# both keep CI's build time within its budget.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTIRNEL_BUILD_BENCHMARKS=OFF)
# ctest runs each test case in a process of its own; a test must also pass with the rest of its
# program around it. The largest program of each kind runs whole; the programs run side by side
# (as ctest runs cases), each into a log of its own that is shown when it fails.
run_whole_binaries() {
  local kind bin
  for kind in "$@"; do
    bin=$(find . -type f -executable -name 'test_*' -printf '%s %p\n' | awk -v k="$kind" '
      { n = $2; sub(/.*\//, "", n)
        kd = n ~ /_display$/ ? "display" : n ~ /_threading$/ ? "threading" : n ~ /_heap$/ ? "heap" : "plain"
        if (kd == k) print }' | sort -rn | head -1 | cut -d' ' -f2)
    [ -n "$bin" ] || continue
    run_whole "$bin" "$kind"
  done
  wait_whole
}
whole_pids=(); whole_logs=()
run_whole() { # <program> <kind>: starts one program whole in the background
  local bin="$1" log
  log=$(mktemp "${TMPDIR:-/tmp}/whole.XXXXXX")
  echo "Whole program ($2): $bin"
  if [ "$2" = display ]; then
    (cd "$(dirname "$bin")" && "$root/tests/gui/framework/with-display.sh" "./$(basename "$bin")" --gtest_brief=1) >"$log" 2>&1 &
  else
    (cd "$(dirname "$bin")" && "./$(basename "$bin")" --gtest_brief=1) >"$log" 2>&1 &
  fi
  whole_pids+=($!); whole_logs+=("$bin:$log")
}
wait_whole() { # waits for every program started whole; fails if one failed
  local i failed=0
  for i in "${!whole_pids[@]}"; do
    if ! wait "${whole_pids[$i]}"; then
      failed=1
      echo "Whole program failed: ${whole_logs[$i]%%:*}"
      cat "${whole_logs[$i]#*:}"
    else
      tail -1 "${whole_logs[$i]#*:}"
    fi
    rm -f "${whole_logs[$i]#*:}"
  done
  whole_pids=(); whole_logs=()
  return $failed
}
# The sanitizer stage runs each test program whole, in four shards side by side (gtest's own
# sharding): an AddressSanitizer process costs about 0.3 s to start and to scan for leaks at its exit,
# and a window test's process about 2 CPU-seconds more (its display, the fonts, the desktop), paid
# once per shard instead of once per case. A window program's shard runs on a display of its own.
# The release stage (and plain scripts/test.sh, the window tests too) still runs every case in a
# process of its own. A failed shard's log is shown, with the command that repeats it.
# Left out under the sanitizers, as the release stage proves them and they run no code the other
# cases leave unwatched: the soak's regression seeds (long renders of once-failed sessions; the
# soak itself runs 20 000 blocks here), the cut loop's case sessions (seconds of audio at up to
# 192 kHz, each beside the loop's reference), the dense pole sweep (the band designs of the other
# cases on a finer grid, one rate a case: 66 of the ASan tree's engine program's 206 seconds), the include
# check (a scan of the sources), and the two tables that prove one engine computes what another does
# (the stereo engine's identical lanes against the single-signal engine at every quality, and channel
# mode Mono against Stereo under the cut loop: 52 of the engine program's seconds here), whose engines
# run under the sanitizers in their own cases.
sanitizer_filter='-Seeds/SoakRegression.*:BandStability/DenseSweep.*:Layers.EveryIncludeOfTheProjectPointsDown'
sanitizer_filter+=':StereoEngine/IdenticalLanes.*:CutLoopMonoStereo.*:Sessions/CutLoopCase.*'
run_programs_in_shards() {
  local shards=4 logs failed=0 line
  logs=$(mktemp -d "${TMPDIR:-/tmp}/shards.XXXXXX")
  find . -type f -executable -name 'test_*' -printf '%s %p\n' | sort -rn |
    while read -r _ bin; do
      case "$bin" in *_display) [ "$window_tests" != 0 ] || continue ;; esac
      # No more shards than the program has cases (ctest's list of them, made at its build): an
      # empty shard still starts the process, and a window program's its display.
      n=$(grep -c '^ *add_test(' "${bin}[1]_tests.cmake" 2>/dev/null || true)
      [ "${n:-0}" -gt 0 ] || n=$shards
      for ((i = 0; i < n && i < shards; i++)); do echo "$bin $i $((n < shards ? n : shards))"; done
    done |
    LOGS="$logs" DISPLAY_RUNNER="$root/tests/gui/framework/with-display.sh" \
    GTEST_FILTER="$sanitizer_filter" xargs -P "$((jobs + 1))" -L 1 sh -c '
      log="$LOGS/$(basename "$0").$1.$2"
      runner=""
      case "$0" in *_display) runner="$DISPLAY_RUNNER" ;; esac
      if (cd "$(dirname "$0")" && GTEST_TOTAL_SHARDS=$2 GTEST_SHARD_INDEX=$1 \
          timeout -s ABRT 900 $runner "./$(basename "$0")" --gtest_brief=1) >"$log" 2>&1; then
        echo "ok   $0 shard $1 of $2"
      else
        echo "FAIL $0 shard $1 of $2" >"$log.failed"; echo "FAIL $0 shard $1 of $2"
      fi' >"$logs/summary" || true
  echo "$(grep -c "^ok" "$logs/summary" || true) shards passed"
  for line in "$logs"/*.failed; do
    [ -e "$line" ] || continue
    failed=1
    cat "$line"
    tail -n 200 "${line%.failed}"
    line="${line%.failed}"
    echo "(repeat in the program's folder with GTEST_TOTAL_SHARDS=${line##*.} GTEST_SHARD_INDEX=$(basename "${line%.*}" | sed 's/.*\.//'))"
  done
  rm -rf "$logs"
  return $failed
}
window_tests="${WINDOW_TESTS:-1}"
window_option=(-DTIRNEL_DISPLAY_TESTS=$([ "$window_tests" = 0 ] && echo OFF || echo ON))
case "$mode" in
  release)
    # Warnings are errors here (and so in CI) only, not in a developer's own build.
    "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release "${window_option[@]}" \
      -DTIRNEL_WARNINGS_AS_ERRORS=ON -DTIRNEL_BASELINE_LANES=OFF
    cd "$root/build/release"
    ;;
  asan)
    # clang: it compiles this tree in about two thirds of gcc's time, and the same tree builds the
    # fuzz targets (libFuzzer's coverage on the libraries outside dsp/), which run after the tests.
    "$root/scripts/build.sh" "$root/build/asan" "${sanitizer_flags[@]}" -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DTIRNEL_SANITIZE=address,undefined,fuzzer-no-link -DTIRNEL_BUILD_FUZZERS=ON \
      "${window_option[@]}"
    cd "$root/build/asan"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  tsan)
    # clang here too, with the test programs' shared precompiled headers: this tree built on two cores
    # in 4:34 (518 CPU-seconds), 6:07 by gcc (698), and its cases ran in 1:36 against gcc's 1:52.
    TARGET=tirnel_threading_tests "$root/scripts/build.sh" "$root/build/tsan" "${sanitizer_flags[@]}" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTIRNEL_SANITIZE=thread
    cd "$root/build/tsan"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    ctest --output-on-failure -j "$jobs" -L threading
    run_whole_binaries threading
    exit 0
    ;;
  fuzz)
    start=$(date +%s)
    TARGET=tirnel_fuzzers "$root/scripts/build.sh" "$root/build/fuzz" "${sanitizer_flags[@]}" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTIRNEL_BUILD_TESTS=OFF \
      -DTIRNEL_BUILD_FUZZERS=ON -DTIRNEL_SANITIZE=address,undefined,fuzzer-no-link
    built=$(date +%s)
    JOBS="$jobs" "$root/tests/fuzz/run.sh" "$root/build/fuzz"
    echo "fuzz mode: build $((built - start)) s, runs $(($(date +%s) - built)) s"
    exit 0
    ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
if [ "$mode" = asan ]; then
  # What is not a case of a test program: the soak program, and the window host's runs (examples,
  # display failures, the update check through a proxy), one process each. The soak (one process of
  # about 100 s here, no window and no deadline) runs beside the shards rather than alone after them.
  soak_log=$(mktemp "${TMPDIR:-/tmp}/soak.XXXXXX")
  ctest --output-on-failure -L '^soak$' >"$soak_log" 2>&1 &
  soak_pid=$!
  shards_failed=0
  run_programs_in_shards || shards_failed=1
  soak_failed=0
  wait "$soak_pid" || soak_failed=1
  cat "$soak_log"
  rm -f "$soak_log"
  [ "$shards_failed$soak_failed" = 00 ] || exit 1
  ctest --output-on-failure -j "$ctest_jobs" -L '^host_run$'
  JOBS="$jobs" "$root/tests/fuzz/run.sh" "$root/build/asan"
  exit 0
fi
ctest --output-on-failure -j "$ctest_jobs"
if [ "$window_tests" != 0 ]; then
  # With them the window programs that run whole: the settings and dialogs one and the window host's.
  run_whole tests/gui/overlays/test_gui_overlays_display display
  run_whole tests/tools/host/test_tools_host_display display
fi
run_whole_binaries plain threading heap
# The x86-64 baseline road (no wide lanes, as on a processor without AVX2): the same tree with only
# the lanes' file compiled for it, and the lanes', engine and design programs run whole on it. The tree is
# configured back to the processor's road afterwards.
cmake -S "$root" -B . -DTIRNEL_BASELINE_LANES=ON >/dev/null
cmake --build . --parallel "$jobs" --target test_dsp_base test_dsp_engine test_dsp_engine_heap test_dsp_design
cmake -S "$root" -B . -DTIRNEL_BASELINE_LANES=OFF >/dev/null
for bin in tests/dsp/base/test_dsp_base tests/dsp/engine/test_dsp_engine tests/dsp/engine/test_dsp_engine_heap \
           tests/dsp/design/test_dsp_design; do
  run_whole "$bin" baseline
done
wait_whole
