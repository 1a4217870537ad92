#!/usr/bin/env bash
# Builds the playback benchmark in Release and runs it on a 3 s WAV and a
# 3 s MP3 tone made by GStreamer in a temporary work directory: the seek
# accuracy (the position 200 ms after a seek against the target plus
# 200 ms) and how long a loop's restart holds the position still. Audio
# goes to VELVO_AUDIO_SINK, by default a sink that keeps real time without
# a sound card.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j 8 --target velvo_bench_playback
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music"
gst-launch-1.0 -q audiotestsrc num-buffers=30 samplesperbuffer=800 \
  ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! wavenc ! filesink location="$work/music/2.wav"
gst-launch-1.0 -q audiotestsrc num-buffers=30 samplesperbuffer=4410 \
  ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc target=bitrate cbr=true bitrate=64 \
  ! filesink location="$work/music/3.mp3"
VELVO_AUDIO_SINK=${VELVO_AUDIO_SINK:-fakesink sync=true} build/rel/bench/velvo_bench_playback "$work"
