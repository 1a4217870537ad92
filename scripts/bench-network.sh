#!/usr/bin/env bash
# Calls over a network of real round trips. Builds a Release tree in
# build/rel, starts velvo-gateway (connections kept, as a real gateway keeps
# them) and the benchmark's file host, puts a latency proxy of ours in front
# of each (one extra round trip per new connection, half a round trip each
# way for every chunk), checks the proxy with `curl URL URL` (the second
# transfer reuses the connection: one round trip instead of two), then runs
# bench/NetworkRoundTrip.cpp at round trips of 20 and 50 ms: a search through
# the library, a bare libcurl POST on a new handle and on a kept connection
# (the floor), 10 searches at once, interleaved; then a 20 MiB download
# through the library against `curl -o`, and the same download with the
# connection dropped at 80%; last, the same at 50 ms over a line of
# 100 Mbit/s. Prints the medians and their ratios to the goals.
#   scripts/bench-network.sh [ROUNDS [DOWNLOAD_ROUNDS]]     (default 60 and 5)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-60}
download_rounds=${2:-5}

cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=ON \
  -DVELVO_BUILD_BENCHMARKS=ON -DVELVO_SANITIZE= >/dev/null
cmake --build build/rel -j 6 --target velvo-gateway velvo_latency_proxy velvo_bench_file_server \
  velvo_bench_network >/dev/null

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# start NAME COMMAND...: runs it in the background and sets `port` to the
# first line it prints.
start() {
  local name=$1
  shift
  "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  pids+=($!)
  for _ in $(seq 200); do
    if [ -s "$tmp/$name.out" ]; then break; fi
    sleep 0.05
  done
  port=$(head -n 1 "$tmp/$name.out")
  if [ -z "$port" ]; then
    echo "bench-network: $name did not start: $(cat "$tmp/$name.err")" >&2
    exit 1
  fi
}

export VELVO_ACCESS_KEY_ID=0123456789ABCDEF0123456789ABCDEF
export VELVO_SECRET_ACCESS_KEY=FEDCBA9876543210FEDCBA9876543210
export VELVO_GATEWAY_SERVICE=velvomusic01
export VELVO_GATEWAY_REGION=cn-north-1
unset VELVO_GATEWAY_CONFIG VELVO_GATEWAY_URL

start gateway build/rel/tools/velvo-gateway/velvo-gateway --port 0
gateway=$port
start files build/rel/bench/velvo_bench_file_server 20
files=$port

status=0
for rtt in 20 50; do
  start "gateway-$rtt" build/rel/bench/velvo_latency_proxy --target "$gateway" --rtt-ms "$rtt"
  gateway_proxy=$port
  start "files-$rtt" build/rel/bench/velvo_latency_proxy --target "$files" --rtt-ms "$rtt"
  files_proxy=$port
  echo "== round trip $rtt ms"
  echo "proxy check, curl URL URL (the second transfer on the same connection):"
  curl -s -o /dev/null -o /dev/null \
    -w '  %{time_total} s, %{num_connects} new connection(s)\n' \
    "http://127.0.0.1:$files_proxy/small" "http://127.0.0.1:$files_proxy/small"
  build/rel/bench/velvo_bench_network --gateway "http://127.0.0.1:$gateway_proxy" \
    --files "http://127.0.0.1:$files_proxy" --rtt-ms "$rtt" --rounds "$rounds" \
    --download-rounds "$download_rounds" || status=1
done

# Loopback has no bandwidth limit, so there a 20 MiB file takes about 30 ms
# and a resumed download pays mostly its second connection (two round
# trips). The same downloads over a line of 100 Mbit/s each way, as a real
# network has one, at 50 ms:
rate=100
start "gateway-rate" build/rel/bench/velvo_latency_proxy --target "$gateway" --rtt-ms 50 --rate-mbit "$rate"
gateway_proxy=$port
start "files-rate" build/rel/bench/velvo_latency_proxy --target "$files" --rtt-ms 50 --rate-mbit "$rate"
files_proxy=$port
echo "== round trip 50 ms, a line of $rate Mbit/s"
build/rel/bench/velvo_bench_network --gateway "http://127.0.0.1:$gateway_proxy" \
  --files "http://127.0.0.1:$files_proxy" --rtt-ms 50 --rounds 10 \
  --download-rounds "$download_rounds" || status=1
exit $status
