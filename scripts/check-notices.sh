#!/usr/bin/env bash
# Fails unless THIRD-PARTY-NOTICES names every third-party library linked
# into each shipped file: the libraries are read from the file's link map
# (what the linker took, not a list kept by hand; see
# scripts/third-party-notices.sh --libraries), and each must be listed in a
# section of the notices that says the file contains it and gives a
# licence text. Prints, per file, each library and the package whose
# notice names it.
#   check-notices.sh NOTICES BUILD_DIR FILE...
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
usage="usage: check-notices.sh NOTICES BUILD_DIR FILE..."
notices=${1:?$usage}
build=${2:?$usage}
shift 2
[ "$#" -gt 0 ] || { echo "$usage" >&2; exit 2; }
here=$(dirname "$0")

# One line per section: "libraries|contained in|package|licence lines".
sections=$(awk '
  function flush() { if (pkg != "") print libs "|" shipped "|" pkg "|" body; }
  /^Package: / { flush(); pkg = substr($0, 10); libs = ""; shipped = ""; body = 0; next }
  /^Libraries: / { libs = ", " substr($0, 12) ", "; next }
  /^Contained in: / { shipped = ", " substr($0, 15) ", "; next }
  pkg != "" && tolower($0) ~ /licen[cs]e|copyright|permission/ { body++ }
  END { flush() }' "$notices")
status=0
for file in "$@"; do
  name=$(basename "$file")
  # The target of the file: velvomusic.dll, libvelvomusic.so.0.1.0 and
  # velvo-music.exe are of velvomusic and velvo-music.
  target=$(printf '%s' "$name" | sed -E 's/^lib//; s/\.(so(\.[0-9]+)*|dll|exe)$//')
  map=$build/linkmaps/$target.map
  if [ ! -f "$map" ]; then
    echo "$name: no link map ($map): its libraries cannot be known" >&2
    status=1
    continue
  fi
  libraries=$("$here/third-party-notices.sh" --libraries "$map")
  if [ -z "$libraries" ]; then
    echo "$name: its link map lists no library at all" >&2
    status=1
    continue
  fi
  echo "$name:"
  while read -r library; do
    base=$(basename "$library")
    section=$(printf '%s\n' "$sections" |
      awk -F'|' -v lib=", $base, " -v file=", $name, " 'index($1, lib) && index($2, file) { print; exit }')
    if [ -z "$section" ]; then
      echo "  $base ($library): named by no notice for $name" >&2
      status=1
    elif [ "$(printf '%s' "$section" | cut -d'|' -f4)" -eq 0 ]; then
      echo "  $base: its notice ($(printf '%s' "$section" | cut -d'|' -f3)) holds no licence text" >&2
      status=1
    else
      echo "  $base: $(printf '%s' "$section" | cut -d'|' -f3)"
    fi
  done <<<"$libraries"
done
exit "$status"
