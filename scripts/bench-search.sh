#!/usr/bin/env bash
# Builds the search benchmark in Release and runs it: one catalogue search
# through the exported wrapper against a libcurl POST of the same request
# on a kept handle (the floor), on a new handle and on a thread of its own,
# interleaved, against a server that sets TCP_NODELAY; medians, spread and
# ratios to the floor. An argument sets the number of rounds.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j 8 --target velvo_bench_search
build/rel/bench/velvo_bench_search "$@"
