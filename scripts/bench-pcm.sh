#!/usr/bin/env bash
# Builds the PCM pull benchmark in Release and runs it on a looping 30 s
# MP3 tone made by GStreamer in a temporary work directory: 10 ms pulls at
# real-time pace for SECONDS (default 600), in Publish and then Both, with
# the underruns, the slowest pull and the CPU of the whole process. Both
# mode's sound goes to VELVO_AUDIO_SINK, by default a sink that keeps real
# time without a sound card.
#   scripts/bench-pcm.sh [SECONDS]
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
seconds=${1:-600}
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j 3 --target velvo_bench_pcm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music"
gst-launch-1.0 -q audiotestsrc freq=660 num-buffers=300 samplesperbuffer=4410 \
  ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc target=bitrate cbr=true bitrate=128 \
  ! filesink location="$work/music/4.mp3"
export VELVO_AUDIO_SINK=${VELVO_AUDIO_SINK:-fakesink sync=true}
build/rel/bench/velvo_bench_pcm "$work" 4 mp3 "$seconds" publish
build/rel/bench/velvo_bench_pcm "$work" 4 mp3 "$seconds" both
