#!/usr/bin/env bash
# Installs the Debian packages the project builds with, when any is missing.
set -euo pipefail

PACKAGES=(
  build-essential pkg-config cmake ninja-build ca-certificates
  libcurl4-openssl-dev libssl-dev zlib1g-dev libjsoncpp-dev liblua5.1-0-dev lua-cjson-dev
  libsodium-dev libconcurrentqueue-dev libpugixml-dev libboost-dev
  libcairo2-dev libpango1.0-dev libgif-dev fonts-wqy-microhei
  libxcb1-dev libxcb-randr0-dev libxcb-shape0-dev libxcb-ewmh-dev libxcb-icccm4-dev libglib2.0-dev
  libpng-dev libjpeg62-turbo-dev
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox xcompmgr xdotool x11-xserver-utils xterm dbus-daemon
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup: missing packages and not root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
