#!/usr/bin/env bash
# Hosts of the Windows build under Wine, against velvo-gateway (the Linux
# build, on 127.0.0.1): installs the Windows build into a folder, builds
# tests/install/dll-host from that folder's public headers and
# libvelvomusic.dll.a alone, ships it with the installed DLLs as a host
# does, and runs it (search, download into the cache, play to the end);
# then a host that loads the DLL late frees it with calls in flight
# (tests/install/unload-host), and the installed velvo-music.exe runs one
# search and one download.
# Called by scripts/windows-check.sh once the Windows build is done, with
# WINEPREFIX set and a Wine server running.
#   windows-hosts.sh WINDOWS_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: windows-hosts.sh WINDOWS_BUILD_DIR}
jobs=6

# The peer: the Linux build of velvo-gateway, without tests.
peer=build/windows-peer
cmake -S . -B "$peer" -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$peer" -j "$jobs" --target velvo-gateway >/dev/null

work=$PWD/$build/hosts
rm -rf "$work"
mkdir -p "$work/app" "$work/cache"
cmake --install "$build" --prefix "$work/install" >/dev/null

# Built as a host builds: the installed headers and the import library,
# and at run time the installed DLLs beside the program.
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror \
  -I"$work/install/include" tests/install/dll-host/main.cpp \
  "$work/install/lib/libvelvomusic.dll.a" -o "$work/app/dll_host.exe"
# A host that loads the DLL late and frees it with calls in flight.
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror \
  -I"$work/install/include" tests/install/unload-host/main.cpp -o "$work/app/unload_host.exe"
cp "$work/install/bin/"*.dll "$work/app/"

gateway_pid=
cleanup() {
  if [ -n "$gateway_pid" ]; then
    kill "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# A key pair that only this sandbox knows.
export VELVO_ACCESS_KEY_ID=HC30000000000000000000000000D001
export VELVO_SECRET_ACCESS_KEY=HC30000000000000000000000000D5EC
export VELVO_GATEWAY_SERVICE=velvohosts001
export VELVO_GATEWAY_REGION=cn-north-1
unset VELVO_GATEWAY_CONFIG
"$peer/tools/velvo-gateway/velvo-gateway" --port 0 >"$work/gateway.out" 2>"$work/gateway.err" &
gateway_pid=$!
port=$(scripts/gateway-port.sh "$work/gateway.out" "$work/gateway.err" "$gateway_pid")
export VELVO_GATEWAY_URL=http://127.0.0.1:$port

status=0
echo "Windows host of velvomusic.dll (installed headers and import library only):"
scripts/wine-run.sh "$work/app/dll_host.exe" "$work/cache/dll-host" || status=1

echo "Windows host that frees velvomusic.dll with calls in flight:"
scripts/wine-run.sh "$work/app/unload_host.exe" velvomusic.dll "$work/cache/unload-host" || status=1

echo "velvo-music.exe, one search and one download:"
music() { scripts/wine-run.sh "$work/install/bin/velvo-music.exe" --work-dir "$work/cache/cli" "$@"; }
music search --perpage 3 || status=1
music download 1004 --format wav || status=1
if [ ! -s "$work/cache/cli/music/1004.wav" ]; then
  echo "velvo-music.exe download left no cache file" >&2
  status=1
fi
exit "$status"
