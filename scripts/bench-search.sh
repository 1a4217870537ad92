#!/usr/bin/env bash
# Builds the search benchmark in Release and runs it: one catalogue search
# through the exported wrapper against a bare libcurl POST of the same
# request, interleaved, medians and their ratio. An argument sets the
# number of rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j 8 --target velvo_bench_search
build/rel/bench/velvo_bench_search "$@"
