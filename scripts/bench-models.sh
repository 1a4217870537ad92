#!/usr/bin/env bash
# Builds the model benchmark in Release and runs it: a search answer of
# 1,000 tracks read into its model against a bare JsonCpp parse, with the
# ratio of the medians (repetitions interleaved at random, so a busy moment
# of the machine does not fall on one side only). Extra arguments go to the
# benchmark.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=ON
cmake --build build/rel -j 8 --target velvo_model_bench
build/rel/bench/velvo_model_bench --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
