#!/usr/bin/env bash
# Installs, builds and runs the system on this machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
bin="$root/build"
started=()
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

if [[ -x "$bin/tools/sim/enginesim" ]]; then
  "$bin/tools/sim/enginesim" &
  pids+=($!); started+=("engine simulator (enginesim, TCP 127.0.0.1:52000)")
fi
if [[ -x "$bin/console/Tarsine5" ]]; then
  started+=("console program (Tarsine5)")
  echo "run: started ${started[*]}"
  "$bin/console/Tarsine5" "$@"
  exit $?
fi
if ((${#started[@]} == 0)); then
  echo "run: everything is built; no program of the system runs on its own yet"
  exit 0
fi
echo "run: started: ${started[*]}"
echo "run: press Ctrl-C to stop"
wait
