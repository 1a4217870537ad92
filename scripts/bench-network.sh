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
# connection dropped at 80% against `curl -o` cut there plus `curl -C -`
# for the rest; last, the same at 50 ms over a line of
# 100 Mbit/s. Prints the medians and their ratios to the goals.
# Then bench/BurstRoundTrip.cpp against a velvo-gateway over HTTP and one
# over HTTPS (a pair it made, its CA file given to the clients), each behind
# a proxy of 50 ms: 1, 16, 17, 50, 100 and 300 searches at once through the
# library against a libcurl multi handle keeping as many connections as the
# library keeps (VELVO_BENCH_KEPT, default 128, the library's default) and against the floor of one
# kept connection per call; the first call after Create, each in a fresh
# process; CPU per search on loopback against the fair floor (a kept libcurl
# POST signed by the library's signer, its answer parsed with JsonCpp); RSS
# grown with 300 searches in flight against the multi handle's. A table puts
# each figure beside its goal.
#   scripts/bench-network.sh [ROUNDS [DOWNLOAD_ROUNDS [BURST_ROUNDS]]]   (default 60, 5 and 10)
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
rounds=${1:-60}
download_rounds=${2:-5}
burst_rounds=${3:-10}
kept=${VELVO_BENCH_KEPT:-128}

cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=ON \
  -DVELVO_BUILD_BENCHMARKS=ON -DVELVO_SANITIZE= >/dev/null
cmake --build build/rel -j 6 --target velvo-gateway velvo_latency_proxy velvo_bench_file_server \
  velvo_bench_network velvo_bench_burst >/dev/null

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

# Searches at once over HTTP and HTTPS, at 50 ms. Each kept connection holds
# a worker of the gateway: room for the floor's 300 and the library's.
burst=build/rel/bench/velvo_bench_burst
start gateway-plain build/rel/tools/velvo-gateway/velvo-gateway --port 0 --workers 1500
plain=$port
start gateway-tls build/rel/tools/velvo-gateway/velvo-gateway --port 0 --workers 1500 --tls-self-signed "$tmp/tls"
tls=$port
ca="$tmp/tls/ca.pem"
start plain-50 build/rel/bench/velvo_latency_proxy --target "$plain" --rtt-ms 50
plain_proxy=http://127.0.0.1:$port
start tls-50 build/rel/bench/velvo_latency_proxy --target "$tls" --rtt-ms 50
tls_proxy=https://127.0.0.1:$port
echo "== searches at once, round trip 50 ms, $burst_rounds rounds, $kept connections kept"
"$burst" --gateway "$plain_proxy" --rtt-ms 50 --rounds "$burst_rounds" --kept "$kept" >"$tmp/burst-http" || status=1
"$burst" --gateway "$tls_proxy" --ca-file "$ca" --rtt-ms 50 --rounds "$burst_rounds" --kept "$kept" \
  >"$tmp/burst-https" || status=1

# The first call after Create, each in a process of its own; over HTTPS the
# HTTP layer stands in when the wrapper cannot be given the CA file.
first_calls() {
  local url=$1
  shift
  for _ in 1 2 3 4 5 6 7; do "$burst" --first-call "$url" "$@" | cut -d' ' -f1; done | sort -n | sed -n 4p
}
first_http=$(first_calls "$plain_proxy")
https_path=wrapper
if ! "$burst" --first-call "$tls_proxy" --ca-file "$ca" >/dev/null; then https_path=layer; fi
if [ "$https_path" = layer ]; then
  first_https=$(first_calls "$tls_proxy" --ca-file "$ca" --layer 1)
else
  first_https=$(first_calls "$tls_proxy" --ca-file "$ca")
fi

# CPU per search on loopback, and memory with 300 in flight (median of 3).
cpu=$("$burst" --cpu "http://127.0.0.1:$plain" --rounds 10) || status=1
rss_of() {
  for _ in 1 2 3; do "$burst" --rss "$1" "$plain_proxy" 300 | cut -d' ' -f1; done | sort -n | sed -n 2p
}
rss_library=$(rss_of library)
rss_multi=$(rss_of multi)

awk -v first_http="$first_http" -v first_https="$first_https" -v https_path="$https_path" \
  -v cpu="$cpu" -v rss_library="$rss_library" -v rss_multi="$rss_multi" -v kept="$kept" '
  FNR == 1 { proto = (FILENAME ~ /https$/) ? "https" : "http" }
  $1 == "burst" {
    n = $2; lib[proto, n] = $3; liblo[proto, n] = $4; libhi[proto, n] = $5
    mul[proto, n] = $6; flo[proto, n] = $9; failed[proto, n] = $12; path[proto] = $13
    if (!(n in seen)) { seen[n] = 1; sizes[++count] = n }
  }
  function verdict(ok) { return ok ? "met" : "NOT MET" }
  END {
    printf "%-44s %12s %16s %10s %10s\n", "figure (50 ms round trip)", "library ms", "[min-max]", "ratio", "goal"
    for (p = 1; p <= 2; p++) {
      proto = p == 1 ? "http" : "https"
      for (i = 1; i <= count; i++) {
        n = sizes[i]
        label = sprintf("%d at once, %s (%s), vs floor", n, proto, path[proto])
        goal = (n == 17 || n == 50 || n == 100) ? "<= 1.20" : ""
        r = lib[proto, n] / flo[proto, n]
        printf "%-44s %12.1f %16s %10.2f %10s %s\n", label, lib[proto, n],
          sprintf("[%.1f-%.1f]", liblo[proto, n], libhi[proto, n]), r, goal,
          goal == "" ? "" : verdict(r <= 1.20)
        printf "%-44s %12.1f %16s %10.2f\n", sprintf("  %d at once, %s: multi handle (%d kept)", n, proto, kept),
          mul[proto, n], "", mul[proto, n] / flo[proto, n]
        if (failed[proto, n] > 0) printf "  LIBRARY FAILED CALLS in %d of the rounds at %d %s\n", failed[proto, n], n, proto
      }
    }
    r = lib["https", 300] / lib["http", 300]
    printf "%-44s %12.1f %16s %10.2f %10s %s\n", "300 https at once vs the http burst", lib["https", 300], "", r,
      "<= 1.25", verdict(r <= 1.25 && failed["https", 300] == 0)
    printf "%-44s %12.1f %16s %10.2f %10s %s\n", "first https call after Create (" https_path "), RTTs",
      first_https, "", first_https / 50, "<= 3.1", verdict(first_https / 50 <= 3.1)
    printf "%-44s %12.1f %16s %10.2f\n", "first http call after Create, RTTs", first_http, "", first_http / 50
    split(cpu, c, " ")
    r = c[2] / c[5]
    printf "%-44s %12s %16s %10.2f %10s %s\n", "CPU per search vs the fair floor (us)", c[2] " / " c[5],
      sprintf("[%.0f-%.0f]", c[3], c[4]), r, "<= 1.5", verdict(r <= 1.5)
    r = rss_library / rss_multi
    printf "%-44s %12s %16s %10.2f %10s %s\n", "RSS grown, 300 in flight vs multi (KiB)", rss_library " / " rss_multi,
      "", r, "<= 1.5", verdict(r <= 1.5)
  }' "$tmp/burst-http" "$tmp/burst-https"
exit $status
