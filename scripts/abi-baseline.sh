#!/usr/bin/env bash
# The binary interface of the Linux library (libvelvomusic.so), held to a
# committed baseline, abi/libvelvomusic.abi, written by abidw (Debian's
# abigail-tools) from the library's debug information: every exported
# function (the C interface and VelvoMusicWrapper's members) with the types
# it takes and gives.
#
#   abi-baseline.sh check LIBRARY   compares LIBRARY with the baseline (a test)
#   abi-baseline.sh renew [LIBRARY] writes the baseline anew, from LIBRARY or
#                                   from a plain RelWithDebInfo build made in
#                                   build/abi, and shows what changed
#
# check passes when the library has every function of the baseline with the
# same types: an added function passes; a removed one, a changed signature
# or a record whose layout changed (a member added, removed, moved or
# retyped, also at the end) fails until the baseline is renewed on purpose,
# in the commit that makes the change (docs/c-interface.md says when that
# is right). Only what the exported functions reach is compared, and never
# the library's file paths, needed libraries or source lines, so the
# sanitizer builds of scripts/test.sh compare as the plain build does.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=abi/libvelvomusic.abi

usage() { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  check | renew) ;;
  *) usage >&2; exit 2 ;;
esac
command=$1
for tool in abidw abidiff; do
  if ! command -v "$tool" >/dev/null; then
    echo "abi-baseline: $tool not found (scripts/install-deps.sh tests installs abigail-tools)" >&2
    exit 1
  fi
done

# The corpus of `library`: its exported interfaces alone, without what
# differs from one build of the same sources to another.
describe() {
  abidw --exported-interfaces-only --no-show-locs --no-corpus-path --no-comp-dir-path \
    --no-elf-needed --type-id-style hash --out-file "$2" "$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$command" = check ]; then
  library=${2:?usage: abi-baseline.sh check LIBRARY}
  describe "$library" "$work/built.abi"
  status=0
  abidiff --no-added-syms "$baseline" "$work/built.abi" >"$work/report" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/report" >&2
    echo "abi-baseline: $library differs from $baseline (abidiff status $status)." >&2
    echo "If that is meant, renew the baseline: scripts/abi-baseline.sh renew (docs/c-interface.md)." >&2
    exit 1
  fi
  echo "abi: $library keeps every function and type of $baseline"
  exit 0
fi

library=${2:-}
if [ -z "$library" ]; then
  cmake -S . -B build/abi -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVO_SANITIZE= \
    -DVELVO_BUILD_TESTS=OFF -DVELVO_BUILD_TOOLS=OFF -DVELVO_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/abi --target velvomusic -j "${VELVO_JOBS:-3}" >/dev/null
  library=build/abi/src/libvelvomusic.so
fi
describe "$library" "$work/new.abi"
if [ -f "$baseline" ]; then
  echo "Changes from the baseline before (abidiff, added functions included):"
  abidiff "$baseline" "$work/new.abi" || true
fi
mkdir -p "$(dirname "$baseline")"
cp "$work/new.abi" "$baseline"
echo "abi-baseline: wrote $baseline from $library"
