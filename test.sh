#!/usr/bin/env bash
# Set up, build and run the whole test suite: default and asan presets in full,
# the concurrency-labelled tests under tsan.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh

jobs=$(nproc)
for preset in default asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== tsan (concurrency)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
echo "== fuzz (every kept seed and reproducer once)"
./fuzz.sh --replay
echo "== all passed"
