#!/usr/bin/env bash
# The Windows build, checked here: cross-builds velvomusic.dll (with its
# import library), velvohost.dll and the test programs with MinGW-w64
# against the libraries of scripts/windows-deps.sh, warnings as errors,
# checks the DLL's export table, and runs every test suite under Wine, each
# test in a process of its own as on Linux; then a host built on the
# installed DLL and velvo-music.exe under Wine, and the release package
# (scripts/package-windows.sh) with hosts of other toolchains built from it
# (scripts/windows-hosts.sh).
# Left out: the suites of our GStreamer device
# (tests/platform/PlaybackCommandTest.cpp, PlaybackFailureTest.cpp), which
# Windows does not build; there the system's own playback device answers.
#   VELVO_WINDOWS_ARCH=x64 (default) or x86: 64-bit or 32-bit Windows (the
#   i686 build, its tests under Wine's 32-bit side). For x86 only a part of
#   the suites runs unless VELVO_WINDOWS_FULL=1 (the whole suite takes as
#   long again as the 64-bit one): the checks of the shipped files and
#   OpenSSL's configuration, the C interface's suites, the signer, the HTTP
#   layer (with the Windows trust store) and the wrapper's service and
#   playback; the package and its hosts run in both.
#   VELVO_TEST_FILTER=regex runs only the matching tests (and no hosts).
#   VELVO_WINDOWS_BUILD=dir builds there (default build/windows, or
#   build/windows-x86).
#   WINEPREFIX=dir runs Wine there (default: wine-prefix in the build tree).
#   VELVO_JOBS=n builds and tests with n jobs (default: every core).
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."
started=$(date +%s)
arch=${VELVO_WINDOWS_ARCH:-x64}
case "$arch" in
  x64) default_build=build/windows ;;
  x86) default_build=build/windows-x86 ;;
  *) echo "windows-check: VELVO_WINDOWS_ARCH is x64 or x86, not '$arch'" >&2; exit 2 ;;
esac
export VELVO_WINDOWS_ARCH=$arch

scripts/install-deps.sh windows
prefix=$(scripts/windows-deps.sh | tail -n 1)
deps_done=$(date +%s)

build=${VELVO_WINDOWS_BUILD:-$default_build}
jobs=${VELVO_JOBS:-$(nproc)}
# Libraries found in an earlier prefix stay in the CMake cache: start the
# configuration afresh when the prefix changed.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qxF "VELVO_WINDOWS_PREFIX:UNINITIALIZED=$prefix" "$build/CMakeCache.txt" &&
  ! grep -qxF "VELVO_WINDOWS_PREFIX:PATH=$prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGWToolchain.cmake" \
  -DVELVO_WINDOWS_ARCH="$arch" -DVELVO_WINDOWS_PREFIX="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVO_WERROR=ON -DVELVO_BUILD_TESTS=ON \
  -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$jobs"
built=$(date +%s)

# One Wine prefix for every program, made once and then reused; its server
# keeps running until the tests end, so each program starts in well under
# a second. Wine's own output goes to a file, never to a pipe. The prefix
# is the build tree's own: another build on this machine neither shares
# its state nor has its server ended when this run stops ours.
export WINEPREFIX=${WINEPREFIX:-$PWD/$build/wine-prefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine_log=$PWD/$build/wine-server.log
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
# A server still running for this prefix (a previous run's) is reused.
wineserver -p >"$wine_log" 2>&1 || true
wineboot -i >>"$wine_log" 2>&1

filter=()
if [ -n "${VELVO_TEST_FILTER:-}" ]; then
  filter=(-R "$VELVO_TEST_FILTER")
elif [ "$arch" = x86 ] && [ "${VELVO_WINDOWS_FULL:-0}" != 1 ]; then
  filter=(-R '^(exported_symbols|shipped_|openssl_|OpenSslConfiguration|Capi|SignerVectors|NimboSigner|GatewaySigning|HttpRequestServer|FileRequestServer|SystemTrust|Wrapper[.]|WrapperService|WrapperPlayback)')
fi
echo "Windows ($arch): velvomusic.dll and the tests under $(wine --version)${filter[*]:+, tests ${filter[*]}}"
status=0
# A failed test runs once more, and only a second failure counts: under
# Wine, with every core busy, a freshly started detached thread now and
# then runs only after the test's 20 s wait has given up (about once in two
# thousand runs of the wrapper's service tests; a small program doing the
# same does not show it), which no Linux run shows.
(cd "$build" && ctest --output-on-failure -j "$jobs" --repeat until-pass:2 "${filter[@]}") || status=$?
tests_done=$(date +%s)

# Hosts of the installed DLL: a program built on the installed headers and
# import library alone, and velvo-music.exe, against the Linux velvo-gateway.
# Then the release package, and hosts of other toolchains built from it.
if [ -z "${VELVO_TEST_FILTER:-}" ]; then
  # Not `tee /dev/stderr`: opening it again truncates a log file given as
  # standard error.
  packaged=$(scripts/package-windows.sh)
  printf '%s\n' "$packaged" >&2
  package=$(printf '%s\n' "$packaged" | tail -n 1)
  scripts/windows-hosts.sh "$build" "$package" || status=1
fi
finished=$(date +%s)

echo "Windows programs run under Wine:"
for program in "$build"/bin/*.exe; do
  echo "  $(basename "$program")"
done
echo "Windows suites left out: velvo_platform_playback_tests, velvo_platform_playback_failure_tests (the GStreamer device)"
echo "Windows ($arch) times: libraries $((deps_done - started)) s, build $((built - deps_done)) s, tests $((tests_done - built)) s, hosts $((finished - tests_done)) s"
exit "$status"
