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
# sample built on the header-only face searches and downloads. The
# package's own files are read as Windows reads them: each file of bin/
# has the version resource of the zip's version (tests/install/version-check,
# GetFileVersionInfoW); and its velvo-gateway.exe serves HTTPS under Wine
# (its self-signed CA), with its velvo-music.exe searching and downloading
# from it through that CA file, with the key pair of samples/sandbox.json;
# and README-hosts.md's quick start runs as written, by Wine's cmd.exe.
# Called by scripts/windows-check.sh once the Windows build is done, with
# WINEPREFIX set and a Wine server running.
#   windows-hosts.sh WINDOWS_BUILD_DIR [PACKAGE_ZIP]
#   VELVO_WINDOWS_ARCH=x64 (default) or x86: the build's architecture; the
#   32-bit host for the MSVC ABI links kernel32 from MinGW's import library,
#   whose objects have no safe exception handler table (/safeseh:no).
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
build=${1:?usage: windows-hosts.sh WINDOWS_BUILD_DIR [PACKAGE_ZIP]}
package=${2:-}
jobs=6
arch=${VELVO_WINDOWS_ARCH:-x64}
case "$arch" in
  x64) triplet=x86_64-w64-mingw32 machine=i386:x86-64 msvc_target=x86_64-pc-windows-msvc ;;
  x86) triplet=i686-w64-mingw32 machine=i386 msvc_target=i686-pc-windows-msvc ;;
  *) echo "windows-hosts: VELVO_WINDOWS_ARCH is x64 or x86, not '$arch'" >&2; exit 2 ;;
esac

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
"$triplet-g++-posix" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static \
  -I"$work/install/include" tests/install/dll-host/main.cpp \
  "$work/install/lib/libvelvomusic.dll.a" -o "$work/app/dll_host.exe"
# A host that loads the DLL late and frees it with calls in flight.
"$triplet-g++-posix" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static \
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
  # made from the few names the host calls; for 32-bit Windows, whose
  # kernel32 names carry their argument sizes, MinGW's is taken.
  msvc_link=()
  if [ "$arch" = x64 ]; then
    llvm-dlltool-14 -m "$machine" -d tests/install/msvc-host/kernel32.def -l "$work/msvc/kernel32.lib"
  else
    cp "/usr/$triplet/lib/libkernel32.a" "$work/msvc/kernel32.lib"
    msvc_link=(/safeseh:no)
  fi
  clang-14 --target="$msvc_target" -ffreestanding -fno-builtin -fno-stack-protector \
    -mno-stack-arg-probe -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/include" \
    -c tests/install/msvc-host/main.c -o "$work/msvc/main.obj"
  lld-link-14 /nologo /entry:host_main /subsystem:console /nodefaultlib "${msvc_link[@]}" "$work/msvc/main.obj" \
    "$root/lib/velvomusic.lib" "$work/msvc/kernel32.lib" /out:"$work/msvc/msvc_host.exe"
  "$triplet-gcc-posix" -std=c99 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root/include" \
    "$root/samples/velvo_sample.c" "$root/lib/libvelvomusic.dll.a" -o "$work/c/velvo_sample.exe"
  # The package ships no C++ runtime: a MinGW C++ host links its own.
  "$triplet-g++-posix" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static -I"$root/include" \
    "$root/samples/velvo_sample.cpp" "$root/lib/libvelvomusic.dll.a" -o "$work/cpp/velvo_sample_cpp.exe"
  # The MSVC-ABI host imports the library and kernel32, nothing of a C runtime.
  imports=$("$triplet-objdump" -p "$work/msvc/msvc_host.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
  if [ "$imports" != "kernel32.dll velvomusic.dll " ]; then
    echo "the MSVC-ABI host imports $imports" >&2
    exit 1
  fi
  # Reads the version resources as Windows does.
  "$triplet-gcc-posix" -std=c99 -O2 -Wall -Wextra -Werror tests/install/version-check/main.c \
    -lversion -lshell32 -o "$work/version_check.exe"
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
  version=$(basename "$root" | sed -n 's/^velvomusic-\([0-9][0-9.]*\)-windows-.*$/\1/p')
  echo "Versions of the package's files (velvomusic $version), as Windows reads them:"
  (cd "$root/bin" && "$OLDPWD/scripts/wine-run.sh" "$work/version_check.exe" "$version.0" *.dll *.exe) || status=1

  # The package's gateway, HTTPS with a CA of its own, and its velvo-music.exe
  # through that CA, with the key pair of samples/sandbox.json.
  echo "The package's velvo-gateway.exe over HTTPS, and its velvo-music.exe:"
  mkdir -p "$work/sandbox"
  (
    export VELVO_GATEWAY_CONFIG
    VELVO_GATEWAY_CONFIG=$(winepath -w "$root/samples/sandbox.json" 2>/dev/null)
    unset VELVO_GATEWAY_URL VELVO_ACCESS_KEY_ID VELVO_SECRET_ACCESS_KEY VELVO_GATEWAY_SERVICE VELVO_GATEWAY_REGION
    exec wine "$root/bin/velvo-gateway.exe" --port 0 --port-file "$(winepath -w "$work/sandbox/port" 2>/dev/null)" \
      --tls-self-signed "$(winepath -w "$work/sandbox/tls" 2>/dev/null)" \
      >"$work/sandbox/gateway.out" 2>"$work/sandbox/gateway.err" </dev/null
  ) &
  sandbox_pid=$!
  for _ in $(seq 600); do
    [ -s "$work/sandbox/port" ] || ! kill -0 "$sandbox_pid" 2>/dev/null && break
    sleep 0.1
  done
  if [ -s "$work/sandbox/port" ] && [ -s "$work/sandbox/tls/ca.pem" ]; then
    sandbox_port=$(tr -d '\r\n' <"$work/sandbox/port")
    # The CA file as the settings file's caFile, a Windows path with "/".
    ca_file=$(winepath -w "$work/sandbox/tls/ca.pem" 2>/dev/null | tr '\\' /)
    sed -e "s|\"baseUrl\": *\"[^\"]*\"|\"baseUrl\": \"https://127.0.0.1:$sandbox_port\", \"caFile\": \"$ca_file\"|" \
      "$root/samples/sandbox.json" >"$work/sandbox/settings.json"
    sandbox_music() {
      env -u VELVO_GATEWAY_URL -u VELVO_ACCESS_KEY_ID -u VELVO_SECRET_ACCESS_KEY -u VELVO_GATEWAY_SERVICE \
        -u VELVO_GATEWAY_REGION -u VELVO_GATEWAY_CONFIG \
        scripts/wine-run.sh "$root/bin/velvo-music.exe" --work-dir "$(winepath -w "$work/cache/sandbox" 2>/dev/null)" \
        --config "$(winepath -w "$work/sandbox/settings.json" 2>/dev/null)" "$@"
    }
    found=$(sandbox_music search rain) || status=1
    printf '%s\n' "$found"
    printf '%s\n' "$found" | grep -q 'Morning Drizzle' || { echo "the package's sandbox search found no Morning Drizzle" >&2; status=1; }
    sandbox_music download 1004 --format wav || status=1
    [ -s "$work/cache/sandbox/music/1004.wav" ] || { echo "no download from the package's sandbox" >&2; status=1; }
  else
    echo "the package's velvo-gateway.exe did not start:" >&2
    cat "$work/sandbox/gateway.out" "$work/sandbox/gateway.err" >&2
    status=1
  fi
  kill "$sandbox_pid" 2>/dev/null || true
  wait "$sandbox_pid" 2>/dev/null || true

  # The readme's quick start as written, run by cmd.exe from the package's
  # root: it names port 8080, so it runs only while that port is free.
  if ss -ltn 2>/dev/null | grep -q '[:.]8080 '; then
    echo "The readme's quick start: not run, port 8080 is taken on this machine"
  else
    echo "The readme's quick start, run by cmd.exe:"
    awk '/^## Quick start/{s=1} s&&/^```/{if (c) exit; c=1; next} c' "$root/README-hosts.md" |
      sed 's/$/\r/' >"$root/quick-start.bat"
    # Into a file, not a pipe: the gateway it starts keeps its output open.
    (cd "$root" && timeout 120 wine cmd /c quick-start.bat >"$work/quick-start.out" 2>&1 </dev/null) || status=1
    tr -d '\r' <"$work/quick-start.out" | grep -v '^$'
    grep -q 'Morning Drizzle' "$work/quick-start.out" || { echo "the quick start found no Morning Drizzle" >&2; status=1; }
    # The gateway it started, by its process id: the process whose command
    # line is exactly this package's velvo-gateway.exe (the name through the
    # environment: awk -v would read its backslashes as escapes).
    exe=$(winepath -w "$root/bin/velvo-gateway.exe" 2>/dev/null || true)
    if [ -n "$exe" ]; then
      for pid in $(ps -eo pid=,args= |
        EXE=$exe awk '{ pid = $1; sub(/^ *[0-9]+ +/, ""); if ($0 == ENVIRON["EXE"]) print pid }'); do
        kill "$pid" 2>/dev/null || true
      done
    fi
    rm -f "$root/quick-start.bat"
  fi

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

echo "velvo-music.exe --help names Windows' own cache default:"
help=$(scripts/wine-run.sh "$work/install/bin/velvo-music.exe" --help) || status=1
if ! printf '%s\n' "$help" | grep -q -F '(default: %LOCALAPPDATA%\velvo-music)' ||
  printf '%s\n' "$help" | grep -q 'XDG_CACHE_HOME'; then
  printf '%s\n' "$help" >&2
  echo "velvo-music.exe --help does not give the Windows cache default" >&2
  status=1
fi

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
