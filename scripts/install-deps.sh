#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark
# and run its demo. Idempotent: refreshes the package lists at most once and
# installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config locales
  ca-certificates curl openssl
  libcurl4-openssl-dev libssl-dev libjsoncpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libcli11-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools
  g++-mingw-w64-x86-64-posix
  dpkg-dev wine wine64
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
