#!/usr/bin/env bash
# Set up, build and start the tray program.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target VeskTray
exec ./build/default/bin/VeskTray "$@"
