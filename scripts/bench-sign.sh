#!/usr/bin/env bash
# Builds the signing benchmark in Release and runs it: one gateway signature
# against the bare digest work it needs. Extra arguments go to the benchmark.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j 8 --target velvo_sign_bench
build/rel/bench/velvo_sign_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true "$@"
