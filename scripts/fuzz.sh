#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (build/fuzz) and runs each for the given number
# of seconds (default 60), starting from its seed corpus in tests/fuzz/corpus.
# New inputs go to build/fuzz/corpus, crashes to build/fuzz/artifacts; the
# first crash or broken property fails the script.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh fuzz

dir=build/fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELVO_BUILD_FUZZERS=ON -DVELVO_SANITIZE=address,undefined -DVELVO_WERROR=ON \
  -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=OFF
cmake --build "$dir" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/artifacts"
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$dir/corpus/$name"
  echo "fuzzing $name for ${seconds}s"
  "$dir/tests/fuzz/velvo_fuzz_$name" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" \
    "$dir/corpus/$name" "$seeds" 2>"$dir/$name.log" || {
      tail -n 60 "$dir/$name.log" >&2
      echo "fuzzing $name failed; the input is in $dir/artifacts/" >&2
      exit 1
    }
  grep -E '^stat::number_of_executed_units' "$dir/$name.log" || true
done
