#!/usr/bin/env bash
# Fails unless every file or folder a readme of the package names is in
# the package: in `code` spans, a name with a folder in it (either slash)
# or a file name with the extension of a file the package holds; in code
# blocks, a name that starts with one of the package's folders (bin\,
# lib/, ...). <placeholders> and %VARIABLES% are left out. Prints the
# names it cannot find.
#   check-readme-paths.sh PACKAGE_ROOT README...
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
usage="usage: check-readme-paths.sh PACKAGE_ROOT README..."
root=${1:?$usage}
shift
[ "$#" -gt 0 ] || { echo "$usage" >&2; exit 2; }
folders=$(cd "$root" && find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | paste -sd '|' -)

names() {
  awk -v folders="$folders" '
    /^```/ { block = !block; next }
    block {
      n = split($0, words, /[ \t"=]+/)
      for (i = 1; i <= n; i++) {
        w = words[i]; gsub(/\\/, "/", w); sub(/^%CD%\//, "", w)
        if (w ~ ("^(" folders ")/")) print w
      }
      next
    }
    {
      line = $0
      while (match(line, /`[^`]+`/)) {
        w = substr(line, RSTART + 1, RLENGTH - 2); line = substr(line, RSTART + RLENGTH)
        gsub(/\\/, "/", w)
        if (w ~ /[ <>%*$]/ || w ~ /^\./ || w ~ /^(https?|file):/) continue
        if (w ~ /\// || w ~ /\.(dll|exe|lib|a|def|h|hpp|c|cpp|md|json|txt|debug|zip)$/) print w
      }
    }' "$1"
}
status=0
for readme in "$@"; do
  while read -r name; do
    [ -n "$name" ] || continue
    clean=${name%/}
    # As a path from the root, from include/ (headers are named as they are
    # included), or a file name anywhere in the package.
    if [ -e "$root/$clean" ] || [ -e "$root/include/$clean" ] ||
      { [[ $clean != */* ]] && [ -n "$(find "$root" -name "$clean" -print -quit)" ]; }; then
      continue
    fi
    echo "$(basename "$readme"): $name"
    status=1
  done < <(names "$readme" | sort -u)
done
exit "$status"
