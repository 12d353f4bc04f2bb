#!/usr/bin/env bash
# Installs what is missing (Debian packages by name), then configures and
# builds the tree, or only the named targets.
# Usage: scripts/setup.sh [--target NAME]... [build-dir] [extra cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=()
while [[ "${1:-}" == --target ]]; do
  targets+=("$2")
  shift 2
done
build="${1:-$root/build}"
shift || true

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg -s "$pkg" >/dev/null 2>&1 || ! dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$pkg")
  fi
done < "$root/scripts/packages.txt"

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Only refresh the package lists when an install fails on stale ones.
  if ! "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"; then
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
  fi
fi

jobs="$(nproc)"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
elif (($#)); then
  cmake -S "$root" -B "$build" "$@"
fi
if ((${#targets[@]})); then
  cmake --build "$build" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "$build" -j "$jobs"
fi
