#!/usr/bin/env bash
# A host of another standard library: builds tests/capi/libcxx-host with
# Clang and libc++ against include/ (the header-only C++ face) and the
# library, which is built with GCC and libstdc++, starts velvo-gateway on
# 127.0.0.1 with a key pair of this run's own, and runs the host against it.
#   check-libcxx-host.sh LIBRARY GATEWAY [SANITIZER_RUNTIME]
# SANITIZER_RUNTIME: the runtime of a sanitized library (libasan.so,
# libtsan.so), preloaded into the host, which Clang builds without one.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
library=${1:?usage: check-libcxx-host.sh LIBRARY GATEWAY [SANITIZER_RUNTIME]}
gateway=${2:?usage: check-libcxx-host.sh LIBRARY GATEWAY [SANITIZER_RUNTIME]}
runtime=${3:-}

llvm=$(scripts/libcxx-root.sh)/usr/lib/llvm-14
work=$(mktemp -d)
gateway_pid=
cleanup() {
  if [ -n "$gateway_pid" ]; then
    kill "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# libc++'s own headers and library, never libstdc++'s; the library's folder
# as the run path, as a host ships it beside itself.
clang++-14 -std=c++17 -stdlib=libc++ -nostdinc++ -isystem "$llvm/include/c++/v1" \
  -Wall -Wextra -Wpedantic -Werror -Iinclude tests/capi/libcxx-host/main.cpp \
  -nostdlib++ /usr/lib/llvm-14/lib/libc++.so.1 /usr/lib/llvm-14/lib/libc++abi.so.1 -lpthread \
  "$library" -Wl,-rpath,"$(dirname "$(realpath "$library")")" -o "$work/libcxx_host" 2>"$work/link.err" || {
  cat "$work/link.err" >&2
  exit 1
}
# Into a file first: `ldd | grep -q` under pipefail fails whenever grep
# leaves at the first match while the loader is still writing (SIGPIPE),
# which a loaded machine makes common.
ldd "$work/libcxx_host" >"$work/ldd.out"
if ! grep -q 'libc++\.so\.1' "$work/ldd.out"; then
  echo "the host is not linked with libc++:" >&2
  cat "$work/ldd.out" >&2
  exit 1
fi

key=LX30000000000000000000000000D001
export VELVO_SECRET_ACCESS_KEY=LX30000000000000000000000000D5EC
"$gateway" --port 0 --access-key-id "$key" --service velvolibcxx01 --region cn-north-1 \
  >"$work/gateway.out" 2>"$work/gateway.err" &
gateway_pid=$!
port=$(scripts/gateway-port.sh "$work/gateway.out" "$work/gateway.err" "$gateway_pid")

if [ -n "$runtime" ]; then
  LD_PRELOAD=$runtime "$work/libcxx_host" "http://127.0.0.1:$port" "$key"
else
  "$work/libcxx_host" "http://127.0.0.1:$port" "$key"
fi
