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
  mkdir -p "$(dirname "$root")"
  # Unpacked into a folder of this run's own beside the target, then moved
  # into place whole: another build unpacking at the same time, or a
  # compiler reading the tree, never sees a half-written one.
  download=$(mktemp -d)
  unpacked=$(mktemp -d "$root.XXXXXX")
  trap 'rm -rf "$download" "$unpacked"' EXIT
  (cd "$download" && apt-get download -qq "libc++-14-dev=$version" >/dev/null 2>&1)
  dpkg-deb -x "$download"/libc++-14-dev_*.deb "$unpacked"
  chmod 755 "$unpacked"
  # A rename onto a missing name is atomic; when another run got there
  # first its tree stays (it is the same package) and ours is dropped.
  # A tree left incomplete by an older script is moved aside first.
  if ! mv -T "$unpacked" "$root" 2>/dev/null &&
    [ ! -f "$root/usr/lib/llvm-14/include/c++/v1/vector" ]; then
    stale=$(mktemp -d "$root.stale.XXXXXX")
    mv -T "$root" "$stale/tree" 2>/dev/null || true
    mv -T "$unpacked" "$root" 2>/dev/null || true
    rm -rf "$stale"
  fi
  if [ ! -f "$root/usr/lib/llvm-14/include/c++/v1/vector" ]; then
    echo "libcxx-root: could not unpack libc++-14-dev into $root" >&2
    exit 1
  fi
fi
echo "$root"
