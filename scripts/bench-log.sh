#!/usr/bin/env bash
# Builds the log benchmark in Release and runs it: CPU per catalogue search
# through the exported wrapper with an info-level log callable that drops
# every line, against none, in alternating blocks; medians and their
# difference. Arguments: blocks, searches per block.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j "$(nproc)" --target velvo_bench_log
build/rel/bench/velvo_bench_log "$@"
