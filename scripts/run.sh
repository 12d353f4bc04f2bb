#!/usr/bin/env bash
# Installs what is missing, builds, and runs the system on this machine.
# The engine host program Tr7EHA runs off its board under out/host-root with
# the engine simulator behind its stream device; the console program joins
# them once it exists. Ctrl-C stops everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
bin="$root/build"
run="$root/out"
mkdir -p "$run/host-root/dev" "$run/console"

pids=()
started=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# The engine behind the host's stream device.
"$bin/tools/sim/engine/enginesim" --pty "$run/host-root/dev/xengstream" &
pids+=($!)
started+=("engine simulator behind $run/host-root/dev/xengstream")

# The engine host program, listening for the console on 127.0.0.1:52000.
TR7EHA_ROOT="$run/host-root" TR7EHA_ALLOW="127.0.0.1" "$bin/host/Tr7EHA/Tr7EHA" --v=1 &
pids+=($!)
started+=("Tr7EHA (console link on TCP 52000, log in $run/host-root/home/root/logs/Tr7.log)")

if [[ -x "$bin/console/Tarsine5" ]]; then
  started+=("Tarsine5")
  printf 'run: started %s\n' "${started[@]}"
  TARSINE_HOME="$run/console" "$bin/console/Tarsine5" "$@"
  exit $?
fi

printf 'run: started %s\n' "${started[@]}"
echo "run: the console program is not built yet; its engine side is up. Ctrl-C stops."
wait -n "${pids[@]}" || true
