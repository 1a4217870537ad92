#!/usr/bin/env bash
# Installs a configured build tree into a temporary prefix, checks that the
# public headers pull in no third-party header, builds a small host against
# the prefix alone, once through the CMake package and once through the
# pkg-config file, and runs both; when the build has the tools, checks that
# they were installed and start from the prefix.
#   check-install.sh BUILD_DIR HOST_SOURCE_DIR [SANITIZERS]
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=${1:?usage: check-install.sh BUILD_DIR HOST_SOURCE_DIR [SANITIZERS]}
host_src=${2:?usage: check-install.sh BUILD_DIR HOST_SOURCE_DIR [SANITIZERS]}
sanitize=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# The licence and the notices of what the installed files contain.
for doc in LICENSE THIRD-PARTY-NOTICES; do
  if [ ! -s "$prefix/share/doc/velvomusic/$doc" ]; then
    echo "share/doc/velvomusic/$doc is not installed" >&2
    exit 1
  fi
done

# Every header the public interface reaches must come from the prefix or the
# compiler and C library.
deps=$(printf '#include <velvomusic/api/VelvoMusicWrapper.h>\n' |
  c++ -std=c++17 -I"$prefix/include" -x c++ -M - | tr ' \\' '\n\n' | grep '\.h' || true)
foreign=$(printf '%s\n' "$deps" | grep -E '/(json|curl|openssl|gst|glib-2\.0|httplib|CLI)' || true)
if [ -n "$foreign" ]; then
  echo "public headers include third-party headers:" >&2
  printf '%s\n' "$foreign" >&2
  exit 1
fi

flags=""
if [ -n "$sanitize" ]; then
  flags="-fsanitize=$sanitize -fno-omit-frame-pointer"
fi
cmake -S "$host_src" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/host" >/dev/null

mkdir -p "$work/app"
output=$("$work/host/install_host" "$work/app")
expected="$work/app/music/"
if [ "$output" != "$expected" ] || [ ! -d "$expected" ]; then
  echo "install host printed '$output', expected '$expected' to exist" >&2
  exit 1
fi
# The same host through pkg-config, as a host without CMake builds it.
export PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name velvomusic.pc | head -n 1)")"
# shellcheck disable=SC2046,SC2086
c++ -std=c++17 $flags "$host_src/main.cpp" -o "$work/pc_host" $(pkg-config --cflags --libs velvomusic) \
  -Wl,-rpath,"$(pkg-config --variable=libdir velvomusic)"
mkdir -p "$work/pc_app"
output=$("$work/pc_host" "$work/pc_app")
if [ "$output" != "$work/pc_app/music/" ] || [ ! -d "$work/pc_app/music/" ]; then
  echo "pkg-config host printed '$output', expected '$work/pc_app/music/' to exist" >&2
  exit 1
fi

# The README's host and its pkg-config line, as pasted (with the sanitizer
# flags of this build, which the libraries need): it links, and starts
# without LD_LIBRARY_PATH.
readme="$(dirname "$0")/../README.md"
# The gateway snippet lives with the gateway's documentation.
gateway_doc="$(dirname "$0")/../docs/velvo-gateway.md"
awk '/^## A host in C\+\+/{s=1} s&&/^```c\+\+/{c=1;next} c&&/^```/{exit} c' "$readme" >"$work/host.cpp"
pc_line=$(grep -m 1 '^c++ -std=c++17 host.cpp ' "$readme")
if [ ! -s "$work/host.cpp" ] || [ -z "$pc_line" ]; then
  echo "README: the host example or its pkg-config line is missing" >&2
  exit 1
fi
(cd "$work" && eval "${pc_line/#c++ /c++ $flags -o readme_host }")
# Into a file first: a grep that leaves at its first match would end ldd
# with SIGPIPE, and under pipefail the check would pass unseen.
(cd "$work" && env -u LD_LIBRARY_PATH ldd ./readme_host) >"$work/ldd.out"
if grep -q 'not found' "$work/ldd.out"; then
  echo "README host does not find its libraries:" >&2
  cat "$work/ldd.out" >&2
  exit 1
fi

if grep -q '^VELVO_BUILD_TOOLS:BOOL=ON' "$build/CMakeCache.txt"; then
  for tool in velvo-music velvo-gateway; do
    if ! "$prefix/bin/$tool" --help >/dev/null; then
      echo "installed $tool does not start" >&2
      exit 1
    fi
  done
  # The "The local gateway" snippet of docs/velvo-gateway.md, run as a script with the
  # installed tools, a fresh home and no settings of the caller's.
  awk '/^## The local gateway/{s=1} s&&/^```sh/{c=1;next} c&&/^```/{exit} c' "$gateway_doc" >"$work/snippet.sh"
  mkdir -p "$work/snippet/home"
  if ! (cd "$work/snippet" &&
    env -u VELVO_GATEWAY_URL -u VELVO_GATEWAY_REGION -u VELVO_GATEWAY_CONFIG \
      HOME="$work/snippet/home" XDG_CACHE_HOME= PATH="$prefix/bin:$PATH" \
      timeout 60 bash -e "$work/snippet.sh" >"$work/snippet.out" 2>&1) ||
    ! grep -q 'Morning Drizzle' "$work/snippet.out"; then
    echo "README gateway snippet failed:" >&2
    cat "$work/snippet.sh" "$work/snippet.out" >&2
    exit 1
  fi
  # The stopped gateway removes its port file (waited for up to a minute).
  for _ in $(seq 600); do
    [ -e "$work/snippet/gateway.port" ] || break
    sleep 0.1
  done
  if [ -e "$work/snippet/gateway.port" ]; then
    echo "the stopped gateway left its port file" >&2
    exit 1
  fi
fi
echo "install tree host: ok"
