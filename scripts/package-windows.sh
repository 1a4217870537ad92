#!/usr/bin/env bash
# Builds the release package for Windows hosts: a Release cross-build with
# MinGW-w64 (warnings as errors, no tests), stripped, as
#   BUILD/package/velvomusic-VERSION-windows-x64.zip
# holding
#   include/   the public headers: the class, the C interface velvomusic.h
#              and the header-only C++ face velvomusic.hpp
#   bin/       velvomusic.dll, velvohost.dll, velvo-music.exe and the
#              runtime DLLs the build still needs
#   lib/       libvelvomusic.dll.a (MinGW), velvomusic.def and
#              velvomusic.lib (MSVC-style, made by llvm-dlltool) for the C
#              interface
#   samples/   a C host and a C++ host on the face, with how to build them
#              with MSVC and with MinGW
#   README-hosts.md  the README's part for hosts
# Prints the zip's path as its last line.
#   VELVO_PACKAGE_BUILD=dir builds there (default build/windows-release);
#   VELVO_JOBS=n builds with n jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
prefix=$(scripts/windows-deps.sh | tail -n 1)
build=${VELVO_PACKAGE_BUILD:-build/windows-release}
triplet=x86_64-w64-mingw32

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGWToolchain.cmake" \
  -DVELVO_WINDOWS_PREFIX="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCMAKE_BUILD_TYPE=Release -DVELVO_WERROR=ON -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "${VELVO_JOBS:-$(nproc)}" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=velvomusic-$version-windows-x64
out=$PWD/$build/package
stage=$out/$name
rm -rf "$out"
mkdir -p "$stage/bin" "$stage/lib" "$stage/samples"
cmake --install "$build" --prefix "$out/install" --strip >/dev/null

cp -R "$out/install/include" "$stage/include"
# What a host ships: the library, the host utility library it imports, the
# command-line host, and every runtime DLL installed beside them; not the
# local gateway, which is a development tool.
cp "$out/install/bin/"*.dll "$out/install/bin/velvo-music.exe" "$stage/bin/"
# --strip covers our targets only; the runtime DLLs are installed as files.
for file in "$stage/bin/"*; do
  "$triplet-strip" --strip-unneeded "$file"
done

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
llvm-dlltool-14 -m i386:x86-64 -d "$stage/lib/velvomusic.def" -l "$stage/lib/velvomusic.lib"

cp tests/install/samples/velvo_sample.c tests/install/samples/velvo_sample.cpp "$stage/samples/"
cp tests/install/samples/README.md "$stage/samples/README.md"

# The README's part for hosts: its two sections on them.
awk '/^## / { on = ($0 == "## A host in C, or built with another toolchain" ||
                    $0 == "## Shipping to Windows hosts") } on' README.md >"$stage/README-hosts.md"
if [ ! -s "$stage/README-hosts.md" ]; then
  echo "package: no host part found in README.md" >&2
  exit 1
fi

(cd "$out" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
echo "package: $(unzip -Z1 "$out/$name.zip" | grep -vc '/$') files, $(stat -c %s "$out/$name.zip") bytes zipped," \
  "$(du -cb "$stage/bin/"* | tail -n 1 | cut -f 1) bytes in bin/ ($(ls "$stage/bin" | wc -l) files)"
echo "$out/$name.zip"
