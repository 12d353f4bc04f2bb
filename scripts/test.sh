#!/usr/bin/env bash
# Installs, builds and runs every test. Each test program is built once:
# every program and test program under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, where the whole suite runs with
# leak detection; the threaded test programs again under ThreadSanitizer in
# build-tsan, where they run once more. A plain build of the tests would
# only repeat what the sanitizer build already runs. The benchmarks are
# left to scripts/bench.sh: nothing here runs them, and building them
# sanitized cost a sixth of a cold build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
# Clones of the tree in other folders share the compiler cache: paths
# under the tree count relative to it.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
stage_start=$SECONDS
stage() {
  echo "== $1 ($((SECONDS - stage_start)) s after the start)"
}

stage "AddressSanitizer and UndefinedBehaviorSanitizer build"
asan="$root/build-asan"
"$root/scripts/setup.sh" "$asan" -DTARSINE_ASAN=ON -DTARSINE_BENCH=OFF

# Screen tests that open real windows need a display.
xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 130); do
    if [[ ! -e /tmp/.X$n-lock ]]; then
      # -noreset: a server that resets whenever its last client leaves
      # refuses the next test's connection while it resets, and SDL then
      # quietly falls back to a video driver without windows.
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      # Ready once its socket is there (at most 10 s).
      for _ in $(seq 100); do
        [[ -S /tmp/.X11-unix/X$n ]] && break
        sleep 0.1
      done
      break
    fi
  done
fi

# The ten slowest tests of a tree's last run, from CTest's own record.
slowest() {
  echo "-- the ten slowest tests of this stage (seconds):"
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 } /^Test time =/ { printf "%8.1f  %s\n", $4, name }' \
    "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort -rn | head -n 10 || true
}
# How many whole-system tests run side by side: written for the cores this
# run may use, which may be fewer than the machine has.
resources() {
  cmake -DCORES="$jobs" -DOUT="$1/resources.json" -P "$root/cmake/TestResources.cmake"
}
# Tests CTest runs at once: one a core for the busy ones (each takes a core
# slot of the resources file) and four more for the programs that mostly
# wait on timers and peers and take none (tarsine_test's WAITS).
tests_at_once=$((jobs + 4))

# The ThreadSanitizer tree is built while the first stage's tests run:
# those tests spend much of their time waiting on the programs they drive
# (on two cores two fifths of the stage's processor time is idle). The
# build yields to them, and when they end it goes on with every core.
tsan="$root/build-tsan"
tsan_log="$asan/tsan-build.log"
tsan_pid=""
configure_tsan() {
  if [[ ! -f "$tsan/build.ninja" ]]; then
    cmake -S "$root" -B "$tsan" -G Ninja -DTARSINE_TSAN=ON -DTARSINE_BENCH=OFF
  fi
}
if ((jobs >= 2)); then
  stage "ThreadSanitizer build of the threaded tests, beside the first stage's tests (its log in build-asan/tsan-build.log)"
  # exec: the background job is ninja itself, which an interrupt stops
  # with its compiles and their half-written outputs removed.
  (renice -n 19 "$BASHPID" >/dev/null && configure_tsan && exec ninja -C "$tsan" -j $((jobs / 2)) all_tests) >"$tsan_log" 2>&1 &
  tsan_pid=$!
fi

status=0
stage "AddressSanitizer and UndefinedBehaviorSanitizer run of every test"
resources "$asan"
# Window surfaces without a GL renderer: the GL driver that SDL would load
# for them is unloaded again before the leak check, and what it keeps can
# then no longer be told from anything else.
(cd "$asan" &&
  SDL_FRAMEBUFFER_ACCELERATION=0 \
  ASAN_OPTIONS="detect_leaks=1" \
  LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest -j "$tests_at_once" --output-on-failure --timeout 600) || status=$?
slowest "$asan"

if [[ -n "$tsan_pid" ]]; then
  stage "ThreadSanitizer build: the rest with every core"
  kill -INT "$tsan_pid" 2>/dev/null || true
  wait "$tsan_pid" || true
  tail -n 3 "$tsan_log"
fi
configure_tsan
cmake --build "$tsan" -j "$jobs" --target all_tests
stage "ThreadSanitizer run of the threaded tests"
resources "$tsan"
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest -j "$tests_at_once" --output-on-failure --timeout 600) || status=$?
slowest "$tsan"

stage "done"
exit $status
