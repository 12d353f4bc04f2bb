#!/usr/bin/env bash
# scripts/run.sh surfacetest: builds and runs Tarsine5_Test against the
# surface simulator: a master section and a fader bay on ports 0 and 1, and
# the local IO board, the switcher and the macro board on ports 3, 4 and 5.
# Its files (Serial.ini, Log.txt) live in out/surfacetest. Ctrl-C (or
# SIGTERM) closes the program and stops the simulator.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --target Tarsine5_Test --target surfacesim "$root/build"
bin="$root/build"
home="$root/out/surfacetest"
mkdir -p "$home"

sim_pid=""
test_pid=""
cleanup() {
  trap - EXIT INT TERM
  [[ -n "$test_pid" ]] && { kill -TERM "$test_pid" 2>/dev/null || true; wait "$test_pid" 2>/dev/null || true; }
  [[ -n "$sim_pid" ]] && { kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
}
trap cleanup EXIT INT TERM

rm -f "$home/Serial.ini"
setsid "$bin/tools/sim/surface/surfacesim" --board 40 --board 41 --board 41 --board 149 --board 161 --board 133 \
  --serial-ini "$home/Serial.ini" >/dev/null &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s "$home/Serial.ini" ]] && break
  sleep 0.05
done

echo "run: started surface simulator (six boards, ports in $home/Serial.ini)"
echo "run: started Tarsine5_Test (files in $home)"
(cd "$home" && exec env TARSINE_HOME="$home" setsid "$bin/tools/surfacetest/Tarsine5_Test") &
test_pid=$!
wait "$test_pid" || true
test_pid=""
