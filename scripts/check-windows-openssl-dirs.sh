#!/usr/bin/env bash
# Fails unless the directories compiled into the Windows DLL's OpenSSL
# (OPENSSLDIR, ENGINESDIR, MODULESDIR) each carry a drive letter, so none is
# taken from the root of whatever drive is current, and unless no text in
# the DLL names a library prefix of the build machine (the folders
# scripts/windows-deps.sh fills). Reads the text of the DLL without its
# debugging information (which names the include folders it was built
# with) through MinGW-w64's objcopy and strings, and prints the three
# directories.
#   check-windows-openssl-dirs.sh LIBRARY.dll PREFIX...
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
library=${1:?usage: check-windows-openssl-dirs.sh LIBRARY.dll PREFIX...}
shift
triplet=x86_64-w64-mingw32

stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
"$triplet-objcopy" --strip-debug "$library" "$stripped"
texts=$("$triplet-strings" -a "$stripped")
status=0
for name in OPENSSLDIR ENGINESDIR MODULESDIR; do
  line=$(printf '%s\n' "$texts" | grep -m 1 "^$name: \"" || true)
  if [ -z "$line" ]; then
    echo "$name not found in $library" >&2
    status=1
  elif ! printf '%s\n' "$line" | grep -q "^$name: \"[A-Za-z]:[/\\\\]"; then
    echo "$name has no drive letter: $line" >&2
    status=1
  else
    echo "$line"
  fi
done
for prefix in "$@"; do
  found=$(printf '%s\n' "$texts" | grep -F -- "$prefix" || true)
  if [ -n "$found" ]; then
    echo "$library names the build prefix $prefix:" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    status=1
  fi
done
exit "$status"
