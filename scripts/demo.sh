#!/usr/bin/env bash
# Builds the library and the demo host, then runs the demo against a fresh
# work directory. Audio goes to VELVO_AUDIO_SINK; when it is not set, a
# fake sink that keeps real time is used, so the demo runs without a sound
# card (set VELVO_AUDIO_SINK=autoaudiosink to hear the tone).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target velvo_demo >/dev/null

export VELVO_AUDIO_SINK="${VELVO_AUDIO_SINK:-fakesink sync=true}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/demo/tools/demo/velvo_demo --work-dir "$work" "$@"
