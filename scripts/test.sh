#!/usr/bin/env bash
# Builds and runs every test: first under AddressSanitizer and
# UndefinedBehaviorSanitizer, then under ThreadSanitizer, warnings as errors;
# then a short run of every fuzz target (scripts/fuzz.sh).
#   VELVO_TEST_TSAN=0 skips the ThreadSanitizer pass.
#   VELVO_TEST_FUZZ=0 skips the fuzzing pass; VELVO_FUZZ_SECONDS sets its
#   time per target (default 20).
#   VELVO_TEST_FILTER=regex runs only the matching CTest tests (and neither
#   the fuzzing nor the demo).
# Then it runs the demo (scripts/demo.sh) to its end, unless a filter is
# given or VELVO_TEST_DEMO=0.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."

# The tests' packages, the demo's among them; Clang for the fuzzing pass.
profiles=(tests)
if [ "${VELVO_TEST_FUZZ:-1}" != 0 ] && [ -z "${VELVO_TEST_FILTER:-}" ]; then profiles+=(fuzz); fi
scripts/install-deps.sh "${profiles[@]}"

jobs=$(nproc)
# Each stage's time, printed at the end.
times=()
stage_started=$(date +%s)
stage_done() {
  local now
  now=$(date +%s)
  times+=("$1 $((now - stage_started)) s")
  stage_started=$now
}
trap 'if [ "${#times[@]}" -gt 0 ]; then echo "Test times: $(IFS=,; echo "${times[*]}" | sed "s/,/, /g")"; fi' EXIT
stage_done "packages"
run_suite() {
  local dir=$1 sanitize=$2 benchmarks=$3
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVO_WERROR=ON \
    -DVELVO_SANITIZE="$sanitize" -DVELVO_BUILD_TESTS=ON -DVELVO_BUILD_TOOLS=ON \
    -DVELVO_BUILD_BENCHMARKS="$benchmarks"
  cmake --build "$dir" -j "$jobs"
  stage_done "$(basename "$dir") build"
  local filter=()
  if [ -n "${VELVO_TEST_FILTER:-}" ]; then filter=(-R "$VELVO_TEST_FILTER"); fi
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${filter[@]}")
  stage_done "$(basename "$dir") tests"
}

run_suite build/asan "address,undefined" ON
if [ "${VELVO_TEST_TSAN:-1}" != 0 ]; then
  run_suite build/tsan "thread" OFF
fi
if [ "${VELVO_TEST_FUZZ:-1}" != 0 ] && [ -z "${VELVO_TEST_FILTER:-}" ]; then
  scripts/fuzz.sh "${VELVO_FUZZ_SECONDS:-20}"
  stage_done "fuzzing"
fi

if [ -z "${VELVO_TEST_FILTER:-}" ] && [ "${VELVO_TEST_DEMO:-1}" != 0 ]; then
  scripts/demo.sh
  stage_done "demo"
fi
