#!/usr/bin/env bash
# Hosts of the Windows build under Wine, against velvo-gateway (the Linux
# build, on 127.0.0.1): installs the Windows build into a folder, builds
# tests/install/dll-host from that folder's public headers and
# libvelvomusic.dll.a alone, ships it with the installed DLLs as a host
# does, and runs it (search, download into the cache, play to the end);
# then a host that loads the DLL late frees it with calls in flight
# (tests/install/unload-host), and the installed velvo-music.exe runs one
# search and one download, and again (config, search, download, play) with
# a work directory and a settings file whose names no ANSI code page holds.
# With a release package (scripts/package-windows.sh), hosts of other
# toolchains built from the package alone, each shipped with its bin/:
# a C host for the MSVC ABI (Clang and lld-link, no C runtime, kernel32
# alone; tests/install/msvc-host) and the C sample built with MinGW's C
# compiler each search, download and play a track to its end; the C++
# sample built on the header-only face searches and downloads.
# Called by scripts/windows-check.sh once the Windows build is done, with
# WINEPREFIX set and a Wine server running.
#   windows-hosts.sh WINDOWS_BUILD_DIR [PACKAGE_ZIP]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: windows-hosts.sh WINDOWS_BUILD_DIR [PACKAGE_ZIP]}
package=${2:-}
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
# and at run time the installed DLLs beside the program, nothing else (the
# host links its own runtime statically, as ours are).
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static \
  -I"$work/install/include" tests/install/dll-host/main.cpp \
  "$work/install/lib/libvelvomusic.dll.a" -o "$work/app/dll_host.exe"
# A host that loads the DLL late and frees it with calls in flight.
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static \
  -I"$work/install/include" tests/install/unload-host/main.cpp -o "$work/app/unload_host.exe"
cp "$work/install/bin/"*.dll "$work/app/"

if [ -n "$package" ]; then
  unzip -q "$package" -d "$work/package"
  root=$(echo "$work/package"/*/)
  root=${root%/}
  for host in msvc c cpp; do
    mkdir -p "$work/$host"
    cp "$root/bin/"*.dll "$work/$host/"
  done
  # For the MSVC ABI: no Windows SDK here, so kernel32's import library is
  # made from the few names the host calls.
  llvm-dlltool-14 -m i386:x86-64 -d tests/install/msvc-host/kernel32.def -l "$work/msvc/kernel32.lib"
  clang-14 --target=x86_64-pc-windows-msvc -ffreestanding -fno-builtin -fno-stack-protector \
    -mno-stack-arg-probe -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/include" \
    -c tests/install/msvc-host/main.c -o "$work/msvc/main.obj"
  lld-link-14 /nologo /entry:host_main /subsystem:console /nodefaultlib "$work/msvc/main.obj" \
    "$root/lib/velvomusic.lib" "$work/msvc/kernel32.lib" /out:"$work/msvc/msvc_host.exe"
  x86_64-w64-mingw32-gcc-posix -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/include" \
    "$root/samples/velvo_sample.c" "$root/lib/libvelvomusic.dll.a" -o "$work/c/velvo_sample.exe"
  # The package ships no C++ runtime: a MinGW C++ host links its own.
  x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static -I"$root/include" \
    "$root/samples/velvo_sample.cpp" "$root/lib/libvelvomusic.dll.a" -o "$work/cpp/velvo_sample_cpp.exe"
  # The MSVC-ABI host imports the library and kernel32, nothing of a C runtime.
  imports=$(x86_64-w64-mingw32-objdump -p "$work/msvc/msvc_host.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
  if [ "$imports" != "kernel32.dll velvomusic.dll " ]; then
    echo "the MSVC-ABI host imports $imports" >&2
    exit 1
  fi
fi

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
if [ -n "$package" ]; then
  echo "Windows host for the MSVC ABI, no C runtime (package's velvomusic.lib):"
  scripts/wine-run.sh "$work/msvc/msvc_host.exe" "$work/cache/msvc-host" || status=1
  echo "The C sample, built with MinGW's C compiler:"
  scripts/wine-run.sh "$work/c/velvo_sample.exe" "$work/cache/c-sample" || status=1
  echo "The C++ sample on the header-only face, built with MinGW's C++ compiler:"
  scripts/wine-run.sh "$work/cpp/velvo_sample_cpp.exe" "$work/cache/cpp-sample" || status=1
fi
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

# Names outside every ANSI code page, in the arguments and in the
# environment: Wine hands them over in UTF-16 (from a UTF-8 locale), and
# velvo-music.exe and the library must take them so. The settings come
# from the file alone, named by VELVO_GATEWAY_CONFIG and then by --config.
echo "velvo-music.exe with a work directory and a settings file named Zoë-音乐:"
unicode=Zoë-音乐
mkdir -p "$work/$unicode"
settings=$work/$unicode/settings.json
printf '{"baseUrl":"%s","region":"%s","serviceName":"%s","accessKeyId":"%s","secretAccessKey":"%s"}\n' \
  "$VELVO_GATEWAY_URL" "$VELVO_GATEWAY_REGION" "$VELVO_GATEWAY_SERVICE" "$VELVO_ACCESS_KEY_ID" \
  "$VELVO_SECRET_ACCESS_KEY" >"$settings"
windows_path() { LC_ALL=C.UTF-8 winepath -w "$1" 2>/dev/null; }
unicode_music() (
  export LC_ALL=C.UTF-8
  unset VELVO_GATEWAY_URL VELVO_GATEWAY_REGION VELVO_GATEWAY_SERVICE VELVO_ACCESS_KEY_ID VELVO_SECRET_ACCESS_KEY
  VELVO_GATEWAY_CONFIG=$(windows_path "$settings")
  export VELVO_GATEWAY_CONFIG
  scripts/wine-run.sh "$work/install/bin/velvo-music.exe" \
    --work-dir "$(windows_path "$work/cache/$unicode")" "$@"
)
shown=$(unicode_music config) || status=1
printf '%s\n' "$shown"
if ! grep -q "^settings file .*$unicode.settings\.json" <<<"$shown" ||
  ! grep -q "^gateway URL .*VELVO_GATEWAY_CONFIG file" <<<"$shown" ||
  ! grep -q "^music directory .*$unicode.music" <<<"$shown"; then
  echo "velvo-music.exe config did not show the settings file and work directory named $unicode" >&2
  status=1
fi
unicode_music --config "$(windows_path "$settings")" search --perpage 2 || status=1
unicode_music download 1004 --format wav || status=1
if [ ! -s "$work/cache/$unicode/music/1004.wav" ]; then
  echo "velvo-music.exe download left no cache file in $unicode/music" >&2
  status=1
fi
# This host has no window for the end-of-track notice: it plays for a time.
unicode_music play 1004 --format wav --seconds 2 || status=1
exit "$status"
