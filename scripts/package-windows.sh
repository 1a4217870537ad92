#!/usr/bin/env bash
# Builds the release package for Windows hosts: a Release cross-build with
# MinGW-w64 (warnings as errors, no tests, debug information kept apart),
# stripped, as
#   BUILD/package/velvomusic-VERSION-windows-ARCH.zip
# holding
#   include/   the public headers: the class, the C interface velvomusic.h
#              and the header-only C++ face velvomusic.hpp
#   bin/       velvomusic.dll, velvohost.dll, velvo-music.exe (the
#              command-line host), velvo-gateway.exe (the local sandbox
#              of the gateway, HTTP and HTTPS) and the runtime DLLs the
#              build still needs, each with its version resource
#   lib/       libvelvomusic.dll.a (MinGW), velvomusic.def and
#              velvomusic.lib (MSVC-style, made by llvm-dlltool) for the C
#              interface
#   samples/   a C host and a C++ host on the face, with how to build them
#              with MSVC and with MinGW, and sandbox.json, the settings of
#              the quick start
#   README-hosts.md  the package's readme (docs/README-hosts.md)
#   LICENSE, THIRD-PARTY-NOTICES  the project's licence, and the notices
#              of what bin/ contains (scripts/third-party-notices.sh)
# and beside it velvomusic-VERSION-windows-ARCH-debug.zip, the debug
# information of each file of bin/ as bin/FILE.debug (objcopy
# --only-keep-debug; each shipped file names its own with a debug link):
# unzipped over the package, a debugger finds it beside the file
# (README-hosts.md says how to read a crash with it).
# Checks that every file the readme names is in the package, and that the
# notices name every library linked into each file of bin/
# (scripts/check-notices.sh). Prints the zip's path as its last line.
#   VELVO_WINDOWS_ARCH=x64 (default) or x86 (32-bit, i686);
#   VELVO_PACKAGE_BUILD=dir builds there (default build/windows-release,
#   build/windows-release-x86 for x86);
#   VELVO_JOBS=n builds with n jobs (default: every core).
set -euo pipefail
case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  "") ;;
  *) echo "usage: package-windows.sh [--help] (settings in the environment; --help lists them)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."

arch=${VELVO_WINDOWS_ARCH:-x64}
case "$arch" in
  x64) triplet=x86_64-w64-mingw32 machine=i386:x86-64 default_build=build/windows-release ;;
  x86) triplet=i686-w64-mingw32 machine=i386 default_build=build/windows-release-x86 ;;
  *) echo "package-windows: VELVO_WINDOWS_ARCH is x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
export VELVO_WINDOWS_ARCH=$arch
scripts/install-deps.sh windows
prefix=$(scripts/windows-deps.sh | tail -n 1)
build=${VELVO_PACKAGE_BUILD:-$default_build}

# -g with Release's optimisation: the debug information goes into the debug
# zip, never into the shipped files.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGWToolchain.cmake" \
  -DVELVO_WINDOWS_ARCH="$arch" -DVELVO_WINDOWS_PREFIX="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DVELVO_WERROR=ON \
  -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${VELVO_JOBS:-$(nproc)}" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=velvomusic-$version-windows-$arch
out=$PWD/$build/package
stage=$out/$name
debug=$out/debug/$name
rm -rf "$out"
mkdir -p "$stage/bin" "$stage/lib" "$stage/samples" "$debug/bin"
cmake --install "$build" --prefix "$out/install" >/dev/null

cp -R "$out/install/include" "$stage/include"
# What a host ships: the library, the host utility library it imports, and
# every runtime DLL installed beside them; the command-line host and the
# local gateway, to try them with.
cp "$out/install/bin/"*.dll "$out/install/bin/velvo-music.exe" "$out/install/bin/velvo-gateway.exe" "$stage/bin/"
# The debug information apart, then the file stripped and linked to it by
# name (and checksum).
for file in "$stage/bin/"*; do
  "$triplet-objcopy" --only-keep-debug "$file" "$debug/bin/$(basename "$file").debug"
  "$triplet-strip" --strip-unneeded "$file"
  (cd "$debug/bin" && "$triplet-objcopy" --add-gnu-debuglink="$(basename "$file").debug" "$file")
done
# The debug information answers for the library's code: the C interface's
# first call has a source line in it.
address=$("$triplet-nm" "$debug/bin/velvomusic.dll.debug" |
  awk '!found && ($3 == "velvo_music_create" || $3 == "_velvo_music_create") { print $1; found = 1 }')
line=$("$triplet-addr2line" -e "$debug/bin/velvomusic.dll.debug" "0x${address:-0}")
case "$line" in
  *.cpp:[1-9]*) ;;
  *) echo "package: the debug information gives no source line for velvo_music_create ($line)" >&2; exit 1 ;;
esac
cp LICENSE "$stage/LICENSE"
cp "$out/install/share/doc/velvomusic/THIRD-PARTY-NOTICES" "$stage/THIRD-PARTY-NOTICES"
cp LICENSE "$debug/LICENSE"
cp "$stage/THIRD-PARTY-NOTICES" "$debug/THIRD-PARTY-NOTICES"

cp "$out/install/lib/libvelvomusic.dll.a" "$stage/lib/"
# The C interface by name, read back from the DLL's export table: the
# exported C++ class has GCC's names and layout, usable by MinGW hosts
# alone, through libvelvomusic.dll.a.
{
  echo "LIBRARY velvomusic.dll"
  echo "EXPORTS"
  "$triplet-objdump" -p "$stage/bin/velvomusic.dll" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | grep -E '^velvo_[a-z_]+$' | sed 's/^/  /'
} >"$stage/lib/velvomusic.def"
if ! grep -q '^  velvo_music_create$' "$stage/lib/velvomusic.def"; then
  echo "package: velvomusic.dll exports no C interface" >&2
  exit 1
fi
llvm-dlltool-14 -m "$machine" -d "$stage/lib/velvomusic.def" -l "$stage/lib/velvomusic.lib"

cp tests/install/samples/velvo_sample.c tests/install/samples/velvo_sample.cpp \
  tests/install/samples/sandbox.json "$stage/samples/"
cp tests/install/samples/README.md "$stage/samples/README.md"
cp docs/README-hosts.md "$stage/README-hosts.md"

# Every path the readmes name (a `word` with a folder in it, or a file name
# with an extension, as the package holds them) is in the package.
missing=$(scripts/check-readme-paths.sh "$stage" "$stage/README-hosts.md" "$stage/samples/README.md") || {
  echo "package: the readmes name files the package does not hold:" >&2
  printf '%s\n' "$missing" >&2
  exit 1
}
scripts/check-notices.sh "$stage/THIRD-PARTY-NOTICES" "$build" "$stage/bin/"*.dll "$stage/bin/"*.exe >&2

(cd "$out" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
(cd "$out/debug" && rm -f "$out/$name-debug.zip" && zip -q -r -X "$out/$name-debug.zip" "$name")
echo "package: $(unzip -Z1 "$out/$name.zip" | grep -vc '/$') files, $(stat -c %s "$out/$name.zip") bytes zipped," \
  "$(du -cb "$stage/bin/"* | tail -n 1 | cut -f 1) bytes in bin/ ($(ls "$stage/bin" | wc -l) files)"
(cd "$out" && unzip -Z -l "$name.zip" | awk '$1 ~ /^-/ { printf "  %10d  %s\n", $4, $NF }')
echo "package: debug information $(stat -c %s "$out/$name-debug.zip") bytes zipped ($out/$name-debug.zip)"
echo "$out/$name.zip"
