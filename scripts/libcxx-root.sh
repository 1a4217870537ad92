#!/usr/bin/env bash
# Prints the folder whose usr/lib/llvm-14 holds libc++'s headers, for the
# host built with Clang and libc++ (scripts/check-libcxx-host.sh): the
# system's when libc++-14-dev is installed, else an unpacked copy of that
# package in a cache folder. The package itself is not installed with the
# others: on Debian 12 it pulls in libunwind-14-dev, which conflicts with
# libunwind-dev, which GStreamer's development files need. Its runtime
# (libc++1-14, libc++abi1-14) installs normally (scripts/install-deps.sh).
#   VELVO_LIBCXX_ROOT=dir keeps the unpacked copy there.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
if [ -f /usr/lib/llvm-14/include/c++/v1/vector ]; then
  echo /
  exit 0
fi
root=${VELVO_LIBCXX_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/velvo-libcxx-14}
if [ ! -f "$root/usr/lib/llvm-14/include/c++/v1/vector" ]; then
  # The version of the installed runtime, so headers and library agree.
  version=$(dpkg-query -W -f='${Version}' libc++1-14)
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  (cd "$download" && apt-get download -qq "libc++-14-dev=$version" >/dev/null 2>&1)
  rm -rf "$root.part"
  mkdir -p "$root.part"
  dpkg-deb -x "$download"/libc++-14-dev_*.deb "$root.part"
  rm -rf "$root"
  mv "$root.part" "$root"
fi
echo "$root"
