#!/usr/bin/env bash
# Fails unless every script in scripts/ answers --help and -h with its usage
# on standard output and exit status 0, doing nothing else: each runs with
# a PATH whose build and install tools (apt-get, dpkg, cmake, ctest, make,
# sudo, wine, compilers) are stubs that record being called and fail, and
# with an empty home and cache folder, which must stay empty.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
scripts=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/stubs" "$work/home" "$work/cache"
for tool in apt-get apt-cache dpkg dpkg-source dpkg-query cmake ctest make sudo wine wineserver wineboot \
  gcc g++ cc c++ clang-14 x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix python3 curl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/stubs/$tool"
  chmod +x "$work/stubs/$tool"
done
status=0
for script in "$scripts"/*.sh; do
  for flag in --help -h; do
    rm -f "$work/called"
    set +e
    output=$(cd "$work" && env -i PATH="$work/stubs:/usr/bin:/bin" HOME="$work/home" \
      XDG_CACHE_HOME="$work/cache" bash "$script" "$flag" 2>"$work/stderr")
    code=$?
    set -e
    name=$(basename "$script")
    if [ "$code" -ne 0 ]; then
      echo "$name $flag: exit status $code: $(head -c 300 "$work/stderr")" >&2
      status=1
    elif [ -z "$output" ]; then
      echo "$name $flag: printed no usage" >&2
      status=1
    fi
    if [ -s "$work/called" ]; then
      echo "$name $flag: ran $(paste -sd ';' "$work/called")" >&2
      status=1
    fi
    if [ -n "$(find "$work/home" "$work/cache" -mindepth 1 -print -quit)" ]; then
      echo "$name $flag: wrote into the home or cache folder" >&2
      rm -rf "${work:?}/home/"* "${work:?}/cache/"*
      status=1
    fi
  done
done
[ "$status" -ne 0 ] || echo "every script in scripts/ answers --help and -h"
exit "$status"
