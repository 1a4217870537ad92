#!/usr/bin/env bash
# Download throughput: FileRequest against the curl command-line tool, both
# fetching from the same local server (127.0.0.1) in the same run.
# Builds a Release tree in build/rel and runs the benchmark with the
# given arguments (default: 64 and 256 MiB, 5 runs each, files in $TMPDIR):
#   scripts/bench-download.sh [--runs N] [--dir DIRECTORY] [SIZE_MIB ...]
# Prints, per size, the best throughput of each tool, the ratio ours/curl
# (goal: at least 0.95) and the peak resident memory of each download
# process (goal: ours does not grow with the size).
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
cmake -S . -B build/rel -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_BENCHMARKS=ON \
  -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=OFF -DVELVO_SANITIZE= >/dev/null
cmake --build build/rel -j 8 --target velvo_bench_download
build/rel/bench/velvo_bench_download "$@"
