#!/usr/bin/env bash
# Runs the test suites as a busy or small machine would: the CTest suites
# of the AddressSanitizer and ThreadSanitizer trees, each run once with
# every core loaded (stress-ng) and once pinned to two cores, all of it
# several times; prints the failures of each run and a summary. It takes
# long and is not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/stress-test.sh [options]

Runs the CTest suites of the ASan and TSan trees (build/asan, build/tsan,
configured and built first as scripts/test.sh builds them) in two modes:
  loaded  beside `stress-ng --cpu 3*nproc`, with `ctest -j nproc`
  pinned  on two cores only: `taskset -c 0,1 ctest -j2`
each mode N times, and prints each run's failed tests and a summary.
Exits 0 when no run failed a test, 1 otherwise.

Options:
  -n, --runs N        runs of each mode and tree (default 3; also VELVO_STRESS_RUNS)
  -m, --modes LIST    comma-separated modes (default loaded,pinned)
  -t, --trees LIST    comma-separated trees among asan,tsan (default asan,tsan)
  -R, --filter REGEX  runs only the matching CTest tests
  -c, --cpus LIST     keeps every run on these CPUs (taskset's list, such as
                      2-13): loaded loads them all, pinned takes the first
                      two; default every CPU, and 0,1 for pinned
      --build-jobs N  builds with N jobs (default nproc)
      --no-build      uses the trees as they are (they must exist)
  -h, --help          prints this text and exits

Each run's CTest output goes to a log under build/stress/; the summary
names it.
EOF
}

runs=${VELVO_STRESS_RUNS:-3}
modes=loaded,pinned
trees=asan,tsan
filter=
cpus=
build=1
build_jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    -n | --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    -m | --modes) modes=${2:?--modes needs a list}; shift 2 ;;
    -t | --trees) trees=${2:?--trees needs a list}; shift 2 ;;
    -R | --filter) filter=${2:?--filter needs a regex}; shift 2 ;;
    -c | --cpus) cpus=${2:?--cpus needs a list}; shift 2 ;;
    --build-jobs) build_jobs=${2:?--build-jobs needs a number}; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "stress-test: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case "$runs" in '' | *[!0-9]* | 0) echo "stress-test: --runs wants a number above 0, not '$runs'" >&2; exit 2 ;; esac
IFS=, read -r -a mode_list <<<"$modes"
IFS=, read -r -a tree_list <<<"$trees"
for mode in "${mode_list[@]}"; do
  case "$mode" in loaded | pinned) ;; *) echo "stress-test: unknown mode '$mode' (loaded, pinned)" >&2; exit 2 ;; esac
done
for tree in "${tree_list[@]}"; do
  case "$tree" in asan | tsan) ;; *) echo "stress-test: unknown tree '$tree' (asan, tsan)" >&2; exit 2 ;; esac
done

scripts/install-deps.sh tests stress

cores=$(nproc)
if [ "$build" -eq 1 ]; then
  for tree in "${tree_list[@]}"; do
    case "$tree" in
      asan) sanitize=address,undefined benchmarks=ON ;;
      tsan) sanitize=thread benchmarks=OFF ;;
    esac
    cmake -S . -B "build/$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVO_WERROR=ON \
      -DVELVO_SANITIZE="$sanitize" -DVELVO_BUILD_TESTS=ON -DVELVO_BUILD_TOOLS=ON \
      -DVELVO_BUILD_BENCHMARKS="$benchmarks" >/dev/null
    cmake --build "build/$tree" -j "$build_jobs" >/dev/null
  done
fi
for tree in "${tree_list[@]}"; do
  if [ ! -f "build/$tree/CTestTestfile.cmake" ]; then
    echo "stress-test: build/$tree holds no built tree (run without --no-build)" >&2
    exit 2
  fi
done

# The CPUs of the runs: all of them, or the list given. Pinned runs take
# the first two (the one there is on a machine of one).
if [ -n "$cpus" ]; then
  cpu_list=()
  IFS=, read -r -a ranges <<<"$cpus"
  for range in "${ranges[@]}"; do
    case "$range" in
      *-*) for ((c = ${range%-*}; c <= ${range#*-}; c++)); do cpu_list+=("$c"); done ;;
      *) cpu_list+=("$range") ;;
    esac
  done
  cores=${#cpu_list[@]}
  loaded_pin=(taskset -c "$cpus")
  pinned_cpus=${cpu_list[0]}${cpu_list[1]:+,${cpu_list[1]}}
else
  loaded_pin=()
  pinned_cpus=0,1
  if [ "$cores" -lt 2 ]; then pinned_cpus=0; fi
fi
pinned_jobs=2
if [ "$cores" -lt 2 ]; then pinned_jobs=1; fi

logs=build/stress/$(date -u +%Y%m%dT%H%M%SZ)-$$
mkdir -p "$logs"
stress_pid=
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=
  fi
}
trap stop_stress EXIT

ctest_args=(--output-on-failure)
if [ -n "$filter" ]; then ctest_args+=(-R "$filter"); fi

summary=()
failed_runs=0
for ((run = 1; run <= runs; run++)); do
  for mode in "${mode_list[@]}"; do
    for tree in "${tree_list[@]}"; do
      name="$mode $run/$runs $tree"
      log="$logs/$mode-$run-$tree.log"
      rm -f "build/$tree/Testing/Temporary/LastTestsFailed.log"
      started=$(date +%s)
      status=0
      case "$mode" in
        loaded)
          "${loaded_pin[@]}" stress-ng --cpu $((3 * cores)) --timeout 0 --quiet >/dev/null 2>&1 &
          stress_pid=$!
          (cd "build/$tree" && "${loaded_pin[@]}" ctest -j "$cores" "${ctest_args[@]}") >"$log" 2>&1 || status=$?
          stop_stress
          ;;
        pinned)
          (cd "build/$tree" && taskset -c "$pinned_cpus" ctest -j "$pinned_jobs" "${ctest_args[@]}") \
            >"$log" 2>&1 || status=$?
          ;;
      esac
      seconds=$(($(date +%s) - started))
      failed=()
      if [ -f "build/$tree/Testing/Temporary/LastTestsFailed.log" ]; then
        while IFS= read -r line; do failed+=("${line#*:}"); done \
          <"build/$tree/Testing/Temporary/LastTestsFailed.log"
      fi
      total=$(grep -oE 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
      if [ "${#failed[@]}" -eq 0 ] && [ "$status" -ne 0 ]; then failed=("(ctest exited with $status)"); fi
      line="$name: ${#failed[@]} failed of ${total:-?} in ${seconds} s"
      echo "$line"
      for test in "${failed[@]}"; do echo "    $test"; done
      summary+=("$line")
      if [ "${#failed[@]}" -gt 0 ]; then
        failed_runs=$((failed_runs + 1))
        summary+=("${failed[@]/#/    }")
      fi
    done
  done
done

echo
echo "Summary (logs in $logs):"
printf '  %s\n' "${summary[@]}"
if [ "$failed_runs" -gt 0 ]; then
  echo "$failed_runs run(s) had failures"
  exit 1
fi
echo "every run passed"
