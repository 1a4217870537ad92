#!/usr/bin/env bash
# Fails when a path of the build machine is in anything the Windows build
# ships: installs BUILD_DIR as a host receives it, and a stripped copy,
# and looks for each FOLDER in the text of every installed file (strings).
# Prints the size of both installs and the files a host ships (bin/).
#   check-windows-build-paths.sh BUILD_DIR FOLDER...
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
build=${1:?usage: check-windows-build-paths.sh BUILD_DIR FOLDER...}
shift
[ "$#" -gt 0 ] || { echo "usage: check-windows-build-paths.sh BUILD_DIR FOLDER..." >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/velvo-shipped.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/installed" >/dev/null
cmake --install "$build" --prefix "$work/stripped" --strip >/dev/null

status=0
for tree in installed stripped; do
  while IFS= read -r -d '' file; do
    for folder in "$@"; do
      if strings -a "$file" | grep -F "$folder" >/dev/null; then
        echo "$tree/${file#"$work/$tree/"} names $folder:" >&2
        strings -a "$file" | grep -F "$folder" | sort -u | head -n 5 | sed 's/^/  /' >&2
        status=1
      fi
    done
  done < <(find "$work/$tree" -type f -print0)
  echo "$tree bin/: $(find "$work/$tree/bin" -type f -printf '%f %s bytes\n' | sort | paste -sd ',' - |
    sed 's/,/, /g'); in all $(find "$work/$tree/bin" -type f -printf '%s\n' |
    awk '{ total += $1 } END { print total }') bytes"
done
exit "$status"
