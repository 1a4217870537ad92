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
# library keeps at least (VELVO_BENCH_KEPT, default 128, the host limit's default) and against the floor of one
# kept connection per call (threads started before the timer), with the
# connections the library opened per burst (the proxy counts them); the
# same through an HTTP/2 front end (Debian's nghttpx, TLS, in front of a
# velvo-gateway) against one thread multiplexing the burst on one
# connection; the first call after Create, each in a fresh process; CPU per
# search on loopback against the fair floor (a kept libcurl POST signed by
# the library's signer, its answer parsed with JsonCpp), and with 2,000
# cached tracks against an empty cache; RSS grown with 300 searches in
# flight against the multi handle's, over HTTP and HTTPS; descriptors and
# threads per call with 300 in flight, and 1,000 at once under
# `ulimit -n 1024`; configureGateway's time on the calling thread with the
# system's CA bundle. A table puts each figure beside its goal.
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
start plain-50 build/rel/bench/velvo_latency_proxy --target "$plain" --rtt-ms 50 --count-file "$tmp/count-http"
plain_proxy=http://127.0.0.1:$port
start tls-50 build/rel/bench/velvo_latency_proxy --target "$tls" --rtt-ms 50 --count-file "$tmp/count-https"
tls_proxy=https://127.0.0.1:$port

# An HTTP/2 front end, as many gateways have: nghttpx speaking h2 (and
# HTTP/1.1) over TLS to clients, with the TLS gateway's pair, in front of
# the plain gateway; the latency proxy in front of it.
h2_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
nghttpx --frontend="127.0.0.1,$h2_port" --backend="127.0.0.1,$plain" --workers=1 \
  --frontend-http2-max-concurrent-streams=1000 --no-ocsp --log-level=ERROR \
  --accesslog-file=/dev/null --errorlog-file="$tmp/nghttpx.err" \
  "$tmp/tls/server.key" "$tmp/tls/server.pem" &
pids+=($!)
for _ in $(seq 100); do
  if curl -s -o /dev/null --cacert "$ca" "https://127.0.0.1:$h2_port/"; then break; fi
  sleep 0.05
done
start h2-50 build/rel/bench/velvo_latency_proxy --target "$h2_port" --rtt-ms 50 --count-file "$tmp/count-h2"
h2_proxy=https://127.0.0.1:$port
echo "h2 front end check: $(curl -s -o /dev/null --cacert "$ca" -w '%{http_version}' "$h2_proxy/") (HTTP version)"

echo "== searches at once, round trip 50 ms, $burst_rounds rounds, $kept connections kept"
"$burst" --gateway "$plain_proxy" --rtt-ms 50 --rounds "$burst_rounds" --kept "$kept" \
  --count-file "$tmp/count-http" >"$tmp/burst-http" || status=1
"$burst" --gateway "$tls_proxy" --ca-file "$ca" --rtt-ms 50 --rounds "$burst_rounds" --kept "$kept" \
  --count-file "$tmp/count-https" >"$tmp/burst-https" || status=1
"$burst" --gateway "$h2_proxy" --ca-file "$ca" --rtt-ms 50 --rounds "$burst_rounds" --kept "$kept" --h2 1 \
  --sizes 1,100,300 --count-file "$tmp/count-h2" >"$tmp/burst-h2" || status=1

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

# CPU per search on loopback, and memory with 300 in flight (median of 3,
# interleaved).
cpu=$("$burst" --cpu "http://127.0.0.1:$plain" --rounds 10) || status=1
median_of() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for _ in 1 2 3; do
  for kind in library multi; do
    "$burst" --rss "$kind" "$plain_proxy" 300 | cut -d' ' -f1 >>"$tmp/rss-$kind-http"
    "$burst" --rss "$kind" "$tls_proxy" 300 --ca-file "$ca" | cut -d' ' -f1 >>"$tmp/rss-$kind-https"
  done
done
rss_library=$(median_of <"$tmp/rss-library-http")
rss_multi=$(median_of <"$tmp/rss-multi-http")
rss_library_tls=$(median_of <"$tmp/rss-library-https")
rss_multi_tls=$(median_of <"$tmp/rss-multi-https")

# CPU per search with 2,000 cached tracks and with none, each in its own
# processes, interleaved (median of the processes' medians).
for _ in 1 2 3; do
  for cached in 0 2000; do
    "$burst" --cpu-cached "http://127.0.0.1:$plain" "$cached" --rounds 10 | cut -d' ' -f3 >>"$tmp/cpu-cached-$cached"
  done
done
cpu_empty=$(median_of <"$tmp/cpu-cached-0")
cpu_full=$(median_of <"$tmp/cpu-cached-2000")

# Descriptors and threads per call with 300 in flight; 1,000 at once in a
# process that may hold 1,024 descriptors.
inflight_http=$("$burst" --inflight "$plain_proxy" 300) || status=1
inflight_https=$("$burst" --inflight "$tls_proxy" 300 --ca-file "$ca") || status=1
inflight_1000=$(ulimit -n 1024 && "$burst" --inflight "$plain_proxy" 1000) || status=1

# configureGateway with the system's CA bundle, each in a fresh process.
system_ca=$(curl-config --ca 2>/dev/null || true)
if [ -z "$system_ca" ] || [ ! -f "$system_ca" ]; then system_ca=/etc/ssl/certs/ca-certificates.crt; fi
for _ in 1 2 3 4 5 6 7; do "$burst" --configure "$system_ca" | cut -d' ' -f2; done >"$tmp/configure"
configure_ms=$(median_of <"$tmp/configure")

awk -v first_http="$first_http" -v first_https="$first_https" -v https_path="$https_path" \
  -v cpu="$cpu" -v rss_library="$rss_library" -v rss_multi="$rss_multi" -v kept="$kept" \
  -v rss_library_tls="$rss_library_tls" -v rss_multi_tls="$rss_multi_tls" \
  -v cpu_empty="$cpu_empty" -v cpu_full="$cpu_full" -v configure_ms="$configure_ms" \
  -v inflight_http="$inflight_http" -v inflight_https="$inflight_https" -v inflight_1000="$inflight_1000" '
  FNR == 1 { proto = FILENAME ~ /h2$/ ? "h2" : FILENAME ~ /https$/ ? "https" : "http" }
  $1 == "burst" {
    n = $2; lib[proto, n] = $3; liblo[proto, n] = $4; libhi[proto, n] = $5
    mul[proto, n] = $6; flo[proto, n] = $9; failed[proto, n] = $12; path[proto] = $13; opened[proto, n] = $14
    if (!((proto, n) in seen)) { seen[proto, n] = 1; sizes[proto, ++count[proto]] = n }
  }
  function verdict(ok) { return ok ? "met" : "NOT MET" }
  function row(label, figure, range, ratio, goal, ok) {
    printf "%-48s %14s %16s %8s %10s %s\n", label, figure, range, ratio, goal, goal == "" ? "" : verdict(ok)
  }
  END {
    row("figure (50 ms round trip)", "library", "[min-max]", "ratio", "goal", 1)
    for (p = 1; p <= 3; p++) {
      proto = p == 1 ? "http" : p == 2 ? "https" : "h2"
      floorName = proto == "h2" ? "one multiplexed connection" : "floor"
      for (i = 1; i <= count[proto]; i++) {
        n = sizes[proto, i]
        label = sprintf("%d at once, %s (%s), vs %s", n, proto, path[proto], floorName)
        goal = (n == 17 || n == 50 || n == 100) ? "<= 1.20" : ""
        if (n == 300 && proto != "http") goal = "<= 1.15"
        limit = goal == "" ? 0 : substr(goal, 4) + 0
        r = lib[proto, n] / flo[proto, n]
        row(label, sprintf("%.1f ms", lib[proto, n]), sprintf("[%.1f-%.1f]", liblo[proto, n], libhi[proto, n]),
            sprintf("%.2f", r), goal, r <= limit && failed[proto, n] == 0)
        if (proto != "h2") {
          row(sprintf("  %d at once, %s: multi handle (%d kept)", n, proto, kept), sprintf("%.1f ms", mul[proto, n]),
              "", sprintf("%.2f", mul[proto, n] / flo[proto, n]), "", 1)
        }
        if (opened[proto, n] >= 0) {
          # Over HTTP/1.1 the loop keeps what the last burst needed: a
          # burst like the one before opens none.
          ngoal = proto == "h2" || n == 300 ? "0" : ""
          row(sprintf("  %d at once, %s: new connections per burst", n, proto), opened[proto, n], "", "", ngoal,
              opened[proto, n] == 0)
        }
        if (failed[proto, n] > 0) printf "  LIBRARY FAILED CALLS in %d of the rounds at %d %s\n", failed[proto, n], n, proto
      }
    }
    row("first https call after Create (" https_path "), RTTs", sprintf("%.1f ms", first_https), "",
        sprintf("%.2f", first_https / 50), "<= 3.1", first_https / 50 <= 3.1)
    row("first http call after Create, RTTs", sprintf("%.1f ms", first_http), "", sprintf("%.2f", first_http / 50), "", 1)
    split(cpu, c, " ")
    r = c[2] / c[5]
    row("CPU per search vs the fair floor (us)", c[2] " / " c[5], sprintf("[%.0f-%.0f]", c[3], c[4]),
        sprintf("%.2f", r), "<= 1.25", r <= 1.25)
    r = cpu_full / cpu_empty
    row("CPU per search, 2,000 cached vs none (us)", cpu_full " / " cpu_empty, "", sprintf("%.2f", r), "<= 1.10",
        r <= 1.10)
    r = rss_library / rss_multi
    row("RSS grown, 300 in flight vs multi, http (KiB)", rss_library " / " rss_multi, "", sprintf("%.2f", r),
        "<= 1.5", r <= 1.5)
    r = rss_library_tls / rss_multi_tls
    row("RSS grown, 300 in flight vs multi, https (KiB)", rss_library_tls " / " rss_multi_tls, "",
        sprintf("%.2f", r), "<= 1.5", r <= 1.5)
    split(inflight_http, h, " "); split(inflight_https, s, " "); split(inflight_1000, k, " ")
    row("descriptors per call, 300 in flight, http", h[3], "", "", "<= 1", h[3] <= 1)
    row("descriptors per call, 300 in flight, https", s[3], "", "", "<= 1", s[3] <= 1)
    row("threads per call, 300 in flight, http", h[4], "", "", "", 1)
    row("threads per call, 300 in flight, https", s[4], "", "", "", 1)
    row("1,000 at once under ulimit -n 1024: failed", k[5], "", "", "0", k[5] == 0)
    row("  1,000 at once: descriptors at the peak", k[6], "", "", "", 1)
    row("configureGateway, system CA bundle (ms)", configure_ms, "", "", "< 1", configure_ms < 1)
  }' "$tmp/burst-http" "$tmp/burst-https" "$tmp/burst-h2"
exit $status
