#!/usr/bin/env bash
# scripts/run.sh hostbench: builds and runs HostBench against the host board
# simulator. The bench's folder out/hostbench is a console folder (the
# console's program file, Tarsine5.ini naming COM 9 as the host board's
# port, Serial.ini mapping COM 9 to the simulator's pseudo-terminal).
# Ctrl-C (or SIGTERM) closes the bench and stops the simulator.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --target HostBench --target hostboardsim "$root/build"
bin="$root/build"
home="$root/out/hostbench"
mkdir -p "$home"

sim_pid=""
bench_pid=""
cleanup() {
  trap - EXIT INT TERM
  [[ -n "$bench_pid" ]] && { kill -TERM "$bench_pid" 2>/dev/null || true; wait "$bench_pid" 2>/dev/null || true; }
  [[ -n "$sim_pid" ]] && { kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
}
trap cleanup EXIT INT TERM

# A restart takes the board's port away for three seconds.
setsid "$bin/tools/sim/hostboard/hostboardsim" --pty "$home/hostboard" --restart-ms 3000 >/dev/null &
sim_pid=$!
for _ in $(seq 100); do
  [[ -L "$home/hostboard" ]] && break
  sleep 0.05
done

# The bench finds the console by its program file in its folder.
[[ -e "$home/Tarsine5" ]] || : >"$home/Tarsine5"
ini="$home/Tarsine5.ini"
grep -qi '^EngineComPort=' "$ini" 2>/dev/null || printf '[Tarsine5]\nEngineComPort=9\n' >>"$ini"
printf '[ComDevices]\nCOM9=%s\n' "$home/hostboard" >"$home/Serial.ini"

echo "run: started host board simulator behind $home/hostboard (COM 9)"
echo "run: started HostBench (files in $home)"
(cd "$home" && exec env TARSINE_HOME="$home" setsid "$bin/tools/hostbench/HostBench") &
bench_pid=$!
wait "$bench_pid" || true
bench_pid=""
