#!/usr/bin/env bash
# Compiles every source of the library that Windows builds (the portable
# code and the win/ files, not the posix/ ones) with the MinGW-w64 cross
# compiler, syntax only, warnings as errors. The Windows system headers come
# from MinGW; libcurl, OpenSSL and JsonCpp headers from this machine.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."

compiler=${VELVO_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$compiler" >/dev/null; then
  echo "$compiler not found (scripts/install-deps.sh tests installs it)" >&2
  exit 1
fi

# Only the third-party headers, so the cross compiler never sees this
# machine's C library headers.
third_party=$(mktemp -d)
trap 'rm -rf "$third_party"' EXIT
multiarch=$(gcc -print-multiarch)
ln -s "/usr/include/$multiarch/curl" "$third_party/curl"
mkdir "$third_party/openssl"
ln -s /usr/include/openssl/* "$third_party/openssl/"
ln -sf "/usr/include/$multiarch/openssl/"* "$third_party/openssl/"
ln -s /usr/include/jsoncpp/json "$third_party/json"

export compiler third_party
compile_one() {
  "$compiler" -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
    -Iinclude -Isrc -idirafter "$third_party" \
    -DVELVO_BUILDING_LIBRARY -DVELVOHOST_BUILDING_LIBRARY "$1" ||
    { echo "does not compile for Windows: $1" >&2; return 1; }
}
export -f compile_one

git ls-files 'src/*.cpp' | grep -v '/posix/' |
  xargs -P "$(nproc)" -I{} bash -c 'compile_one "$1"' _ {}
echo "Windows sources: ok"
