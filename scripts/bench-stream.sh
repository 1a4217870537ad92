#!/usr/bin/env bash
# Time to first sound of a track that is not cached yet, played once it is
# downloaded whole against played while it downloads. Builds a Release tree
# in build/rel, makes a 10 MB MP3 (250 s of a tone, 320 kbit/s CBR, by
# GStreamer's lamemp3enc) in a temporary folder, and runs
# bench/StreamFirstSound.cpp, whose own cpp-httplib server is a minimal
# signed gateway (the sandbox's signature check) and a file host pacing
# each answer to a bit rate (a length, an ETag, byte ranges), behind the
# latency proxy of bench/LatencyProxy.cpp (the gateway call and every file
# request pay its round trips):
#   - at 10 Mbit/s and a 50 ms round trip, ROUNDS rounds (default 5), each
#     with an empty cache: downloaded first (downloadMusic, then playMusic)
#     and streamed (streamMusic), the first sound being the first PCM
#     pulled in Publish mode (readMusicPcm); from the call, and from the
#     first byte of the file (goal for the streamed one: within 2 round
#     trips + 150 ms of it);
#   - at a quarter of the track's bit rate (80 kbit/s), one stream of a
#     shorter MP3 of the same kind (SLOW_SECONDS of audio, default 40,
#     taking four times as long to arrive), pulled at real-time pace to its
#     end: false ends (goal 0), Buffering reports, and the cache file
#     against the served file (goal identical);
#   - at 640 kbit/s (twice the bit rate), the shorter MP3 streamed three
#     times: its first answer broken off halfway and resumed, broken off
#     with no ranges to resume (failed), and cancelled after 2 s of audio:
#     what the host heard and what the cache holds.
# Prints each goal beside its figure.
#   scripts/bench-stream.sh [ROUNDS [SLOW_SECONDS]]
#   VELVO_BENCH_RTT_MS=n: another round trip (default 50).
#   VELVO_BENCH_WINE=1: then the same two runs with the Windows build of
#   the benchmark (MinGW-w64, in VELVO_WINDOWS_BUILD, default
#   build/windows, configured as scripts/windows-check.sh does, with the
#   benchmarks on) under Wine, its decoder Media Foundation's, the proxy
#   the same Linux one.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
rounds=${1:-5}
slow_seconds=${2:-40}
rtt=${VELVO_BENCH_RTT_MS:-50}

cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=ON \
  -DVELVO_BUILD_BENCHMARKS=ON -DVELVO_SANITIZE= >/dev/null
cmake --build build/rel -j 3 --target velvo_bench_stream velvo_latency_proxy >/dev/null

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# mp3 FILE SECONDS: a stereo 44.1 kHz tone of that length at 320 kbit/s.
mp3() {
  gst-launch-1.0 -q audiotestsrc wave=sine freq=440 num-buffers=$(($2 * 10)) samplesperbuffer=4410 \
    ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=bitrate cbr=true bitrate=320 \
    ! filesink location="$1"
}
mp3 "$tmp/track.mp3" 250
mp3 "$tmp/slow.mp3" "$slow_seconds"
echo "fixtures: $(stat -c %s "$tmp/track.mp3") bytes (250 s), $(stat -c %s "$tmp/slow.mp3") bytes ($slow_seconds s), 320 kbit/s CBR (lamemp3enc)"

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# proxy TARGET_PORT: starts a latency proxy in front of it; sets `proxy`.
proxy() {
  build/rel/bench/velvo_latency_proxy --target "$1" --rtt-ms "$rtt" >"$tmp/proxy-$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    if [ -s "$tmp/proxy-$1.out" ]; then break; fi
    sleep 0.05
  done
  proxy=$(head -n 1 "$tmp/proxy-$1.out")
}

status=0
port=$(free_port)
proxy "$port"
echo "== 10 Mbit/s, round trip $rtt ms, $rounds rounds"
build/rel/bench/velvo_bench_stream --mp3 "$tmp/track.mp3" --port "$port" --public-port "$proxy" \
  --rtt-ms "$rtt" --rate-kbit 10000 --runs "$rounds" --work "$tmp/work-fast" --what first-sound || status=1

port=$(free_port)
proxy "$port"
echo "== a quarter of the track's bit rate: 80 kbit/s, round trip $rtt ms"
build/rel/bench/velvo_bench_stream --mp3 "$tmp/slow.mp3" --port "$port" --public-port "$proxy" \
  --rtt-ms "$rtt" --rate-kbit 80 --runs 1 --work "$tmp/work-slow" --what slow \
  --track-ms $((slow_seconds * 1000)) || status=1

port=$(free_port)
proxy "$port"
echo "== failed, cancelled and resumed streams: 640 kbit/s, round trip $rtt ms"
build/rel/bench/velvo_bench_stream --mp3 "$tmp/slow.mp3" --port "$port" --public-port "$proxy" \
  --rtt-ms "$rtt" --rate-kbit 640 --runs 1 --work "$tmp/work-ends" --what ends || status=1

if [ "${VELVO_BENCH_WINE:-0}" = 1 ]; then
  arch=${VELVO_WINDOWS_ARCH:-x64}
  export VELVO_WINDOWS_ARCH=$arch
  prefix=$(scripts/windows-deps.sh | tail -n 1)
  wbuild=${VELVO_WINDOWS_BUILD:-build/windows}
  cmake -S . -B "$wbuild" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGWToolchain.cmake" \
    -DVELVO_WINDOWS_ARCH="$arch" -DVELVO_WINDOWS_PREFIX="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELVO_WERROR=ON -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$wbuild" -j 3 --target velvo_bench_stream >/dev/null
  export WINEPREFIX=${WINEPREFIX:-$PWD/$wbuild/wine-prefix}
  wineboot -i >/dev/null 2>&1 || true
  program=$(find "$wbuild" -name velvo_bench_stream.exe | head -n 1)
  windows() { winepath -w "$1" 2>/dev/null; }
  echo "== under $(wine --version): 10 Mbit/s, round trip $rtt ms, $rounds rounds"
  port=$(free_port)
  proxy "$port"
  mkdir -p "$tmp/work-wine-fast" "$tmp/work-wine-slow"
  scripts/wine-run.sh "$program" --mp3 "$(windows "$tmp/track.mp3")" --port "$port" --public-port "$proxy" \
    --rtt-ms "$rtt" --rate-kbit 10000 --runs "$rounds" --work "$(windows "$tmp/work-wine-fast")" \
    --what first-sound || status=1
  echo "== under Wine: 80 kbit/s, round trip $rtt ms"
  port=$(free_port)
  proxy "$port"
  scripts/wine-run.sh "$program" --mp3 "$(windows "$tmp/slow.mp3")" --port "$port" --public-port "$proxy" \
    --rtt-ms "$rtt" --rate-kbit 80 --runs 1 --work "$(windows "$tmp/work-wine-slow")" --what slow \
    --track-ms $((slow_seconds * 1000)) || status=1
fi
exit $status
