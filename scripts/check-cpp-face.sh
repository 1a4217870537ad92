#!/usr/bin/env bash
# Compile checks of the header-only C++ face (include/velvomusic/velvomusic.hpp)
# as a host's compiler sees it, syntax only, warnings as errors:
#   check-cpp-face.sh COMPILER c++14|c++17  a host with records of its own
#                       under the face's names compiles with that standard
#                       (tests/capi/face-host/FaceHost.cpp)
#   check-cpp-face.sh COMPILER c++11        the face stops with one error
#                       that says it needs C++14
#   check-cpp-face.sh COMPILER macros       including the face defines no
#                       macro but the C interface's (VELVO_*) and the
#                       version's (VELVOMUSIC_*)
#   check-cpp-face.sh COMPILER windows      (a MinGW compiler) a host of the
#                       class that includes <windows.h> after it gets the
#                       whole of it (tests/capi/face-host/ClassHostWindows.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
compiler=${1:?usage: check-cpp-face.sh COMPILER c++14|c++17|c++11|macros|windows}
mode=${2:?usage: check-cpp-face.sh COMPILER c++14|c++17|c++11|macros|windows}
flags=(-fsyntax-only -Wall -Wextra -Wpedantic -Werror -Iinclude)

case "$mode" in
  c++14 | c++17)
    "$compiler" -std="$mode" "${flags[@]}" tests/capi/face-host/FaceHost.cpp
    echo "face: compiles as $mode with a host's own MusicItem, PlaybackState, ..."
    ;;
  c++11)
    status=0
    output=$(echo '#include <velvomusic/velvomusic.hpp>' |
      "$compiler" -std=c++11 "${flags[@]}" -x c++ - 2>&1) || status=$?
    errors=$(printf '%s\n' "$output" | grep -c ': error:' || true)
    if [ "$status" -eq 0 ] || [ "$errors" -ne 1 ] ||
      ! printf '%s\n' "$output" | grep -q 'velvomusic.hpp needs C++14 or later'; then
      printf '%s\n' "$output" >&2
      echo "face: as C++11, expected one error saying it needs C++14 ($errors errors, status $status)" >&2
      exit 1
    fi
    echo "face: stops as C++11 with one error: needs C++14 or later"
    ;;
  macros)
    # The standard headers the face includes, alone and then with the face.
    standard='#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include <stddef.h>
#include <stdint.h>'
    defined() { printf '%s\n%s\n' "$standard" "$1" | "$compiler" -std=c++17 -Iinclude -dM -E -x c++ - | sed -n 's/^#define \([A-Za-z0-9_]*\).*/\1/p' | sort -u; }
    before=$(defined '')
    after=$(defined '#include <velvomusic/velvomusic.hpp>')
    added=$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after"))
    foreign=$(printf '%s\n' "$added" | grep -v -E '^(VELVO_|VELVOMUSIC_)' | grep . || true)
    if [ -n "$foreign" ]; then
      echo "face: leaves macros of its own defined in the host:" >&2
      printf '%s\n' "$foreign" >&2
      exit 1
    fi
    echo "face: defines $(printf '%s\n' "$added" | grep -c .) macros, all VELVO_ or VELVOMUSIC_"
    ;;
  windows)
    "$compiler" -std=c++17 "${flags[@]}" tests/capi/face-host/ClassHostWindows.cpp
    echo "class header: a host's later <windows.h> is whole"
    ;;
  *)
    echo "check-cpp-face.sh: unknown check '$mode'" >&2
    exit 2
    ;;
esac
