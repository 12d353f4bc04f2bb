#!/usr/bin/env bash
# Builds the benchmark programs in Release and runs them all.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release
find "$root/build-release/bench" -type f -executable -name 'bench_*' | sort | while read -r b; do
  echo "== $b"
  "$b" "$@"
done
