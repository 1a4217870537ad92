#!/usr/bin/env bash
# Installs the Debian packages the project needs, by profile:
#   demo     build the library and its two tools, and run the demo
#   tests    build and pass the test suite and the benchmarks (with demo's)
#   fuzz     the fuzz targets (Clang with its sanitizer runtimes)
#   windows  cross-build the DLL with MinGW-w64 (64-bit and 32-bit) and run
#            its tests under Wine (its 32-bit side too, which needs the
#            i386 architecture: added to dpkg when missing)
#   stress   run the suites on a loaded or two-core machine (scripts/stress-test.sh)
#   all      every profile (the default)
# Usage: scripts/install-deps.sh [--help] [profile ...]. Idempotent:
# refreshes the package lists at most once and installs only what is
# missing.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac

demo=(
  build-essential cmake pkg-config
  libcurl4-openssl-dev libssl-dev libjsoncpp-dev
  libcpp-httplib-dev libcli11-dev
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools
)
# The Windows sources' syntax check runs with the tests, hence the cross
# compiler; curl and openssl are the tools the benchmarks compare with,
# nghttpx (nghttp2-proxy) the HTTP/2 front end they put before a gateway.
# Hosts of the C interface: Python (ctypes), and Clang with libc++'s
# runtime (its headers come from scripts/libcxx-root.sh: libc++-14-dev
# conflicts with GStreamer's development files through libunwind).
# abigail-tools: the library's binary interface against its baseline.
tests=(
  "${demo[@]}" locales ca-certificates curl openssl nghttp2-proxy
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix
  python3 clang-14 libc++1-14 libc++abi1-14
  abigail-tools
)
fuzz=("${demo[@]}" clang-14 libclang-rt-14-dev llvm-14)
# The release package (zip; llvm-dlltool for the MSVC-style import
# library) and its hosts for the MSVC ABI (Clang, lld-link); the 32-bit
# package's compiler, Wine's 32-bit loader and the 32-bit GStreamer
# plugins through which Wine's 32-bit side plays MP3. flock (util-linux)
# lets one build of the Windows libraries run at a time.
windows=("${tests[@]}" dpkg-dev wine wine64 zip unzip llvm-14 lld-14
  g++-mingw-w64-i686-posix wine32:i386 gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 util-linux)
# stress-ng loads every core; taskset (util-linux) pins a run to two.
stress=("${tests[@]}" stress-ng util-linux)

profiles=("$@")
if [ "${#profiles[@]}" -eq 0 ]; then profiles=(all); fi
packages=()
for profile in "${profiles[@]}"; do
  case "$profile" in
    demo) packages+=("${demo[@]}") ;;
    tests) packages+=("${tests[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    stress) packages+=("${stress[@]}") ;;
    all) packages+=("${tests[@]}" "${fuzz[@]}" "${windows[@]}" "${stress[@]}") ;;
    *)
      echo "install-deps: unknown profile '$profile' (demo, tests, fuzz, windows, stress, all)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# libc++'s headers, unpacked once into a cache folder, never installed.
libcxx=0
for profile in "${profiles[@]}"; do
  case "$profile" in tests | windows | stress | all) libcxx=1 ;; esac
done
unpack_libcxx() {
  if [ "$libcxx" -eq 1 ]; then "$(dirname "$0")/libcxx-root.sh" >/dev/null; fi
}

if [ "${#missing[@]}" -eq 0 ]; then
  unpack_libcxx
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (wine32:i386) need it known to dpkg.
for p in "${missing[@]}"; do
  case "$p" in
    *:i386) dpkg --print-foreign-architectures | grep -qx i386 ||
      "${sudo_cmd[@]}" dpkg --add-architecture i386 ;;
  esac
done
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
unpack_libcxx
